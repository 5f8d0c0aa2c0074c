// Names outside CP932 through every input of the window: the list shows each
// real name and its entry opens that file; the library without the UTF-8
// entry gets exactly the CP932 command of today (short names where CP932
// lacks a name), the one with it the real names in UTF-8. Look-alikes that
// CP932's best fit would make never reach a path or a command.
#include "tests/support/testsupport.h"
#include "tests/support/filedialogs.h"
#include "app/startup.h"
#include "job/archivers.h"
#include "job/destination.h"
#include "job/explorer.h"
#include "job/pickers.h"
#include "job/jobrunner.h"
#include "lists/entries.h"
#include "lists/filelist.h"
#include "lists/historycombo.h"
#include "lists/listtips.h"
#include "lists/transfer.h"
#include "ui/resource.h"
#include "util/pathtext.h"
#include "util/widepath.h"
#include "workfile/workfile.h"
#include "workfile/worklist.h"
#include <shlobj.h>
#include <algorithm>
#include <memory>
#include <string.h>

namespace {

const wchar_t kRoot[] = L"C:\\qbnames";

struct NameRow {
    const char* name;
    const wchar_t* file;   // below kRoot
    bool cp932;            // CP932 holds the name
};

// One table of names for every input.
const NameRow kNames[] = {
    { "Latin e acute", L"Café.txt", false },
    { "Latin u umlaut", L"Müller.docx", false },
    { "Hangul", L"한글.txt", false },
    { "simplified Chinese", L"中国简体.txt", false },
    { "emoji (surrogate pair)", L"😀.png", false },
    { "U+20BB7", L"𠮷野家.txt", false },
    { "circled one", L"①.txt", true },
    { "parenthesised kabu", L"㈱.txt", true },
    { "taka", L"髙.txt", true },
    { "so (trail byte 0x5C)", L"ソ.txt", true },
    { "hyo (trail byte 0x5C)", L"表.txt", true },
    { "half-width kana", L"ｶﾅ.txt", true },
    { "folder outside CP932", L"Ordner-é\\f.txt", false },
};

std::wstring Real(const wchar_t* file) { return std::wstring(kRoot) + L"\\" + file; }

// What a CP932 path opens: its content, or "<none>".
std::string ContentOf(const std::string& cp932)
{
    HANDLE file = CreateFileA(cp932.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<none>";
    char buffer[256];
    DWORD n = 0;
    ReadFile(file, buffer, sizeof buffer, &n, nullptr);
    CloseHandle(file);
    return std::string(buffer, n);
}

std::vector<std::wstring> WideEntries()
{
    std::vector<std::wstring> entries;
    int n = (int)SendMessageW(app.fileList, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; ++i) {
        wchar_t text[MAX_PATH] = L"";
        SendMessageW(app.fileList, LB_GETTEXT, i, (LPARAM)text);
        entries.push_back(text);
    }
    return entries;
}

std::string JoinedUtf8Of(const std::vector<std::wstring>& v)
{
    std::string s;
    for (const std::wstring& w : v) s += "[" + Utf8Of(w) + "]";
    return s;
}

HGLOBAL WideDrop(const std::vector<std::wstring>& paths)
{
    size_t units = 1;
    for (const std::wstring& p : paths) units += p.size() + 1;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + units * sizeof(wchar_t));
    DROPFILES* drop = (DROPFILES*)GlobalLock(block);
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    wchar_t* at = (wchar_t*)(drop + 1);
    for (const std::wstring& p : paths) {
        memcpy(at, p.c_str(), (p.size() + 1) * sizeof(wchar_t));
        at += p.size() + 1;
    }
    GlobalUnlock(block);
    return block;
}

void PutWideClipboard(const std::wstring& text)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    memcpy(GlobalLock(block), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(block);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    SetClipboardData(CF_UNICODETEXT, block);
    CloseClipboard();
}

bool WriteBytes(const std::string& path, const std::string& bytes) { return MakeFile(path, bytes); }

std::string Utf16Bytes(const std::wstring& w, bool big)
{
    std::string out;
    for (wchar_t c : w) {
        char lo = (char)(c & 0xFF), hi = (char)((c >> 8) & 0xFF);
        out += big ? hi : lo;
        out += big ? lo : hi;
    }
    return out;
}

// A volume without short names (8.3 names switched off, many network shares);
// Wine gives every name one.
DWORD WINAPI NoShortNames(LPCWSTR, LPWSTR, DWORD) { return 0; }

class Names : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        RemoveWideTree(kRoot);
        ASSERT_TRUE(CreateDirectoryW(kRoot, nullptr));
        for (const NameRow& r : kNames) ASSERT_TRUE(MakeWideFile(Real(r.file), std::string("content of ") + r.name));
        CreateDirectoryW((std::wstring(kRoot) + L"\\out").c_str(), nullptr);
        strcpy(app.settings.outputFolder, "C:\\qbnames\\out\\");
        shortPathName = GetShortPathNameW;
    }
    void TearDown() override
    {
        shortPathName = GetShortPathNameW;
        MainWindowTest::TearDown();
        RemoveWideTree(kRoot);
    }
    std::vector<std::wstring> AllReal()
    {
        std::vector<std::wstring> v;
        for (const NameRow& r : kNames) v.push_back(Real(r.file));
        return v;
    }
    // The list holds every name of the table, in order, each opening its file.
    void ExpectAllNames(const char* input)
    {
        EXPECT_EQ(JoinedUtf8Of(AllReal()), JoinedUtf8Of(WideEntries())) << input << ": the list shows the real names";
        EXPECT_EQ((int)(sizeof kNames / sizeof kNames[0]), app.listCount) << input;
        for (int i = 0; i < app.listCount && i < (int)(sizeof kNames / sizeof kNames[0]); ++i) {
            char path[kPathSize];
            ASSERT_GE(ReadEntryA(i, path), 0) << input << ": " << kNames[i].name;
            EXPECT_EQ(std::string("content of ") + kNames[i].name, ContentOf(path))
                << input << ", row " << kNames[i].name << ": the entry's CP932 path " << Utf8(path);
        }
    }
    void Clear()
    {
        SendMessageA(app.fileList, LB_RESETCONTENT, 0, 0);
        RefreshList();
    }
    // The quoted texts of a command.
    static std::vector<std::string> Quoted(const std::string& command)
    {
        std::vector<std::string> q;
        size_t p = 0;
        while ((p = command.find('"', p)) != std::string::npos) {
            size_t e = command.find('"', p + 1);
            if (e == std::string::npos) break;
            q.push_back(command.substr(p + 1, e - p - 1));
            p = e + 1;
        }
        return q;
    }
    // The destination picker from a.zip, with `chosen` typed into its name box and OK.
    static int PickTyped(const std::wstring& chosen)
    {
        SetWindowTextA(app.destEdit, "C:\\qbnames\\out\\a.zip");
        DialogDriver driver;
        driver.steps.push_back([chosen](HWND dialog) {
            SetDlgItemTextW(dialog, GetDlgItem(dialog, edt1) || !GetDlgItem(dialog, cmb13) ? edt1 : cmb13,
                            chosen.c_str());
            DialogDriver::PressOk(dialog);
            return true;
        });
        driver.Arm();
        const int picked = PickDestination();
        SetCurrentDirectoryA(TestProgramFolder().c_str());
        return picked;
    }
    void PrepareCompression()
    {
        app.settings.modeFlags = 1;   // ZIP
        for (int i = 0; i < kOptionCount; ++i) app.settings.options[i] = 0;
        SetWindowTextA(app.destEdit, "C:\\qbnames\\out\\a.zip");
        SetWindowTextA(app.filterEdit, "");
        app.rightClickLevel = 0;
        app.autoRun = 0;
        RefreshList();
    }
};

}  // namespace

