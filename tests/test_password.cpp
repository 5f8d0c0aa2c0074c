// Password archives from the window: 「パスワードを付ける」 in the settings
// menu and in work files, the password dialog (typed twice, the choices of
// ZIP and 7z, 「文字を表示」, the reasons it refuses a password), the
// switches the recording library sees, the jobs that refuse a password, and
// where the password must never be: the output shown, the state file.
#include "tests/support/testsupport.h"
#include "job/jobpassword.h"
#include "job/jobrunner.h"
#include "lists/filelist.h"
#include "ui/dispatch.h"
#include "ui/mainwindow.h"
#include "ui/resource.h"
#include "workfile/workfile.h"
#include <imm.h>
#include <algorithm>
#include <string.h>

namespace {

// Password's SetUp and TearDown both remove this whole folder, so nothing that has to outlast a
// test may be put here.
const char kDir[] = "C:\\qbpassword\\";
// TransferWorkFile(nullptr, ...) is expected to use this file; the state file test reads and
// rewrites it directly to check what was written.
const char kStateFile[] = "C:\\qbprog\\Quorbel.QBQ";
const char kSevenLibrary[] = "7-zip32.dll";

// Strings in a work file carry their terminator. Z adds it as a counted character, which a plain
// std::string of the literal would not have: Z("EndOfList") is 9 letters and a NUL, 10 bytes.
std::string Z(const std::string& s) { return s + std::string(1, '\0'); }

// Wide text in UTF-8, for failure messages.
std::string Utf8Of(const std::wstring& w)
{
    // The length -1 below converts the terminator as well, so out ends as a C string. It has room
    // for 1023 bytes of UTF-8 besides.
    char out[1024] = "";
    WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, out, sizeof out, nullptr, nullptr);
    return out;
}

std::wstring TextOf(HWND dialog, int id)
{
    // Text longer than 511 characters is cut by GetDlgItemTextW, so the texts compared through
    // this function have to be shorter.
    wchar_t text[512] = L"";
    GetDlgItemTextW(dialog, id, text, 512);
    return text;
}

// Reads the control's own style bit. IsWindowVisible would also ask whether the dialog itself is
// visible, and so would depend on the moment the helper runs.
bool Visible(HWND dialog, int id) { return (GetWindowLongW(GetDlgItem(dialog, id), GWL_STYLE) & WS_VISIBLE) != 0; }

// What the dialog helper types into the password dialog, and what it saw.
struct Typing {
    // From here to retry are the inputs, set by a test before it runs the job. The strings are
    // borrowed and must outlive the dialog.
    const wchar_t* first = L"";
    const wchar_t* second = L"";
    bool zipCrypto = false;
    int names = -1;                  // 7z: -1 left as it is, 0 cleared, 1 checked
    bool cancel = false;             // キャンセル instead of O K
    bool refusalExpected = false;    // O K leaves the dialog open: read why, then go on
    const wchar_t* retry = nullptr;  // after a refusal: typed twice and O K again (else キャンセル)

    // From here on are the results, filled in by TypePassword and AfterRefusal. If no dialog
    // opens, shown stays false, which the tests check so that a missing dialog is not taken for a
    // wrong one.
    bool shown = false;
    std::wstring title;
    bool zipChoicesShown = false, namesShown = false, aesChecked = false, namesChecked = false;
    bool passwordCharSet = false;    // the edits hide their characters
    bool unicodeEdits = false;
    std::wstring refusal;            // the reason shown after O K
};

// A timer callback gets no pointer from its caller, so TypePassword leaves its Typing here for
// AfterRefusal. It points to a local variable of the test and means nothing once that variable is
// gone.
Typing* typing;  // the one the timer of an open dialog goes on with

// Second half of a refused attempt: TypePassword starts the timer when refusalExpected is set.
// With a retry the password is typed twice and O K is posted; without one the dialog is cancelled
// and the job ends with 0.
void CALLBACK AfterRefusal(HWND dialog, UINT, UINT_PTR timer, DWORD)
{
    // SetTimer repeats until it is stopped. Without this a later tick would read the reason again
    // and post a second command. It also means that a refused retry is not followed up, so retry
    // has to be an acceptable password.
    KillTimer(dialog, timer);
    typing->refusal = TextOf(dialog, IDC_PW_PROBLEM);
    if (typing->retry) {
        SetDlgItemTextW(dialog, IDC_PW_FIRST, typing->retry);
        SetDlgItemTextW(dialog, IDC_PW_SECOND, typing->retry);
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    } else {
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    }
}