// Every input of the window, with the whole table of names.
TEST_F(Names, EveryInputShowsTheRealNamesAndOpensTheirFiles)
{
    const std::vector<std::wstring> real = AllReal();

    SendMessageA(app.fileList, WM_DROPFILES, (WPARAM)WideDrop(real), 0);
    ExpectAllNames("drop");

    Clear();
    std::wstring lines;
    for (const std::wstring& r : real) lines += r + L"\r\n";
    PutWideClipboard(lines);
    app.activeCombo = -1;
    PasteEntries(nullptr);
    ExpectAllNames("paste");

    // The second start sends each path in its CP932 form.
    Clear();
    std::string handOff;
    for (const std::wstring& r : real) handOff += "\"" + ShortFormOf(r) + "\" ";
    COPYDATASTRUCT data = { 0, (DWORD)handOff.size() + 1, (void*)handOff.c_str() };
    ReceiveHandOff(app.mainWindow, &data);
    ExpectAllNames("hand-off");

    // A start whose arguments hold a name without a CP932 form keeps the
    // paths itself and takes them from its wide command line.
    Clear();
    std::wstring arguments;
    for (const std::wstring& r : real) arguments += L"\"" + r + L"\" ";
    EXPECT_EQ((int)real.size(), ParseWidePathList(arguments.c_str()));
    RefreshList();
    ExpectAllNames("wide command line");

    struct TextRow {
        const char* name;
        std::string bytes;
    };
    std::string utf8, cp932;
    std::wstring wideText;
    for (const std::wstring& r : real) {
        utf8 += Utf8Of(r) + "\r\n";
        cp932 += ShortFormOf(r) + "\r\n";
        wideText += r + L"\r\n";
    }
    const TextRow texts[] = {
        { "UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + utf8 },
        { "UTF-8 without one", utf8 },
        { "UTF-16 little endian", "\xFF\xFE" + Utf16Bytes(wideText, false) },
        { "UTF-16 big endian", "\xFE\xFF" + Utf16Bytes(wideText, true) },
        { "CP932 with short names", cp932 },
    };
    for (const TextRow& t : texts) {
        ASSERT_TRUE(WriteBytes("C:\\qbnames\\list.txt", t.bytes));
        app.activeCombo = -1;
        ASSERT_EQ(1, ReadListText("C:\\qbnames\\list.txt", true)) << t.name;
        ExpectAllNames(t.name);
    }

    // The source-file dialog: every name typed into its name box, in the folder.
    Clear();
    DialogDriver driver;
    auto typeInto = [](HWND dialog, const std::wstring& text) {
        SetDlgItemTextW(dialog, GetDlgItem(dialog, cmb13) ? cmb13 : edt1, text.c_str());
        DialogDriver::PressOk(dialog);
    };
    auto entered = std::make_shared<bool>(false);
    driver.steps.push_back([typeInto, entered](HWND dialog) {
        if (!*entered) {
            typeInto(dialog, kRoot);
            *entered = true;
            return false;
        }
        return lstrcmpiA(DialogDriver::FolderPath(dialog).c_str(), "C:\\qbnames") == 0;
    });
    driver.steps.push_back([typeInto](HWND dialog) {
        std::wstring typed;
        for (const NameRow& r : kNames)
            if (!wcschr(r.file, L'\\')) typed += L"\"" + std::wstring(r.file) + L"\" ";
        typeInto(dialog, typed);
        return true;
    });
    driver.Arm();
    SetWindowTextA(app.filterEdit, "*.*");
    ShowFileDialog(FileDialog::SourceFiles);
    // The dialog made the folder it showed current; it is to be removed.
    SetCurrentDirectoryA(TestProgramFolder().c_str());
    std::vector<std::wstring> chosen;
    for (const NameRow& r : kNames)
        if (!wcschr(r.file, L'\\')) chosen.push_back(Real(r.file));
    // The dialog may give the names in its own order.
    std::vector<std::wstring> shown = WideEntries();
    std::sort(shown.begin(), shown.end());
    std::sort(chosen.begin(), chosen.end());
    EXPECT_EQ(JoinedUtf8Of(chosen), JoinedUtf8Of(shown)) << "file dialog";
}

// A dropped folder outside CP932 is walked by its real name, and its tip is a real one.
TEST_F(Names, FolderOutsideCp932IsExpandedAndTipped)
{
    app.settings.options[StoreFolderInfo] = 0;
    const std::wstring folder = std::wstring(kRoot) + L"\\Ordner-é";
    MakeWideFile(folder + L"\\😀.png", "emoji");
    SendMessageA(app.fileList, WM_DROPFILES, (WPARAM)WideDrop({ folder }), 0);
    std::vector<std::wstring> entries = WideEntries();
    std::sort(entries.begin(), entries.end());
    const std::vector<std::wstring> expected = { folder + L"\\f.txt", folder + L"\\😀.png" };
    EXPECT_EQ(JoinedUtf8Of(expected), JoinedUtf8Of(entries));

    FolderTally tally = {};
    char path[kPathSize];
    SendMessageW(app.fileList, LB_RESETCONTENT, 0, 0);
    AddEntryW(kRoot);
    ASSERT_GE(ReadEntryA(0, path), 0);
    EXPECT_EQ(1, CountFolderContents(path, path + strlen(path), &tally));
    // Every file of the table, the list text's absence, the emoji and the folders.
    EXPECT_EQ((uint32_t)(sizeof kNames / sizeof kNames[0]) + 1, tally.files);
    EXPECT_EQ(2u, tally.folders);
}

// The commands: the library without the UTF-8 entry gets exactly today's
// CP932 bytes (short names where needed); the one with it the real names.
TEST_F(Names, CommandsHoldTheFilesNamedInEachEncoding)
{
    for (bool utf8 : { false, true }) {
        SCOPED_TRACE(utf8 ? "UTF-8 library" : "CP932 library");
        Clear();
        for (const std::wstring& r : AllReal()) AddEntryW(r.c_str());
        PrepareCompression();
        UseRecordingArchivers(utf8);
        EXPECT_EQ(1, RunJob());
        std::vector<std::string> commands = RecordedCommands();
        ASSERT_EQ(1u, commands.size());
        EXPECT_EQ(utf8 ? "7-zip32.dll UTF-8" : "7-zip32.dll", commands[0].substr(0, commands[0].find('\t')));
        std::string expected = "u -tzip \"C:\\qbnames\\out\\a.zip\"";
        for (const NameRow& r : kNames) expected += " \"" + (utf8 ? Utf8Of(Real(r.file)) : ShortFormOf(Real(r.file))) + "\"";
        EXPECT_EQ(utf8 ? expected : Utf8(expected), utf8 ? LastCommand() : Utf8(LastCommand()));
        if (!utf8) {
            // Every entry of the CP932 command opens its own file.
            std::vector<std::string> q = Quoted(LastCommand());
            for (size_t i = 1; i < q.size(); ++i)
                EXPECT_EQ(std::string("content of ") + kNames[i - 1].name, ContentOf(q[i])) << kNames[i - 1].name;
        }
    }
}

// The default archive name keeps what CP932 has and turns the rest into "_".
TEST_F(Names, DefaultArchiveNameHasUnderscoresForWhatCp932Lacks)
{
    struct Row {
        const wchar_t* file;
        const char* expected;
    };
    const Row rows[] = {
        { L"中国简体.txt", "C:\\qbnames\\out\\中国_体.zip" },
        { L"Café.txt", "C:\\qbnames\\out\\Caf_.zip" },
        { L"😀.png", "C:\\qbnames\\out\\_.zip" },
        { L"𠮷野家.txt", "C:\\qbnames\\out\\_野家.zip" },
        { L"①.txt", "C:\\qbnames\\out\\①.zip" },
        { L"ソ.txt", "C:\\qbnames\\out\\ソ.zip" },
        { L"Ordner-é", "C:\\qbnames\\out\\Ordner-_.zip" },
    };
    for (const Row& r : rows) {
        Clear();
        AddEntryW(Real(r.file).c_str());
        PrepareCompression();
        SetWindowTextA(app.destEdit, "");
        PrepareJob();
        char shown[kPathSize] = "";
        GetWindowTextA(app.destEdit, shown, sizeof shown);
        EXPECT_EQ(Utf8(r.expected), Utf8(shown)) << Utf8Of(r.file);
    }
}

// Without short names (a volume that has none) and a library without the
// UTF-8 entry, such an entry is offered for removal by a message that names
// it; the UTF-8 library takes it by its real name.
TEST_F(Names, EntryWithoutShortNameIsOfferedForRemovalByName)
{
    shortPathName = NoShortNames;
    Clear();
    AddEntryW(Real(L"Café.txt").c_str());
    AddEntryW(Real(L"①.txt").c_str());
    PrepareCompression();
    UseRecordingArchivers(false);
    DialogSeen seen;
    AnswerNextDialog(IDC_ANSWER0, &seen);
    EXPECT_EQ(1, RunJob());
    EXPECT_TRUE(seen.shown);
    // The real name, shown by the Unicode dialog, never a stand-in with "_".
    const std::string named = Utf8Of(Real(L"Café.txt"));
    EXPECT_NE(std::string::npos, seen.messageUtf8.find(named)) << seen.messageUtf8;
    EXPECT_EQ(std::string::npos, seen.messageUtf8.find("Caf_")) << seen.messageUtf8;
    EXPECT_NE(std::string::npos, seen.message.find("短い名前")) << Utf8(seen.message);
    EXPECT_EQ(std::string::npos, seen.message.find("ファイルが無くて")) << Utf8(seen.message);
    EXPECT_EQ(Utf8("u -tzip \"C:\\qbnames\\out\\a.zip\" \"C:\\qbnames\\①.txt\""), Utf8(LastCommand()));

    Clear();
    AddEntryW(Real(L"Café.txt").c_str());
    PrepareCompression();
    UseRecordingArchivers(true);
    DialogsAnswered();
    EXPECT_EQ(1, RunJob());
    EXPECT_EQ(0, DialogsAnswered()) << "no question for the UTF-8 library";
    const std::string cafe = Utf8Of(Real(L"Café.txt"));
    EXPECT_EQ("u -tzip \"C:\\qbnames\\out\\a.zip\" \"" + cafe + "\"", LastCommand());
}

// A work file keeps such entries by their short names and reads them back
// long; an entry without a short name is named when the file is written.
TEST_F(Names, WorkFileRoundTripKeepsTheNames)
{
    Clear();
    for (const std::wstring& r : AllReal()) AddEntryW(r.c_str());
    RefreshList();
    ASSERT_EQ(1, TransferWorkFile("C:\\qbnames\\names.QBQ", kWorkWrite));
    const std::string bytes = ReadWholeFile("C:\\qbnames\\names.QBQ");
    for (const NameRow& r : kNames)
        EXPECT_NE(std::string::npos, bytes.find(ShortFormOf(Real(r.file)) + std::string(1, '\0'))) << r.name;
    Clear();
    ASSERT_EQ(1, TransferWorkFile("C:\\qbnames\\names.QBQ", kWorkReadLists));
    ExpectAllNames("work file");

    shortPathName = NoShortNames;
    DialogSeen seen;
    AnswerNextDialog(IDC_ANSWER0, &seen);
    EXPECT_EQ(1, TransferWorkFile("C:\\qbnames\\names.QBQ", kWorkWrite));
    EXPECT_TRUE(seen.shown);
    const std::string named = Utf8Of(Real(L"Café.txt"));
    EXPECT_NE(std::string::npos, seen.messageUtf8.find(named)) << seen.messageUtf8;
    EXPECT_EQ(std::string::npos, seen.messageUtf8.find("_")) << seen.messageUtf8;
    shortPathName = GetShortPathNameW;
    Clear();
    ASSERT_EQ(1, TransferWorkFile("C:\\qbnames\\names.QBQ", kWorkReadLists));
    // Only the names that CP932 holds were kept; nothing else stands in for the others.
    std::vector<std::wstring> kept;
    for (const NameRow& r : kNames)
        if (r.cp932) kept.push_back(Real(r.file));
    EXPECT_EQ(JoinedUtf8Of(kept), JoinedUtf8Of(WideEntries()));
}

// リストを保存 writes CP932 when every entry fits, else UTF-8 with a mark.
TEST_F(Names, ListTextIsCp932WhenEveryEntryFitsElseUtf8)
{
    Clear();
    AddEntryW(Real(L"①.txt").c_str());
    AddEntryW(Real(L"ソ.txt").c_str());
    RefreshList();
    app.activeCombo = -1;
    ASSERT_EQ(1, WriteListText("C:\\qbnames\\saved.txt", false));
    EXPECT_EQ(Utf8("C:\\qbnames\\①.txt\r\nC:\\qbnames\\ソ.txt"), Utf8(ReadWholeFile("C:\\qbnames\\saved.txt")));

    AddEntryW(Real(L"😀.png").c_str());
    RefreshList();
    DeleteFileA("C:\\qbnames\\saved.txt");
    ASSERT_EQ(1, WriteListText("C:\\qbnames\\saved.txt", false));
    const std::string expected =
        "\xEF\xBB\xBF" + Utf8Of(Real(L"①.txt")) + "\r\n" + Utf8Of(Real(L"ソ.txt")) + "\r\n" + Utf8Of(Real(L"😀.png"));
    EXPECT_EQ(expected, ReadWholeFile("C:\\qbnames\\saved.txt"));
}

// With the UTF-8 library, the result dialog shows the UTF-8 output in a Unicode edit.
TEST_F(Names, Utf8OutputIsShownWithTheRealNames)
{
    Clear();
    AddEntryW(Real(L"한글.txt").c_str());
    PrepareCompression();
    app.settings.options[ShowWorkMessages] = 1;
    UseRecordingArchivers(true);
    RecorderBehaviour b;
    b.output = "\r\n" + Utf8Of(L"한글.txt 😀 Café") + "\n";
    SetRecorderBehaviour(b);
    static std::wstring shown;
    static bool unicode;
    shown.clear();
    OnNextDialog([](HWND dialog, void*) {
        wchar_t text[512] = L"";
        GetDlgItemTextW(dialog, IDC_RESULT_TEXT, text, 512);
        shown = text;
        unicode = IsWindowUnicode(GetDlgItem(dialog, IDC_RESULT_TEXT)) != 0;
        PostMessageA(dialog, WM_COMMAND, IDC_RESULT_OK, 0);
    }, nullptr);
    EXPECT_EQ(1, RunJob());
    const std::string expected = Utf8Of(L"한글.txt 😀 Café\r\n");
    EXPECT_EQ(expected, Utf8Of(shown));
    EXPECT_TRUE(unicode);
}

// Every UTF-16 unit that the system's own CP932 conversion best-fits onto a
// path separator, a reserved character, a dot, a blank or an ASCII letter:
// a file named with it lies beside the look-alike it would become, and the
// list and both commands hold the named file, never the look-alike.
TEST_F(Names, LookAlikesNeverStandInForTheNamedFile)
{
    const std::string targets = "\\/:*?\"<>|. ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    struct Found {
        wchar_t unit;
        char lookAlike;
    };
    std::vector<Found> found;
    for (unsigned u = 0x80; u <= 0xFFFF; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF) continue;
        wchar_t w = (wchar_t)u;
        char bytes[4];
        BOOL usedDefault = FALSE;
        int n = WideCharToMultiByte(932, 0, &w, 1, bytes, sizeof bytes, nullptr, &usedDefault);
        if (n != 1 || usedDefault || targets.find(bytes[0]) == std::string::npos) continue;
        found.push_back({ w, bytes[0] });
    }
    ASSERT_FALSE(found.empty()) << "the system's conversion best-fits nothing";

    const std::wstring folder = std::wstring(kRoot) + L"\\look";
    CreateDirectoryW(folder.c_str(), nullptr);
    std::vector<std::wstring> named;
    for (const Found& f : found) {
        wchar_t hex[8];
        wsprintfW(hex, L"%04X", (unsigned)f.unit);
        const std::wstring name = folder + L"\\L" + hex + L"_" + f.unit + L".txt";
        ASSERT_TRUE(MakeWideFile(name, "named")) << hex;
        // The look-alike, where it can be a file: a backslash makes it a file in another folder.
        std::wstring look = folder + L"\\L" + hex + L"_" + (wchar_t)(unsigned char)f.lookAlike + L".txt";
        if (f.lookAlike == '\\') CreateDirectoryW((folder + L"\\L" + hex + L"_").c_str(), nullptr);
        if (strchr("/:*?\"<>|", f.lookAlike) == nullptr) MakeWideFile(look, "look-alike");
        named.push_back(name);
    }

    Clear();
    std::wstring lines;
    for (const std::wstring& n : named) lines += n + L"\r\n";
    PutWideClipboard(lines);
    app.activeCombo = -1;
    PasteEntries(nullptr);
    EXPECT_EQ(JoinedUtf8Of(named), JoinedUtf8Of(WideEntries())) << "the list shows the named files";
    for (int i = 0; i < app.listCount; ++i) {
        char path[kPathSize];
        ASSERT_GE(ReadEntryA(i, path), 0) << Utf8Of(named[i]);
        EXPECT_EQ("named", ContentOf(path)) << Utf8Of(named[i]) << " opened as " << Utf8(path);
    }

    for (bool utf8 : { false, true }) {
        SCOPED_TRACE(utf8 ? "UTF-8 library" : "CP932 library");
        PrepareCompression();
        UseRecordingArchivers(utf8);
        EXPECT_EQ(1, RunJob());
        const std::string command = LastCommand();
        std::vector<std::string> q = Quoted(command);
        // The head's destination and one text per entry: no quote was gained.
        ASSERT_EQ(named.size() + 1, q.size()) << "quotes in the command";
        for (size_t i = 0; i < named.size(); ++i) {
            const std::string& got = q[i + 1];
            if (utf8) {
                EXPECT_EQ(Utf8Of(named[i]), got);
            } else {
                EXPECT_EQ(ShortFormOf(named[i]), got) << Utf8Of(named[i]);
                EXPECT_EQ("named", ContentOf(got)) << Utf8Of(named[i]);
                // No separator but the folder's: "C:\qbnames\look\<name>".
                EXPECT_EQ(std::string::npos, got.find('\\', strlen("C:\\qbnames\\look\\"))) << Utf8(got);
            }
        }
    }
}

// The destination picker gives back the archive chosen, never its look-alike
// beside it: an existing Café.zip comes back by its short name.
TEST_F(Names, DestinationPickerTakesTheChosenArchive)
{
    const std::wstring chosen = std::wstring(kRoot) + L"\\out\\Café.zip";
    ASSERT_TRUE(MakeWideFile(chosen, "chosen"));
    ASSERT_TRUE(MakeWideFile(std::wstring(kRoot) + L"\\out\\Cafe.zip", "look-alike"));
    Clear();
    app.settings.modeFlags = 1;
    EXPECT_NE(0, PickTyped(chosen));
    // The completion writes the extension of the format in its own letters.
    EXPECT_EQ(0, lstrcmpiA(ShortFormOf(chosen).c_str(), app.destPath)) << app.destPath;
    EXPECT_EQ("chosen", ContentOf(app.destPath));
}

// With the real libraries (run by test_names_archives.sh): each format's
// archive of the table's files and of the folder CP932 lacks, made through
// the UTF-8 entry. The script reads the archives with python's zipfile, 7zz
// and libarchive and compares their names and contents with expected.txt.
TEST_F(Names, RealLibrariesArchiveTheRealNames)
{
    char wanted[8] = "";
    if (!GetEnvironmentVariableA("QB_REAL_ARCHIVERS", wanted, sizeof wanted))
        GTEST_SKIP() << "run by test_names_archives.sh";
    const std::string bin = TestProgramFolder() + "..\\bin\\";
    if (!Exists(bin + "UNLHA32.DLL") || !Exists(bin + "7-zip32.dll")) GTEST_SKIP() << "the libraries are not built";
    FreeArchivers();
    strcpy(app.archiverPath[0], (bin + "UNLHA32.DLL").c_str());
    strcpy(app.archiverPath[1], (bin + "7-zip32.dll").c_str());
    app.archiverMask = 7;

    RemoveWideTree(L"C:\\qbnames-real");
    ASSERT_TRUE(CreateDirectoryW(L"C:\\qbnames-real", nullptr));
    std::string expected;
    for (const NameRow& r : kNames) {
        std::wstring name = r.file;
        for (wchar_t& c : name)
            if (c == L'\\') c = L'/';
        expected += Utf8Of(name) + "\t" + "content of " + r.name + "\n";
    }
    ASSERT_TRUE(MakeFile("C:\\qbnames-real\\expected.txt", expected));

    static const char* const kExtensions[3] = { "lzh", "zip", "7z" };
    for (uint32_t format = 0; format < 3; ++format) {
        SCOPED_TRACE(kExtensions[format]);
        Clear();
        // The files directly in the folder, and the folder CP932 lacks as a
        // whole, stored with the folder information.
        for (const NameRow& r : kNames)
            if (!wcschr(r.file, L'\\')) AddEntryW(Real(r.file).c_str());
        AddEntryW(Real(L"Ordner-é").c_str());
        app.settings.modeFlags = format;
        for (int i = 0; i < kOptionCount; ++i) app.settings.options[i] = 0;
        app.settings.options[StoreFolderInfo] = 1;
        const std::string archive = std::string("C:\\qbnames-real\\names.") + kExtensions[format];
        SetWindowTextA(app.destEdit, archive.c_str());
        SetWindowTextA(app.filterEdit, "");
        app.rightClickLevel = 0;
        app.autoRun = 0;
        RefreshList();
        EXPECT_EQ(1, RunJob());
        EXPECT_TRUE(Exists(archive)) << archive;
    }
    FreeArchivers();
}