// Handed to OnNextDialog with a Typing as data. It first records the dialog as it opened, then
// types and chooses, and last posts the button. The order matters: the recorded states are the
// dialog's defaults only because nothing has been changed yet.
void TypePassword(HWND dialog, void* data)
{
    Typing* t = (Typing*)data;
    typing = t;
    t->shown = true;
    wchar_t title[128] = L"";
    GetWindowTextW(dialog, title, 128);
    t->title = title;
    // True when all three ZIP controls are visible. For 7z the tests expect false, which one
    // hidden control is enough to give.
    t->zipChoicesShown = Visible(dialog, IDC_PW_AES) && Visible(dialog, IDC_PW_ZIPCRYPTO) && Visible(dialog, IDC_PW_ZIPNOTE);
    t->namesShown = Visible(dialog, IDC_PW_NAMES);
    t->aesChecked = IsDlgButtonChecked(dialog, IDC_PW_AES) == BST_CHECKED;
    t->namesChecked = IsDlgButtonChecked(dialog, IDC_PW_NAMES) == BST_CHECKED;
    // EM_GETPASSWORDCHAR returns 0 for an edit that shows its text. Both edits must hide theirs
    // for this to be true.
    t->passwordCharSet = SendDlgItemMessageW(dialog, IDC_PW_FIRST, EM_GETPASSWORDCHAR, 0, 0) != 0
                      && SendDlgItemMessageW(dialog, IDC_PW_SECOND, EM_GETPASSWORDCHAR, 0, 0) != 0;
    t->unicodeEdits = IsWindowUnicode(GetDlgItem(dialog, IDC_PW_FIRST)) && IsWindowUnicode(GetDlgItem(dialog, IDC_PW_SECOND));
    SetDlgItemTextW(dialog, IDC_PW_FIRST, t->first);
    SetDlgItemTextW(dialog, IDC_PW_SECOND, t->second);
    // CheckRadioButton checks the last id and clears the others in the range from the first to the
    // second, so the range must cover both radio buttons.
    if (t->zipCrypto) CheckRadioButton(dialog, IDC_PW_AES, IDC_PW_ZIPCRYPTO, IDC_PW_ZIPCRYPTO);
    // With names at -1 the box is not touched, so those rows test what the dialog does by itself.
    if (t->names >= 0) CheckDlgButton(dialog, IDC_PW_NAMES, t->names ? BST_CHECKED : BST_UNCHECKED);
    if (t->cancel) {
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        return;
    }
    // Posted, not sent: the click is handled after this function has returned, when the dialog's
    // own message loop gets to it.
    PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    // A timer comes after the messages posted before it: the click has been handled by then.
    if (t->refusalExpected) SetTimer(dialog, 1, 1, AfterRefusal);
}

// Fixture for the tests with the recording libraries. Tests with a table run many jobs in one
// fixture, so each row calls UseRecordingArchivers, and as a rule Prepare, to leave nothing of the
// row before.
class Password : public MainWindowTest {
protected:
    std::string in, out;

    void SetUp() override
    {
        MainWindowTest::SetUp();
        // The result is dropped on purpose: the tests compare later calls with the dialogs of
        // their own jobs, so earlier ones must not be counted.
        DialogsAnswered();
        RemoveTree(kDir);
        in = std::string(kDir) + "in\\";
        out = std::string(kDir) + "out\\";
        MakeFile(in + "f.txt", "f");
        MakeFolder(in + "dir");
        MakeFile(in + "dir\\g.txt", "g");
        MakeFile(in + "p.7z", "p");
        MakeFolder(out);
        strcpy(app.settings.outputFolder, out.c_str());
        UseRecordingArchivers();
    }
    void TearDown() override
    {
        // The base class ends first, and the files its window worked on are removed after that.
        MainWindowTest::TearDown();
        RemoveTree(kDir);
    }
    // One job's settings: every option 0 but the ones named.
    void Prepare(uint32_t modeFlags, std::vector<int> options, const std::string& destination, int addPassword)
    {
        // Entries() spells out these same two paths for the expected commands, so a change here
        // needs the same change there.
        SetListEntries({ in + "f.txt", in + "dir" });
        app.settings.modeFlags = modeFlags;
        RefreshLabels();
        // All options are cleared before the named ones are set, so a row's command holds no
        // switch left from the row before.
        for (int i = 0; i < kOptionCount; ++i) app.settings.options[i] = 0;
        for (int i : options) app.settings.options[i] = 1;
        app.addPassword = addPassword;
        SetWindowTextA(app.destEdit, destination.c_str());
        SetWindowTextA(app.filterEdit, "");
        app.rightClickLevel = 0;
        app.autoRun = 0;
    }
    // The two list entries as the command names them after the destination.
    std::string Entries() { return " \"" + in + "f.txt\" \"" + in + "dir\\*\""; }
    std::string Quoted(const std::string& path) { return "\"" + path + "\""; }
};

struct SwitchCase {
    const char* name;
    uint32_t modeFlags;
    // The test looks for StoreFolderInfo in the first place only, so a row using it must name it
    // first.
    std::vector<int> options;
    const wchar_t* password;
    bool zipCrypto;
    int names;                // 7z: -1 the default
    const char* head;         // the command up to the destination
};