namespace {

// What a job with a destination or wildcard should give: the command the
// recording library sees (as bytes: UTF-8 for the UTF-8 entry, CP932
// otherwise), or the message that stops the job, naming `named`.
struct DestinationRow {
    const char* name;
    const wchar_t* destination;   // typed into the destination edit
    const wchar_t* wildcard;      // the wildcard edit
    const wchar_t* entry;         // the one list entry
    uint32_t mode;
    bool utf8;                    // the library has the UTF-8 entry
    bool shortNames;              // the volume gives short names
    bool folderQuestion;          // a missing folder is created after the question
    std::string (*command)();     // the command expected; none for a refusal
    UINT refusal;                 // the message that stops the job
    const wchar_t* named;         // what that message (or the folder question) names
};

std::string Cp932Command(const char* literal) { return literal; }
std::string Utf8Command(const wchar_t* real) { return Utf8Of(real); }

const DestinationRow kDestinationRows[] = {
    { "CP932 destination, CP932 library", L"C:\\qbnames\\out\\a.zip", L"", L"C:\\qbnames\\①.txt", 1, false, true,
      false, [] { return Cp932Command("u -tzip \"C:\\qbnames\\out\\a.zip\" \"C:\\qbnames\\①.txt\""); }, 0, nullptr },
    { "CP932 destination with trail bytes 0x5C and half-width kana, CP932 library", L"C:\\qbnames\\out\\表ソｶﾅ①",
      L"*.表", L"C:\\qbnames\\①.txt", 1, false, true, true,
      [] { return Cp932Command("u -tzip \"C:\\qbnames\\out\\表ソｶﾅ①\\①.zip\" \"C:\\qbnames\\①.txt\""); }, 0,
      L"C:\\qbnames\\out\\表ソｶﾅ①" },
    { "CP932 destination, UTF-8 library", L"C:\\qbnames\\out\\a.zip", L"", L"C:\\qbnames\\①.txt", 1, true, true,
      false, [] { return Utf8Command(L"u -tzip \"C:\\qbnames\\out\\a.zip\" \"C:\\qbnames\\①.txt\""); }, 0, nullptr },
    { "folder CP932 lacks, UTF-8 library", L"C:\\qbnames\\Ordner-é", L"", L"C:\\qbnames\\①.txt", 1, true, true,
      false, [] { return Utf8Command(L"u -tzip \"C:\\qbnames\\Ordner-é\\①.zip\" \"C:\\qbnames\\①.txt\""); }, 0,
      nullptr },
    { "folder CP932 lacks, CP932 library: its short name", L"C:\\qbnames\\Ordner-é", L"", L"C:\\qbnames\\①.txt", 1,
      false, true, false,
      [] { return "u -tzip \"" + ShortFormOf(L"C:\\qbnames\\Ordner-é") + Cp932Command("\\①.zip\" \"C:\\qbnames\\①.txt\""); },
      0, nullptr },
    { "folder CP932 lacks, CP932 library, no short names", L"C:\\qbnames\\Ordner-é", L"", L"C:\\qbnames\\①.txt", 1,
      false, false, false, nullptr, IDS_DESTNOCP932, L"C:\\qbnames\\Ordner-é\\①.zip" },
    { "new folder CP932 lacks as typed, UTF-8 library", L"C:\\qbnames\\out\\Café", L"", L"C:\\qbnames\\①.txt", 2,
      true, true, true,
      [] { return Utf8Command(L"u -t7z \"C:\\qbnames\\out\\Café\\①.7z\" \"C:\\qbnames\\①.txt\""); }, 0,
      L"C:\\qbnames\\out\\Café" },
    { "new archive file CP932 lacks, UTF-8 library", L"C:\\qbnames\\out\\Café.zip", L"", L"C:\\qbnames\\①.txt", 1,
      true, true, false, [] { return Utf8Command(L"u -tzip \"C:\\qbnames\\out\\Café.zip\" \"C:\\qbnames\\①.txt\""); },
      0, nullptr },
    { "new archive file CP932 lacks, CP932 library", L"C:\\qbnames\\out\\Café.zip", L"", L"C:\\qbnames\\①.txt", 1,
      false, true, false, nullptr, IDS_DESTNOCP932, L"C:\\qbnames\\out\\Café.zip" },
    { "new folder CP932 lacks, UTF-8 library, made after the question", L"C:\\qbnames\\out\\한글\\", L"",
      L"C:\\qbnames\\①.txt", 1, true, true, true,
      [] { return Utf8Command(L"u -tzip \"C:\\qbnames\\out\\한글\\①.zip\" \"C:\\qbnames\\①.txt\""); }, 0,
      L"C:\\qbnames\\out\\한글" },
    { "self-extracting program CP932 lacks, UTF-8 library", L"C:\\qbnames\\out\\Müller.lzh", L"",
      L"C:\\qbnames\\①.txt", 16, true, true, false,
      [] { return Utf8Command(L"u -+ -a1 -gw2 \"C:\\qbnames\\out\\Müller.exe\" \"C:\\qbnames\\①.txt\""); }, 0,
      nullptr },
    { "extraction into a folder CP932 lacks, UTF-8 library", L"C:\\qbnames\\out\\展開ü", L"", L"C:\\qbnames\\①.txt",
      8 | 1, true, true, true,
      [] { return Utf8Command(L"x \"C:\\qbnames\\①.txt\" -o\"C:\\qbnames\\out\\展開ü\\\" *"); }, 0,
      L"C:\\qbnames\\out\\展開ü" },
    { "wildcard CP932 lacks, UTF-8 library, folder entry", L"C:\\qbnames\\out\\a.zip", L"*.한", L"C:\\qbnames\\Ordner-é",
      1, true, true, false,
      [] { return Utf8Command(L"u -tzip \"C:\\qbnames\\out\\a.zip\" \"C:\\qbnames\\Ordner-é\\*.한\""); }, 0, nullptr },
    { "wildcard CP932 lacks, CP932 library, folder entry", L"C:\\qbnames\\out\\a.zip", L"*.한", L"C:\\qbnames\\out", 1,
      false, true, false, nullptr, IDS_WILDNOCP932, L"*.한" },
    { "wildcard CP932 lacks, CP932 library, files only: not used", L"C:\\qbnames\\out\\a.zip", L"*.한",
      L"C:\\qbnames\\①.txt", 1, false, true, false,
      [] { return Cp932Command("u -tzip \"C:\\qbnames\\out\\a.zip\" \"C:\\qbnames\\①.txt\""); }, 0, nullptr },
    { "CP932 wildcard, CP932 library, folder entry", L"C:\\qbnames\\out\\a.zip", L"*.表", L"C:\\qbnames\\out", 1, false,
      true, false, [] { return Cp932Command("u -tzip \"C:\\qbnames\\out\\a.zip\" \"C:\\qbnames\\out\\*.表\""); }, 0,
      nullptr },
    { "CP932 wildcard cut to 7 bytes, CP932 library", L"C:\\qbnames\\out\\a.zip", L"*.表表表x", L"C:\\qbnames\\out", 1,
      false, true, false, [] { return Cp932Command("u -tzip \"C:\\qbnames\\out\\a.zip\" \"C:\\qbnames\\out\\*.表表\""); },
      0, nullptr },
};

std::wstring EditTextW(HWND edit)
{
    wchar_t text[600] = L"";
    GetWindowTextW(edit, text, 600);
    return text;
}

}  // namespace

// The destination and the wildcard keep their real text: our libraries get
// it whole in the UTF-8 command; another library gets exactly today's CP932
// bytes for texts CP932 holds, the short names of a destination CP932 lacks,
// or a message that names what it cannot be given (and no command at all).
TEST_F(Names, DestinationAndWildcardReachTheLibraryAsTheyAre)
{
    for (const DestinationRow& r : kDestinationRows) {
        SCOPED_TRACE(r.name);
        RemoveWideTree(std::wstring(kRoot) + L"\\out");
        ASSERT_TRUE(CreateDirectoryW((std::wstring(kRoot) + L"\\out").c_str(), nullptr));
        shortPathName = r.shortNames ? GetShortPathNameW : NoShortNames;
        Clear();
        AddEntryW(r.entry);
        PrepareCompression();
        app.settings.modeFlags = r.mode;
        SetWindowTextW(app.destEdit, r.destination);
        SetWindowTextW(app.filterEdit, r.wildcard);
        EXPECT_EQ(Utf8Of(r.destination), Utf8Of(EditTextW(app.destEdit))) << "the edit holds the real text";
        EXPECT_EQ(Utf8Of(r.wildcard), Utf8Of(EditTextW(app.filterEdit))) << "the edit holds the real text";
        UseRecordingArchivers(r.utf8);
        ForgetDialogAnswers();
        DialogsAnswered();
        DialogSeen question, refusal;
        if (r.folderQuestion) AnswerNextDialog(IDC_ANSWER0, &question);
        if (r.refusal) AnswerNextDialog(IDC_ANSWER0, &refusal);
        const int ran = RunJob();
        if (r.refusal) {
            EXPECT_EQ(0, ran);
            EXPECT_TRUE(refusal.shown);
            char expected[1024] = "";
            LoadStringA(app.hInstance, r.refusal, expected, sizeof expected);
            const std::string head = Utf8(std::string(expected).substr(std::string(expected).rfind("\r\n") + 2));
            EXPECT_NE(std::string::npos, refusal.messageUtf8.find(head)) << "message " << r.refusal << ", got "
                                                                         << refusal.messageUtf8;
            EXPECT_NE(std::string::npos, refusal.messageUtf8.find(Utf8Of(r.named))) << refusal.messageUtf8;
            EXPECT_TRUE(RecordedCommands().empty()) << "no command: " << Utf8(LastCommand());
        } else {
            EXPECT_EQ(1, ran);
            const std::string expected = r.command();
            const std::string got = LastCommand();
            if (r.utf8) EXPECT_EQ(expected, got);
            else EXPECT_EQ(Utf8(expected), Utf8(got)) << "byte for byte: " << (expected == got);
            EXPECT_EQ(expected, got);
        }
        if (r.folderQuestion) {
            EXPECT_TRUE(question.shown);
            // A folder CP932 holds is asked about by the CP932 question, byte for byte.
            EXPECT_EQ(!FitsCp932(r.named), question.unicode) << "the question names the real folder";
            if (FitsCp932(r.named)) {
                EXPECT_NE(std::string::npos, question.message.find(Cp932Of(r.named)));
            }
            EXPECT_NE(std::string::npos, question.messageUtf8.find(Utf8Of(r.named))) << question.messageUtf8;
            const DWORD attributes = GetFileAttributesW(r.named);
            EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
                << "the folder was made by its real name";
        }
        EXPECT_EQ(0, ForgetDialogAnswers()) << "every expected dialog was shown";
    }
}