// Runs one job per row and compares the whole recorded command. The password switches follow the
// others and come before the destination. With SearchSubfolders, HighCompression, the password s3
// and ZipCrypto the command starts u -tzip -r0 -mx=7 -ps3 -mem=ZipCrypto. AES-256 adds nothing
// besides -p; for 7z, encrypted names add -mhe=on.
TEST_F(Password, TheCommandGainsThePasswordAndMethodSwitches)
{
    static const SwitchCase cases[] = {
        { "ZIP, AES-256", 1, {}, L"secret", false, -1, "u -tzip -psecret" },
        { "ZIP, ZipCrypto", 1, {}, L"secret", true, -1, "u -tzip -psecret -mem=ZipCrypto" },
        { "7z, names encrypted (the default)", 2, {}, L"secret", false, -1, "u -t7z -psecret -mhe=on" },
        { "7z, names not encrypted", 2, {}, L"secret", false, 0, "u -t7z -psecret" },
        { "ZIP, a Japanese password in CP932", 1, {}, L"パスワード日本", false, -1, "u -tzip -pパスワード日本" },
        { "7z, a Japanese password in CP932", 2, {}, L"秘密ｶﾅ", false, -1, "u -t7z -p秘密ｶﾅ -mhe=on" },
        { "ZIP, after the other switches", 1, { SearchSubfolders, HighCompression }, L"s3", true, -1,
          "u -tzip -r0 -mx=7 -ps3 -mem=ZipCrypto" },
        { "7z, a blank: the password in quotes", 2, { StoreFolderInfo }, L"two words", false, -1,
          "u -t7z -r -p\"two words\" -mhe=on" },
        { "ZIP, signs that are no blank stay as they are", 1, {}, L"-x*?<>|%&", false, -1, "u -tzip -p-x*?<>|%&" },
    };
    for (const SwitchCase& c : cases) {
        UseRecordingArchivers();
        const std::string destination = out + (c.modeFlags == 1 ? "a.zip" : "a.7z");
        Prepare(c.modeFlags, c.options, destination, 1);
        Typing t;
        t.first = t.second = c.password;
        t.zipCrypto = c.zipCrypto;
        t.names = c.names;
        // The helper has to be in place before RunJob, which does not return until the dialog has
        // been answered. t lives for this row, which is long enough.
        OnNextDialog(TypePassword, &t);
        EXPECT_EQ(1, RunJob()) << c.name;
        ASSERT_TRUE(t.shown) << c.name;
        EXPECT_EQ(Utf8("パスワードを付ける"), Utf8Of(t.title)) << c.name;
        EXPECT_TRUE(t.passwordCharSet) << c.name;
        EXPECT_TRUE(t.unicodeEdits) << c.name;
        // In these rows modeFlags 1 is ZIP and 2 is 7z, and each format must show its own choices
        // and not the other's.
        EXPECT_EQ(c.modeFlags == 1, t.zipChoicesShown) << c.name;
        EXPECT_EQ(c.modeFlags == 2, t.namesShown) << c.name;
        EXPECT_TRUE(t.aesChecked) << c.name << ": AES-256 is the default";
        EXPECT_TRUE(t.namesChecked) << c.name << ": names are encrypted by default";
        // RecordedCommands gives the library's name, a tab and the command. The tests using
        // LastCommand compare the command without that beginning.
        std::string expected = std::string(kSevenLibrary) + "\t" + c.head;
        // The folder entry gets the wildcard unless folders are stored whole.
        bool store = !c.options.empty() && c.options[0] == StoreFolderInfo;
        // For example, the folder entry ends in dir with StoreFolderInfo and in dir\* without it.
        expected += " " + Quoted(destination) + " \"" + in + "f.txt\" \"" + in + (store ? "dir\"" : "dir\\*\"");
        std::vector<std::string> commands = RecordedCommands();
        ASSERT_EQ(1u, commands.size()) << c.name;
        EXPECT_EQ(expected, commands[0]) << c.name << "\n  expected " << Utf8(expected) << "\n  got      "
                                          << Utf8(commands[0]);
        EXPECT_EQ(1, DialogsAnswered()) << c.name;
    }
}

// The counterpart with addPassword 0: the commands of four formats carry no password switch and no
// dialog opens. It catches a password step that reaches jobs which did not ask for it.
TEST_F(Password, WithoutTheOptionEveryCommandIsAsBefore)
{
    struct Row {
        const char* name;
        // In this document's rows 16 marks a self-extracting program and is added to the format:
        // 16 is LZH, 17 is ZIP (16 + 1) and 18 is 7z (16 + 2).
        uint32_t modeFlags;
        const char* file;
        const char* head;
    };
    static const Row rows[] = {
        { "ZIP", 1, "a.zip", "u -tzip" },
        { "7z", 2, "a.7z", "u -t7z" },
        { "LZH", 0, "a.lzh", "u -+ -a1" },
        { "self-extracting", 17, "a.exe", "u -sfx" },
    };
    for (const Row& r : rows) {
        UseRecordingArchivers();
        Prepare(r.modeFlags, {}, out + r.file, 0);
        EXPECT_EQ(1, RunJob()) << r.name;
        EXPECT_EQ(std::string(r.head) + " " + Quoted(out + r.file) + Entries(), LastCommand()) << r.name;
        EXPECT_EQ(0, DialogsAnswered()) << r.name << ": no dialog";
    }
}

// An extraction asks for no password: the library asks when the archive needs one.
TEST_F(Password, AnExtractionIsAsBefore)
{
    MakeFolder(out + "p");
    Prepare(10, {}, "", 1);
    // Replaces the two entries Prepare put in the list. The archive's name without its extension
    // gives the target folder, so p.7z goes to out\p\.
    SetListEntries({ in + "p.7z" });
    EXPECT_EQ(1, RunJob());
    EXPECT_EQ("x " + Quoted(in + "p.7z") + " -o" + Quoted(out + "p\\") + " *", LastCommand());
    EXPECT_EQ(0, DialogsAnswered());
}