// Typed, pasted or dropped: the destination and wildcard edits hold the real
// text, and a history keeps it.
TEST_F(Names, DestinationAndWildcardEditsTakeEveryInputWhole)
{
    struct InputRow {
        const char* name;
        int combo;
        const wchar_t* text;
        int how;   // 0 typed (WM_CHAR), 1 pasted, 2 dropped
    };
    const InputRow rows[] = {
        { "typed destination", 0, L"C:\\qbnames\\out\\Café 😀.zip", 0 },
        { "pasted destination", 0, L"C:\\qbnames\\out\\𠮷野家\\", 1 },
        { "dropped destination", 0, L"C:\\qbnames\\Ordner-é", 2 },
        { "typed wildcard", 1, L"*.한", 0 },
        { "pasted wildcard", 1, L"*.é", 1 },
    };
    for (const InputRow& r : rows) {
        SCOPED_TRACE(r.name);
        HWND edit = app.comboEdit[r.combo];
        SendMessageW(app.combo[r.combo], CB_RESETCONTENT, 0, 0);
        SetWindowTextW(edit, L"");
        if (r.how == 0) {
            for (const wchar_t* c = r.text; *c; ++c) SendMessageW(edit, WM_CHAR, *c, 1);
        } else if (r.how == 1) {
            PutWideClipboard(r.text);
            SendMessageW(edit, WM_PASTE, 0, 0);
        } else {
            SendMessageW(edit, WM_DROPFILES, (WPARAM)WideDrop({ r.text }), 0);
        }
        EXPECT_EQ(Utf8Of(r.text), Utf8Of(EditTextW(edit)));
        app.activeCombo = r.combo;
        AddEditToHistory(r.combo);
        wchar_t entry[600] = L"";
        SendMessageW(app.combo[r.combo], CB_GETLBTEXT, 0, (LPARAM)entry);
        EXPECT_EQ(Utf8Of(r.text), Utf8Of(entry)) << "the history's entry";
        // Copied out of the history by its real text too.
        app.activeCombo = r.combo;
        CopyEntries(0, nullptr);
        std::wstring copied = L"<none>";
        if (OpenClipboard(nullptr)) {
            HANDLE data = GetClipboardData(CF_UNICODETEXT);
            const wchar_t* text = data ? (const wchar_t*)GlobalLock(data) : nullptr;
            if (text) copied = text;
            if (data) GlobalUnlock(data);
            CloseClipboard();
        }
        EXPECT_EQ(Utf8Of(r.text), Utf8Of(copied)) << "the history copied";
    }
}

// The work file keeps its CP932 layout: a destination CP932 lacks is written
// by its short names and read back by its real ones; a text without a CP932
// form is not written (the edit text as an empty string) and the save names
// it, never a look-alike or "?".
TEST_F(Names, HistoriesKeepTheirFormatInWorkFiles)
{
    Clear();
    AddEntryW(Real(L"①.txt").c_str());
    for (int c = 0; c < 2; ++c) SendMessageW(app.combo[c], CB_RESETCONTENT, 0, 0);
    const std::wstring folder = L"C:\\qbnames\\Ordner-é";
    SetWindowTextW(app.destEdit, folder.c_str());
    for (const wchar_t* t : { L"C:\\qbnames\\out\\a.zip", L"C:\\qbnames\\Ordner-é", L"C:\\qbnames\\out\\Café.zip" })
        SendMessageW(app.destCombo, CB_ADDSTRING, 0, (LPARAM)t);
    SetWindowTextW(app.filterEdit, L"*.한");
    for (const wchar_t* t : { L"*.txt", L"*.한" }) SendMessageW(app.filterCombo, CB_ADDSTRING, 0, (LPARAM)t);
    DialogSeen seen;
    AnswerNextDialog(IDC_ANSWER0, &seen);
    ASSERT_EQ(1, TransferWorkFile("C:\\qbnames\\h.QBQ", kWorkWrite));
    EXPECT_TRUE(seen.shown) << "the save names what it could not keep";
    const std::string cafe = Utf8Of(L"C:\\qbnames\\out\\Café.zip");
    EXPECT_NE(std::string::npos, seen.messageUtf8.find(cafe)) << seen.messageUtf8;

    const std::string bytes = ReadWholeFile("C:\\qbnames\\h.QBQ");
    const std::string shortFolder = ShortFormOf(folder);
    std::string sections = std::string("StartList") + '\0' + shortFolder + '\0' + "C:\\qbnames\\out\\a.zip" + '\0'
                         + shortFolder + '\0' + "EndOfList" + '\0' + '\0' + "*.txt" + '\0' + "EndOfList" + '\0';
    EXPECT_NE(std::string::npos, bytes.find(sections)) << Utf8(bytes.substr(600, 160));
    EXPECT_EQ(std::string::npos, bytes.find("Caf")) << "no look-alike of the archive named";
    EXPECT_EQ(std::string::npos, bytes.find("*.?")) << "no stand-in of the wildcard";

    SetWindowTextW(app.destEdit, L"");
    ASSERT_EQ(1, TransferWorkFile("C:\\qbnames\\h.QBQ", kWorkReadLists));
    EXPECT_EQ(Utf8Of(folder), Utf8Of(EditTextW(app.destEdit))) << "read back by its real name";
    wchar_t entry[600] = L"";
    SendMessageW(app.destCombo, CB_GETLBTEXT, 1, (LPARAM)entry);
    EXPECT_EQ(Utf8Of(folder), Utf8Of(entry));
    EXPECT_EQ(2, (int)SendMessageW(app.destCombo, CB_GETCOUNT, 0, 0));
}