struct RefusedCase {
    const char* name;
    uint32_t modeFlags;
    const char* file;
    const char* message;
};

// RunJob must end with 0 and send no command, after one message that names the reason. The message
// has a single button, as there is nothing to choose.
TEST_F(Password, LzhAndSelfExtractingProgramsRefuseThePassword)
{
    static const RefusedCase cases[] = {
        { "LZH", 0, "a.lzh",
          "\r\nLZH 形式にはパスワードを付けられません。\r\nZIP か 7z を選ぶか、設定の\r\n「パスワードを付ける」を外して下さい。" },
        { "self-extracting, LZH", 16, "a.exe",
          "\r\n自己解凍形式にはパスワードを付けられません。\r\n圧縮を選ぶか、設定の\r\n「パスワードを付ける」を外して下さい。" },
        { "self-extracting, ZIP", 17, "a.exe",
          "\r\n自己解凍形式にはパスワードを付けられません。\r\n圧縮を選ぶか、設定の\r\n「パスワードを付ける」を外して下さい。" },
        { "self-extracting, 7z", 18, "a.exe",
          "\r\n自己解凍形式にはパスワードを付けられません。\r\n圧縮を選ぶか、設定の\r\n「パスワードを付ける」を外して下さい。" },
    };
    for (const RefusedCase& c : cases) {
        UseRecordingArchivers();
        Prepare(c.modeFlags, {}, out + c.file, 1);
        DialogSeen seen;
        AnswerNextDialog(IDC_ANSWER0, &seen);
        EXPECT_EQ(0, RunJob()) << c.name;
        EXPECT_EQ(c.message, seen.message) << c.name << ": " << Utf8(seen.message);
        EXPECT_FALSE(seen.buttonVisible[1]) << c.name;
        EXPECT_FALSE(seen.buttonVisible[2]) << c.name;
        EXPECT_TRUE(RecordedCommands().empty()) << c.name;
        // Nothing is left over, so the refusal took the answer queued above. An answer left behind
        // would go to a dialog of the next row.
        EXPECT_EQ(0, ForgetDialogAnswers()) << c.name;
        // Completing the destination only (Shift, a format radio) says nothing.
        EXPECT_EQ(0, PrepareJob()) << c.name;
        // Still 1, for the refusal shown by RunJob: PrepareJob added no dialog of its own.
        EXPECT_EQ(1, DialogsAnswered()) << c.name;
    }
}

struct DialogRefusalCase {
    const char* name;
    const wchar_t* first;
    const wchar_t* second;
    const char* reason;
};

// Each row is refused in the dialog, AfterRefusal reads the reason and cancels, and RunJob returns
// 0 with no command recorded. The reason is compared as text, so one refusal cannot pass for
// another.
TEST_F(Password, ThePasswordDialogRefusesAndTheJobDoesNotRun)
{
    // The escape \xD55C stands at the end of its literal because a \x escape takes in all hex
    // digits that follow; a letter from a to f or a digit after it would become part of the
    // number.
    static const DialogRefusalCase cases[] = {
        { "the two differ", L"secret", L"secreT", "2 つのパスワードが一致しません。入力し直して下さい。" },
        { "the second is missing", L"secret", L"", "2 つのパスワードが一致しません。入力し直して下さい。" },
        { "empty", L"", L"", "パスワードを入力して下さい。" },
        { "a double quote", L"a\"b", L"a\"b", "パスワードに \" は使えません。" },
        { "a character CP932 lacks, for a library without UTF-8 commands", L"pass\xD55C", L"pass\xD55C",
          "このライブラリには渡せない文字がパスワードにあります。" },
    };
    for (const DialogRefusalCase& c : cases) {
        UseRecordingArchivers();
        Prepare(1, {}, out + "a.zip", 1);
        Typing t;
        t.first = c.first;
        t.second = c.second;
        t.refusalExpected = true;
        OnNextDialog(TypePassword, &t);
        EXPECT_EQ(0, RunJob()) << c.name;
        EXPECT_EQ(Utf8(c.reason), Utf8Of(t.refusal)) << c.name;
        EXPECT_TRUE(RecordedCommands().empty()) << c.name;
        EXPECT_FALSE(Exists(out + "a.zip")) << c.name;
    }

    // キャンセル: nothing runs either.
    UseRecordingArchivers();
    Typing cancelled;
    // The two agree and would be accepted, so the cancelling alone stops the job. The settings are
    // those Prepare left for the last row above.
    cancelled.first = cancelled.second = L"secret";
    cancelled.cancel = true;
    OnNextDialog(TypePassword, &cancelled);
    EXPECT_EQ(0, RunJob());
    EXPECT_TRUE(RecordedCommands().empty());
}