// A destination CP932 cannot hold, picked in the save dialog, is taken whole
// (the job then gives it to each library in the form it takes).
TEST_F(Names, DestinationPickerTakesANewNameCp932Lacks)
{
    const std::wstring chosen = std::wstring(kRoot) + L"\\out\\한글.zip";
    Clear();
    AddEntryW(Real(L"①.txt").c_str());
    app.settings.modeFlags = 1;
    EXPECT_NE(0, PickTyped(chosen));
    EXPECT_EQ(Utf8Of(chosen), Utf8Of(app.destReal));
    EXPECT_EQ("", std::string(app.destPath)) << "a new name CP932 lacks has no CP932 form yet";
}

namespace {

// Explorer's starts as the job made them: "A " and the CP932 bytes of
// ShellExecuteA, or "W " and the UTF-8 of ShellExecuteW.
std::vector<std::string> explorerStarts;
HINSTANCE WINAPI RecordExplorerA(HWND, LPCSTR, LPCSTR file, LPCSTR parameters, LPCSTR, INT)
{
    explorerStarts.push_back(std::string("A ") + file + " " + (parameters ? parameters : ""));
    return (HINSTANCE)42;
}
HINSTANCE WINAPI RecordExplorerW(HWND, LPCWSTR, LPCWSTR file, LPCWSTR parameters, LPCWSTR, INT)
{
    explorerStarts.push_back("W " + Utf8Of(file) + " " + (parameters ? Utf8Of(parameters) : ""));
    return (HINSTANCE)42;
}
void WINAPI NoPause(DWORD) {}
HWND WINAPI NoExplorerWindows(HWND, HWND, LPCSTR, LPCSTR) { return nullptr; }

}  // namespace

// After a job Explorer shows every destination: one CP932 holds by exactly
// the CP932 bytes it always got, one with a name CP932 lacks by its real
// path, on a volume with short names or without.
TEST_F(Names, ExplorerShowsEveryDestinationAfterTheJob)
{
    struct Row {
        const char* name;
        const wchar_t* destination;
        uint32_t mode;
        bool utf8;             // the library has the UTF-8 entry
        bool shortNames;       // the volume gives short names
        const char* expected;  // "A " and CP932 bytes, or "W " and UTF-8
    };
    const Row rows[] = {
        { "CP932 archive with a trail byte 0x5C, CP932 library", L"C:\\qbnames\\out\\表.zip", 1, false, true,
          "A EXPLORER /N, /SELECT,C:\\qbnames\\out\\表.zip" },
        { "CP932 extraction folder", L"C:\\qbnames\\out\\表", 8 | 1, false, true, "A EXPLORER /N, C:\\qbnames\\out\\表\\" },
        { "archive in a folder CP932 lacks, no short names", L"C:\\qbnames\\out\\Séance-자동\\a.zip", 1, true, false,
          u8"W EXPLORER /N, /SELECT,C:\\qbnames\\out\\Séance-자동\\a.zip" },
        { "archive named with characters CP932 lacks, no short names", L"C:\\qbnames\\out\\Séance-자동.zip", 1, true,
          false, u8"W EXPLORER /N, /SELECT,C:\\qbnames\\out\\Séance-자동.zip" },
        { "archive named with characters CP932 lacks, short names", L"C:\\qbnames\\out\\Café.zip", 1, true, true,
          u8"W EXPLORER /N, /SELECT,C:\\qbnames\\out\\Café.zip" },
        { "folder CP932 lacks, CP932 library given its short name", L"C:\\qbnames\\out\\Séance-자동\\b.zip", 1, false,
          true, u8"W EXPLORER /N, /SELECT,C:\\qbnames\\out\\Séance-자동\\b.zip" },
        { "extraction into a folder CP932 lacks, no short names", L"C:\\qbnames\\out\\Séance-자동", 8 | 1, true, false,
          u8"W EXPLORER /N, C:\\qbnames\\out\\Séance-자동\\" },
    };
    explorerCalls = { RecordExplorerA, NoPause, PostMessageA, NoExplorerWindows, RecordExplorerW };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        RemoveWideTree(std::wstring(kRoot) + L"\\out");
        ASSERT_TRUE(CreateDirectoryW((std::wstring(kRoot) + L"\\out").c_str(), nullptr));
        for (const wchar_t* folder : { L"C:\\qbnames\\out\\Séance-자동", L"C:\\qbnames\\out\\表" })
            ASSERT_TRUE(CreateDirectoryW(folder, nullptr)) << Utf8Of(folder);
        shortPathName = r.shortNames ? GetShortPathNameW : NoShortNames;
        Clear();
        AddEntryW(L"C:\\qbnames\\①.txt");
        PrepareCompression();
        app.settings.modeFlags = r.mode;
        app.settings.options[OpenFolderAfter] = 1;
        SetWindowTextW(app.destEdit, r.destination);
        UseRecordingArchivers(r.utf8);
        RecorderBehaviour behaviour;
        behaviour.createOutput = true;
        SetRecorderBehaviour(behaviour);
        ForgetDialogAnswers();
        DialogsAnswered();
        explorerStarts.clear();
        EXPECT_EQ(1, RunJob());
        ASSERT_EQ(1u, explorerStarts.size()) << explorerStarts.size() << " starts";
        if (explorerStarts[0][0] == 'A') {
            EXPECT_EQ(Utf8(r.expected), Utf8(explorerStarts[0]));
        }
        EXPECT_EQ(r.expected, explorerStarts[0]) << "byte for byte";
        EXPECT_EQ(0, ForgetDialogAnswers()) << "no dialog was expected";
    }
    explorerCalls = kRealExplorerCalls;
    SetRecorderBehaviour(RecorderBehaviour());
}