// Types one and two, which differ, then three twice. The command must hold -pthree, which shows
// that nothing of the refused attempt is kept and that a refusal leaves the dialog usable.
TEST_F(Password, TypedAgainAfterAMismatchTheJobRuns)
{
    Prepare(2, {}, out + "a.7z", 1);
    Typing t;
    t.first = L"one";
    t.second = L"two";
    t.refusalExpected = true;
    t.retry = L"three";
    OnNextDialog(TypePassword, &t);
    EXPECT_EQ(1, RunJob());
    EXPECT_EQ(Utf8("2 つのパスワードが一致しません。入力し直して下さい。"), Utf8Of(t.refusal));
    EXPECT_EQ("u -t7z -pthree -mhe=on " + Quoted(out + "a.7z") + Entries(), LastCommand());
}

// How many of the two edits have an input method.
int InputMethods(HWND first, HWND second)
{
    int n = 0;
    for (HWND edit : { first, second }) {
        // ImmGetContext returns null for a window that has no input context, which is how an edit
        // with its input method switched off is recognised.
        HIMC context = ImmGetContext(edit);
        if (context) ++n;
        ImmReleaseContext(edit, context);
    }
    return n;
}

// Collects nine numbers for the test below: [0] password character and [1] input methods at the
// start; [2] and [3] both characters and [4] input methods while shown; [5] to [7] the same three
// once hidden again; [8] whether the label is right. The test goes by these positions, so a new
// value belongs at the end.
void ShowAndHide(HWND dialog, void* data)
{
    std::vector<int>* chars = (std::vector<int>*)data;
    HWND first = GetDlgItem(dialog, IDC_PW_FIRST), second = GetDlgItem(dialog, IDC_PW_SECOND);
    chars->push_back((int)SendMessageW(first, EM_GETPASSWORDCHAR, 0, 0));
    chars->push_back(InputMethods(first, second));
    for (int k = 0; k < 2; ++k) {
        CheckDlgButton(dialog, IDC_PW_SHOW, k == 0 ? BST_CHECKED : BST_UNCHECKED);
        // CheckDlgButton changes the box without notifying the dialog, so the click notification
        // is sent by hand. It is sent, not posted, so that the edits have changed before they are
        // read.
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_PW_SHOW, BN_CLICKED), (LPARAM)GetDlgItem(dialog, IDC_PW_SHOW));
        chars->push_back((int)SendMessageW(first, EM_GETPASSWORDCHAR, 0, 0));
        chars->push_back((int)SendMessageW(second, EM_GETPASSWORDCHAR, 0, 0));
        chars->push_back(InputMethods(first, second));
    }
    wchar_t label[64] = L"";
    GetDlgItemTextW(dialog, IDC_PW_SHOW, label, 64);
    chars->push_back(wcscmp(label, L"文字を表示(&S)") == 0);
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
}

TEST_F(Password, ShowCharactersShowsAndHidesThemAgain)
{
    Prepare(1, {}, out + "a.zip", 1);
    std::vector<int> chars;
    OnNextDialog(ShowAndHide, &chars);
    EXPECT_EQ(0, RunJob());
    // Must stop the test when it fails: if the dialog never opened, the vector is empty and the
    // indexes below would go past its end.
    ASSERT_EQ(9u, chars.size());
    EXPECT_NE(0, chars[0]) << "hidden at first";
    EXPECT_EQ(0, chars[1]) << "no input method while hidden";
    EXPECT_EQ(0, chars[2]) << "shown: no password character";
    EXPECT_EQ(0, chars[3]);
    EXPECT_EQ(2, chars[4]) << "shown: Japanese can be typed";
    EXPECT_EQ(chars[0], chars[5]) << "hidden again with the character it had";
    EXPECT_EQ(chars[0], chars[6]);
    EXPECT_EQ(0, chars[7]) << "hidden again: no input method";
    EXPECT_EQ(1, chars[8]) << "the check box's text";
}

// Global because the replaced help call has no parameter through which a test could pass its own
// list.
std::vector<std::string> helpTopics;

HWND WINAPI RecordHelp(HWND, LPCWSTR file, UINT, DWORD_PTR)
{
    helpTopics.push_back(Utf8Of(file));
    // Any non-null handle will do: HtmlHelp returns null when it fails.
    return (HWND)42;
}

TEST_F(Password, F1OpensThePageOnPasswordArchives)
{
    // Replaces the call for the whole process until it is restored below. No ASSERT may stand in
    // between, since it would leave the test early and the recorder in place.
    dispatchCalls.htmlHelp = RecordHelp;
    helpTopics.clear();
    Prepare(1, {}, out + "a.zip", 1);
    OnNextDialog(
        [](HWND dialog, void*) {
            // Windows sends WM_HELP on F1, normally with a HELPINFO pointer in lParam. It is 0
            // here, so the dialog's handler has to manage without it.
            SendMessageW(dialog, WM_HELP, 0, 0);
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        },
        nullptr);
    EXPECT_EQ(0, RunJob());
    dispatchCalls = kRealDispatchCalls;
    EXPECT_EQ(std::vector<std::string>{ "C:\\qbprog\\Quorbel.chm::/passwords.html" }, helpTopics);
}

// The mask replaces the password where it follows -p or -P, with one asterisk for each byte: 秘密 is
// two characters but four bytes in CP932, so four asterisks. Quotes stay, as in -p"***". The same
// word elsewhere in the output stays readable, and so does the shorter -psecre, which is not the
// password.
TEST_F(Password, TheOutputShownMasksAnEchoedPassword)
{
    struct Row {
        const char* name;
        const wchar_t* password;
        const char* echoed;
        const char* shown;
    };
    static const Row rows[] = {
        { "plain", L"secret", "u -tzip -psecret \"a.zip\"\r\nsecret is a word\r\n",
          "u -tzip -p****** \"a.zip\"\r\nsecret is a word\r\n" },
        { "quoted", L"a b", "u -tzip -p\"a b\" \"a.zip\"\r\n", "u -tzip -p\"***\" \"a.zip\"\r\n" },
        { "Japanese", L"秘密", "-p秘密\r\n", "-p****\r\n" },
        { "the switch in capitals", L"secret", "-Psecret -psecre -p -\r\n", "-P****** -psecre -p -\r\n" },
    };
    for (const Row& r : rows) {
        UseRecordingArchivers();
        RecorderBehaviour behaviour;
        behaviour.output = r.echoed;
        SetRecorderBehaviour(behaviour);
        // ShowWorkMessages makes the job show the library's output at its end, and that dialog is
        // what is compared.
        Prepare(1, { ShowWorkMessages }, out + "a.zip", 1);
        Typing t;
        t.first = t.second = r.password;
        OnNextDialog(TypePassword, &t);
        // Two dialogs are prepared in the order they appear: the password dialog first, then the
        // output.
        DialogSeen seen;
        AnswerNextDialog(IDC_RESULT_OK, &seen);
        EXPECT_EQ(1, RunJob()) << r.name;
        EXPECT_EQ(r.shown, seen.message) << r.name << ": " << Utf8(seen.message);
    }
}

// The switches in both encodings a command can have.
TEST_F(Password, SwitchesInTheAnsiCodePageAndInUtf8)
{
    struct Row {
        const char* name;
        const wchar_t* password;
        bool utf8;
        int format;
        bool zipCrypto;
        bool names;
        int formed;
        const char* switches;
    };
    // The expected bytes are written as escapes, so that they are fixed whatever encoding the
    // compiler gives to string literals. Formed switches start with a blank, ready to be added to
    // a command. \xD800 is the first half of a surrogate pair without its second, which has no
    // UTF-8 form.
    static const Row rows[] = {
        { "CP932", L"日本語", false, 1, false, false, 1, " -p\x93\xfa\x96\x7b\x8c\xea" },
        { "UTF-8", L"日本語", true, 2, false, true, 1, " -p\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e -mhe=on" },
        { "UTF-8, a character CP932 lacks", L"\xD55C", true, 1, true, false, 1, " -p\xed\x95\x9c -mem=ZipCrypto" },
        { "CP932 lacks it", L"\xD55C", false, 1, false, false, 0, "" },
        { "a broken surrogate pair in UTF-8", L"a\xD800", true, 1, false, false, 0, "" },
        { "a double quote", L"\"", true, 1, false, false, 0, "" },
    };
    for (const Row& r : rows) {
        JobPassword p;
        wcscpy(p.text, r.password);
        p.zipCrypto = r.zipCrypto;
        p.encryptNames = r.names;
        EXPECT_EQ(r.formed, FormPasswordSwitches(&p, r.format, r.utf8)) << r.name;
        // The text is taken by its length and not up to a NUL, so a refused password must also
        // leave switchesLength at 0.
        EXPECT_EQ(std::string(r.switches), std::string(p.switches, p.switchesLength)) << r.name;
        p.Wipe();
        // Counts the zero bytes of the whole structure, including the choices and any padding. A
        // member added later that Wipe does not clear makes this fail.
        const char* bytes = (const char*)&p;
        EXPECT_EQ(sizeof p, (size_t)std::count(bytes, bytes + sizeof p, 0)) << r.name << ": wiped";
    }
}

TEST_F(Password, TheMenuItemTogglesAndShowsTheOption)
{
    char text[64] = "";
    GetMenuStringA(app.settingsMenu, IDM_ADDPASSWORD, text, sizeof text, MF_BYCOMMAND);
    EXPECT_EQ(Utf8("パスワードを付ける(&W)"), Utf8(text));
    app.addPassword = 0;
    // Starting from 0, three commands must give on, off and on again. PrepareMenu comes before the
    // state is read because it brings the check mark up to date with the option.
    for (int expected : { 1, 0, 1 }) {
        HandleCommand(IDM_ADDPASSWORD);
        EXPECT_EQ(expected, app.addPassword);
        PrepareMenu(app.settingsMenu);
        EXPECT_EQ(expected ? (UINT)MF_CHECKED : 0u,
                  GetMenuState(app.settingsMenu, IDM_ADDPASSWORD, MF_BYCOMMAND) & MF_CHECKED);
    }
}

// The forms a password could take in a file: CP932, UTF-16LE, UTF-8.
bool HoldsPassword(const std::string& bytes, const std::wstring& password)
{
    // The password must not be empty, since an empty text is found in any bytes. UTF-16LE needs no
    // conversion: wchar_t holds two bytes on Windows, hence size() * 2.
    char cp932[256] = "", utf8[256] = "";
    WideCharToMultiByte(932, 0, password.c_str(), -1, cp932, sizeof cp932, nullptr, nullptr);
    WideCharToMultiByte(CP_UTF8, 0, password.c_str(), -1, utf8, sizeof utf8, nullptr, nullptr);
    std::string utf16((const char*)password.c_str(), password.size() * 2);
    return bytes.find(cp932) != std::string::npos || bytes.find(utf8) != std::string::npos
        || bytes.find(utf16) != std::string::npos;
}

TEST_F(Password, TheStateFileKeepsTheOptionAfterTheListsAndNeverThePassword)
{
    RemoveTree("C:\\qbprog");
    MakeFolder("C:\\qbprog");
    // Letters and kana together, so that its three encodings differ. The letters are also looked
    // for alone further down, which would find a password cut off or damaged after them.
    const std::wstring password = L"Qx7パス";
    Prepare(1, {}, out + "a.zip", 1);
    Typing t;
    t.first = t.second = password.c_str();
    OnNextDialog(TypePassword, &t);
    ASSERT_EQ(1, RunJob());
    ASSERT_NE(std::string::npos, LastCommand().find(" -pQx7")) << "the job had the password";

    // Without the option the file is what it always was: it ends with the list's end marker.
    app.addPassword = 0;
    ASSERT_EQ(1, TransferWorkFile(nullptr, kWorkWrite));
    const std::string without = ReadWholeFile(kStateFile);
    // Guards the subtraction below, which would wrap round for a file shorter than 10 bytes and
    // make substr throw.
    ASSERT_GE(without.size(), 630u);
    EXPECT_EQ(Z("EndOfList"), without.substr(without.size() - 10));
    EXPECT_EQ(std::string::npos, without.find("MoreSettings"));
    // With it, one section more after the lists, which readers of the lists never reach.
    app.addPassword = 1;
    ASSERT_EQ(1, TransferWorkFile(nullptr, kWorkWrite));
    const std::string with = ReadWholeFile(kStateFile);
    // The section is 35 bytes: 13 for MoreSettings, 12 for AddPassword and 10 for EndOfList, each
    // with its terminator. The part before it must be the same byte for byte.
    EXPECT_EQ(without + Z("MoreSettings") + Z("AddPassword") + Z("EndOfList"), with);
    EXPECT_FALSE(HoldsPassword(with, password));
    EXPECT_FALSE(HoldsPassword(with, L"Qx7"));

    struct Read {
        // before is set against the expected result where the file should change the option, so
        // that a read which does nothing is noticed. In the last row both are 1, as reading the
        // lists alone must not touch it.
        const char* name;
        const std::string* file;
        uint32_t flags;
        int before;
        int after;
    };
    const Read reads[] = {
        { "read back", &with, kWorkReadSettings | kWorkReadLists, 0, 1 },
        { "read back, the list left unread", &with, kWorkReadSettings | kWorkReadLists | kWorkKeepList, 0, 1 },
        { "a file without the section reads as before: off", &without, kWorkReadSettings | kWorkReadLists, 1, 0 },
        { "the lists alone leave the setting", &without, kWorkReadLists | kWorkMerge, 1, 1 },
    };
    for (const Read& r : reads) {
        HANDLE file = CreateFileA(kStateFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(file, r.file->data(), (DWORD)r.file->size(), &written, nullptr);
        // The file was opened without sharing, so it must be closed before TransferWorkFile can
        // open it.
        CloseHandle(file);
        app.addPassword = r.before;
        EXPECT_EQ(1, TransferWorkFile(nullptr, r.flags)) << r.name;
        EXPECT_EQ(r.after, app.addPassword) << r.name;
        // The lists read from a file with the section are the same as without it.
        SetListEntries({});
    }
    // The list of the file with the section holds the job's two entries, not the section's strings.
    HANDLE file = CreateFileA(kStateFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, with.data(), (DWORD)with.size(), &written, nullptr);
    CloseHandle(file);
    ASSERT_EQ(1, TransferWorkFile(nullptr, kWorkReadSettings | kWorkReadLists));
    EXPECT_EQ((std::vector<std::string>{ in + "f.txt", in + "dir" }), ListEntries());
    RemoveTree("C:\\qbprog");
}

// ---- The real libraries ----------------------------------------------------------------

const char kRealDir[] = "C:\\qbpwreal\\";

struct RealCase {
    const char* archive;       // in C:\qbpwreal\out\; test_password_archives.sh checks it
    uint32_t modeFlags;
    const wchar_t* password;
    bool zipCrypto;
    int names;
};

// The build's 7-zip32.dll through the job runner (and so through its UTF-8
// entry), one archive per row, left for tests/test_password_archives.sh
// (which sets QB_REAL_ARCHIVERS) to open with 7zz and unzip; skipped in a
// run of its own.
// A fixture apart from Password's: the script runs these rows while the
// other rows may run in another process, in C:\qbpassword.
class RealPassword : public MainWindowTest {};

// Sends each row through the password dialog to the real library and checks that the archive
// exists. Whether it opens with its password is left to the script, so the folder is cleared at
// the start and not at the end.
TEST_F(RealPassword, TheLibraryMakesTheArchives)
{
    char wanted[8] = "";
    // The call returns 0 when the variable is missing or empty. Any other value counts, even one
    // too long for the buffer, because the text itself is not used.
    if (!GetEnvironmentVariableA("QB_REAL_ARCHIVERS", wanted, sizeof wanted))
        GTEST_SKIP() << "run by test_password_archives.sh";
    if (!Exists(BuiltLibrary("7-zip32.dll"))) GTEST_SKIP() << "the archiver libraries are not built";
    strcpy(app.archiverPath[1], BuiltLibrary("7-zip32.dll").c_str());
    RemoveTree(kRealDir);
    const std::string realIn = std::string(kRealDir) + "in\\";
    std::string text;
    // One file of repetitive text and one of binary bytes with a distinct end, so that a cut or
    // altered file shows when extracted.
    for (int i = 0; i < 500; ++i) text += "line " + std::to_string(i) + " of the text\r\n";
    ASSERT_TRUE(MakeFile(realIn + "a.txt", text));
    ASSERT_TRUE(MakeFile(realIn + "b.bin", std::string(3000, '\x5a') + "end"));
    ASSERT_TRUE(MakeFolder(std::string(kRealDir) + "out"));

    static const RealCase cases[] = {
        { "aes.zip", 1, L"Pw-aes1", false, -1 },
        { "zipcrypto.zip", 1, L"Pw-zc2", true, -1 },
        { "names.7z", 2, L"Pw-7n3", false, -1 },
        { "plain.7z", 2, L"Pw-7p4", false, 0 },
        { "japanese.zip", 1, L"秘密の鍵", false, -1 },
        { "japanese.7z", 2, L"秘密の鍵", false, -1 },
        // Through the library's UTF-8 entry a password may hold what CP932 lacks.
        { "korean.7z", 2, L"비밀한", false, -1 },
        { "emoji.zip", 1, L"pw\U0001F511", false, -1 },
    };
    for (const RealCase& c : cases) {
        const std::string archive = std::string(kRealDir) + "out\\" + c.archive;
        // The output is shown whatever the result, so that it says what failed.
        SetListEntries({ realIn + "a.txt", realIn + "b.bin" });
        // Much the same steps as Password::Prepare, written out because this fixture does not
        // derive from Password.
        app.settings.modeFlags = c.modeFlags;
        RefreshLabels();
        for (int i = 0; i < kOptionCount; ++i) app.settings.options[i] = i == ShowWorkMessages;
        app.addPassword = 1;
        SetWindowTextA(app.destEdit, archive.c_str());
        SetWindowTextA(app.filterEdit, "");
        Typing t;
        t.first = t.second = c.password;
        t.zipCrypto = c.zipCrypto;
        t.names = c.names;
        OnNextDialog(TypePassword, &t);
        DialogSeen output;
        AnswerNextDialog(IDC_RESULT_OK, &output);
        EXPECT_EQ(1, RunJob()) << c.archive;
        EXPECT_TRUE(t.shown) << c.archive;
        // Looks for the beginning shared by the passwords of the first four rows. The other
        // passwords do not contain it, so for them this says nothing about masking.
        EXPECT_EQ(std::string::npos, output.message.find("Pw-")) << c.archive << ": " << Utf8(output.message);
        EXPECT_TRUE(Exists(archive)) << c.archive;
        EXPECT_EQ(0, ForgetDialogAnswers()) << c.archive;
    }
}

}  // namespace

// One archive in the list in compress mode is a combination that does not
// run: it is refused before any password is asked, and nothing is sent but
// the archive's test.
TEST_F(Password, AJobThatWillNotRunAsksNoPassword)
{
    struct Row {
        const char* name;
        uint32_t modeFlags;
        const char* archive;
        const char* test;
    };
    const Row rows[] = {
        { "one 7z archive, ZIP chosen", 1, "p.7z", "7-zip32.dll\tt -hide \"" },
        { "one ZIP archive, 7z chosen", 2, "q.zip", "7-zip32.dll\tt -hide \"" },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Creates q.zip, which SetUp does not make, and overwrites p.7z. The content is no real
        // archive; the recording library stands in for the one that would read it.
        MakeFile(in + r.archive, "archive");
        UseRecordingArchivers();
        Prepare(r.modeFlags, {}, out + "a.zip", 1);
        SetListEntries({ in + r.archive });
        RefreshList();
        // Set again after RefreshList, so that the row's mode holds whatever the refresh did with
        // the new list.
        app.settings.modeFlags = r.modeFlags;
        DialogsAnswered();
        DialogSeen refusal;
        AnswerNextDialog(IDC_ANSWER0, &refusal);
        EXPECT_EQ(0, RunJob());
        EXPECT_NE(std::string::npos, refusal.message.find("組み合わせ")) << Utf8(refusal.message);
        EXPECT_EQ(1, DialogsAnswered()) << "the refusal alone, no password dialog";
        // For the first row the one command is 7-zip32.dll, a tab and t -hide
        // "C:\qbpassword\in\p.7z": the test of the archive, with no compressing command after it.
        EXPECT_EQ((std::vector<std::string>{ r.test + in + r.archive + "\"" }), RecordedCommands());
        EXPECT_EQ(0, ForgetDialogAnswers());
    }
}
