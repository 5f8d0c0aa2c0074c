// The job runner: every command line byte for byte through the recording
// libraries, the single-archive cases, missing entries, the existing
// destination, the output and its copy, and the after-actions.
#include "tests/support/testsupport.h"
#include "job/archivers.h"
#include "job/explorer.h"
#include "job/jobrunner.h"
#include "lists/filelist.h"
#include "ui/mainwindow.h"
#include "ui/resource.h"
#include <string.h>

namespace {

// Both names are spelled as the recorder writes them: a recorded line is the library name, a tab
// and the command, and the tests build their expected lines from these constants. FailedJob also
// uses them as file names in the bin folder.
const char kLzhLibrary[] = "UNLHA32.DLL";
const char kSevenLibrary[] = "7-zip32.dll";

// Explorer as the job sees it: the parameter texts it was started with.
std::vector<std::string> explorerStarts;

// ShellExecute reports success with a value above 32, so the 42 makes the job take the start as
// done.
HINSTANCE WINAPI FakeShellExecute(HWND, LPCSTR, LPCSTR, LPCSTR parameters, LPCSTR, INT)
{
    // ShellExecute accepts null parameters, but a std::string built from null is undefined
    // behaviour, so null is stored as an empty text. A start is then still counted.
    explorerStarts.push_back(parameters ? parameters : "");
    return (HINSTANCE)42;
}
HINSTANCE WINAPI FakeShellExecuteW(HWND, LPCWSTR, LPCWSTR, LPCWSTR parameters, LPCWSTR, INT)
{
    // The prefix tells a start through the wide call from one through the ANSI call. AfterActions
    // searches for the path inside the text, so it accepts either.
    explorerStarts.push_back("(W) " + Utf8Of(parameters ? parameters : L""));
    return (HINSTANCE)42;
}
// These two stand in for Sleep and FindWindowEx: waits take no time, and a search for a window
// finds none, whatever is open on the desktop where the tests run.
void WINAPI NoSleep(DWORD) {}
HWND WINAPI NoWindow(HWND, HWND, LPCSTR, LPCSTR) { return nullptr; }

// Runs the job against a real main window, but with recording libraries and a fake Explorer. A
// test arms the dialog answers, calls Prepare and RunJob, then compares the recorded commands and
// the state left in `app`. The input files hold one letter each, so no p.* file is a real archive;
// the recorder's testResult decides whether one passes as such.
class Job : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // Reading the count also resets it, as the changing counts expected from row to row in
        // SingleArchiveCommandLines show. The result is dropped here so that dialogs of an earlier
        // test are not counted in this one.
        DialogsAnswered();
        RemoveTree("C:\\in");
        RemoveTree("C:\\out");
        MakeFile("C:\\in\\f.txt", "f");
        MakeFolder("C:\\in\\dir");
        MakeFile("C:\\in\\dir\\g.txt", "g");
        for (const char* name : { "p.lzh", "p.zip", "p.7z", "p.exe" }) MakeFile(std::string("C:\\in\\") + name, "p");
        MakeFolder("C:\\out");
        // Set after the base SetUp, and set again in AfterActions after the base SetUp is repeated
        // there. Default destinations are built from it: with f.txt as the first entry and LZH as
        // the format the result is C:\out\f.lzh.
        strcpy(app.settings.outputFolder, "C:\\out\\");
        UseRecordingArchivers();
        explorerStarts.clear();
        // The table is filled by position: ANSI start, sleep, post message, window search, wide
        // start. PostMessageA stays the real one. An entry put in another order would either not
        // compile or replace the wrong call.
        explorerCalls = { FakeShellExecute, NoSleep, PostMessageA, NoWindow, FakeShellExecuteW };
    }
    void TearDown() override
    {
        explorerCalls = kRealExplorerCalls;
        MainWindowTest::TearDown();
        RemoveTree("C:\\in");
        RemoveTree("C:\\out");
    }
    // Settings of one job: every option 0 but the ones named.
    void Prepare(const std::vector<std::string>& entries, uint32_t modeFlags, std::vector<int> options = {},
                 const char* destination = "", const char* wildcard = "")
    {
        // Everything a job reads is set anew here, because RunJob can change it: it removes
        // missing entries, switches the mode when an archive is updated and fills in the
        // destination edit. Tests that need autoRun, rightClickLevel or another output folder set
        // them after this call, since the first two are cleared below.
        SetListEntries(entries);
        app.settings.modeFlags = modeFlags;
        RefreshLabels();  // the labels and the action button follow the mode
        for (int i = 0; i < kOptionCount; ++i) app.settings.options[i] = 0;
        for (int i : options) app.settings.options[i] = 1;
        SetWindowTextA(app.destEdit, destination);
        SetWindowTextA(app.filterEdit, wildcard);
        app.rightClickLevel = 0;
        app.ctrlHeld = 0;
        app.autoRun = 0;
    }
    std::string WindowText(HWND window)
    {
        char text[kPathSize * 2] = "";
        GetWindowTextA(window, text, sizeof text);
        return text;
    }
};

// One file and one folder, because the two are written differently in a command: the file by its
// own path, the folder with \* or the wildcard behind it, unless folders are stored whole. The
// file comes first and so gives a default destination its base name, f.
const std::vector<std::string> kFileAndFolder = { "C:\\in\\f.txt", "C:\\in\\dir" };

struct CommandCase {
    const char* name;
    // The mode is a sum of format and action: 0 is LZH, 1 ZIP and 2 7z; 8 is added for extraction
    // and 16 for a self-extracting archive. So 17 is a self-extracting ZIP, and 10 extracts with
    // the 7z setting.
    uint32_t modeFlags;
    std::vector<int> options;
    const char* destination;
    const char* wildcard;
    int autoRun;
    const char* library;
    const char* command;
};

TEST_F(Job, CompressionCommandLines)
{
    // StoreFolderInfo changes the form of the entries, not just a switch. For LZH each path is
    // split into its parent folder and its name, as in "C:\in\" "dir"; for ZIP and 7z the folder
    // is passed whole, without \*. In both forms the wildcard is left out. The cases share
    // destination names, which works because the recorder is not asked to create the output, so
    // none of them meets an existing file.
    static const CommandCase cases[] = {
        { "compress, LZH, no options", 0, {}, "C:\\out\\a.lzh", "", 0, kLzhLibrary,
          "u -+ -a1 \"C:\\out\\a.lzh\" \"C:\\in\\f.txt\" \"C:\\in\\dir\\*\"" },
        { "compress, LZH, SearchSubfolders, HighCompression", 0, { SearchSubfolders, HighCompression },
          "C:\\out\\a.lzh", "", 0, kLzhLibrary,
          "u -+ -a1 -r1 -jm3 \"C:\\out\\a.lzh\" \"C:\\in\\f.txt\" \"C:\\in\\dir\\*\"" },
        { "compress, LZH, StoreFolderInfo", 0, { StoreFolderInfo }, "C:\\out\\a.lzh", "", 0, kLzhLibrary,
          "u -+ -d1 \"C:\\out\\a.lzh\" \"C:\\in\\\" \"f.txt\" \"C:\\in\\\" \"dir\"" },
        { "self-extracting, LZH, SearchSubfolders", 16, { SearchSubfolders }, "C:\\out\\a.exe", "", 0, kLzhLibrary,
          "u -+ -a1 -r1 -gw2 \"C:\\out\\a.exe\" \"C:\\in\\f.txt\" \"C:\\in\\dir\\*\"" },
        { "compress, ZIP, SearchSubfolders", 1, { SearchSubfolders }, "C:\\out\\a.zip", "", 0, kSevenLibrary,
          "u -tzip -r0 \"C:\\out\\a.zip\" \"C:\\in\\f.txt\" \"C:\\in\\dir\\*\"" },
        { "compress, 7z, StoreFolderInfo, HighCompression", 2, { StoreFolderInfo, HighCompression },
          "C:\\out\\a.7z", "", 0, kSevenLibrary,
          "u -t7z -r -mx=7 \"C:\\out\\a.7z\" \"C:\\in\\f.txt\" \"C:\\in\\dir\"" },
        { "self-extracting, ZIP, HighCompression", 17, { HighCompression }, "C:\\out\\a.exe", "", 0, kSevenLibrary,
          "u -sfx -mx=7 \"C:\\out\\a.exe\" \"C:\\in\\f.txt\" \"C:\\in\\dir\\*\"" },
        { "self-extracting, 7z, HighCompression", 18, { HighCompression }, "C:\\out\\a.exe", "", 0, kSevenLibrary,
          "u -sfx -mx=7 \"C:\\out\\a.exe\" \"C:\\in\\f.txt\" \"C:\\in\\dir\\*\"" },
        // The wildcard goes after every folder entry, unless folders are stored whole.
        { "wildcard *.txt, LZH", 0, {}, "C:\\out\\a.lzh", "*.txt", 0, kLzhLibrary,
          "u -+ -a1 \"C:\\out\\a.lzh\" \"C:\\in\\f.txt\" \"C:\\in\\dir\\*.txt\"" },
        { "wildcard *.txt, ZIP, StoreFolderInfo", 1, { StoreFolderInfo }, "C:\\out\\a.zip", "*.txt", 0, kSevenLibrary,
          "u -tzip -r \"C:\\out\\a.zip\" \"C:\\in\\f.txt\" \"C:\\in\\dir\"" },
        { "wildcard *.txt, LZH, StoreFolderInfo", 0, { StoreFolderInfo }, "C:\\out\\a.lzh", "*.txt", 0, kLzhLibrary,
          "u -+ -d1 \"C:\\out\\a.lzh\" \"C:\\in\\\" \"f.txt\" \"C:\\in\\\" \"dir\"" },
        { "a start from the command line uses *", 0, {}, "C:\\out\\a.lzh", "*.txt", 1, kLzhLibrary,
          "u -+ -a1 \"C:\\out\\a.lzh\" \"C:\\in\\f.txt\" \"C:\\in\\dir\\*\"" },
        { "a double quote never reaches the command", 0, {}, "C:\\out\\a.lzh", "*\" -x", 0, kLzhLibrary,
          "u -+ -a1 \"C:\\out\\a.lzh\" \"C:\\in\\f.txt\" \"C:\\in\\dir\\* -x\"" },
        { "the destination's extension follows the format", 1, {}, "C:\\out\\a.lzh", "", 0, kSevenLibrary,
          "u -tzip \"C:\\out\\a.zip\" \"C:\\in\\f.txt\" \"C:\\in\\dir\\*\"" },
        { "empty destination: the default one", 2, {}, "", "", 0, kSevenLibrary,
          "u -t7z \"C:\\out\\f.7z\" \"C:\\in\\f.txt\" \"C:\\in\\dir\\*\"" },
    };
    for (const CommandCase& c : cases) {
        UseRecordingArchivers();
        Prepare(kFileAndFolder, c.modeFlags, c.options, c.destination, c.wildcard);
        app.autoRun = c.autoRun;
        // The 1 means that the job got as far as sending its command, not that the library
        // succeeded: the output test further down expects 1 for library results 4 and 6 as well.
        EXPECT_EQ(1, RunJob()) << c.name;
        std::vector<std::string> commands = RecordedCommands();
        // Stops the test when nothing was recorded, because commands[0] below would then read past
        // the end of an empty vector.
        ASSERT_EQ(1u, commands.size()) << c.name;
        EXPECT_EQ(std::string(c.library) + "\t" + c.command, commands[0]) << c.name;
        EXPECT_EQ(c.modeFlags, app.settings.modeFlags) << c.name;
        EXPECT_EQ(0, DialogsAnswered()) << c.name;
    }
}

struct SingleCase {
    const char* name;
    const char* entry;
    uint32_t modeFlags;
    // What the recording library returns for its test command. With 0 the entry passes as an
    // archive, and the job converts it or refuses; with 1 it does not, and the job compresses it
    // like an ordinary file.
    int testResult;
    bool refused;                    // message 41
    // The full sequence of commands, the test included. A refused case therefore still has one
    // line, the test, and no line after it.
    std::vector<std::string> commands;
};

// In the extraction rows no test command is sent. When one archive is compressed or made
// self-extracting, the library of the chosen format tests it first, and the result with the mode
// picks the way on. For p.lzh with mode 16 the test passes, so the job converts with the s
// command, the default destination C:\out\p.exe split into its folder and -gr"p.exe". With mode 0
// the same archive is already in the wanted form, and message 41 comes.
TEST_F(Job, SingleArchiveCommandLines)
{
    MakeFolder("C:\\out\\p");
    static const SingleCase cases[] = {
        { "extract with LZH", "C:\\in\\p.lzh", 8, 0, false,
          { "UNLHA32.DLL\tx -+ -a2 -jf0 \"C:\\in\\p.lzh\" \"C:\\out\\p\\\" *" } },
        { "extract with 7z", "C:\\in\\p.7z", 10, 0, false,
          { "7-zip32.dll\tx \"C:\\in\\p.7z\" -o\"C:\\out\\p\\\" *" } },
        { "LZH to self-extracting", "C:\\in\\p.lzh", 16, 0, false,
          { "UNLHA32.DLL\tt -n -gm \"C:\\in\\p.lzh\"",
            "UNLHA32.DLL\ts -gw1 -a1 \"C:\\in\\p.lzh\" \"C:\\out\\\" -gr\"p.exe\"" } },
        { "self-extracting to LZH", "C:\\in\\p.exe", 0, 0, false,
          { "UNLHA32.DLL\tt -n -gm \"C:\\in\\p.exe\"", "UNLHA32.DLL\tj \"C:\\out\\p.lzh\" \"C:\\in\\p.exe\"" } },
        { "p.7z compressed into 7z: nothing to do", "C:\\in\\p.7z", 2, 0, true,
          { "7-zip32.dll\tt -hide \"C:\\in\\p.7z\"" } },
        { "p.zip compressed into ZIP: nothing to do", "C:\\in\\p.zip", 1, 0, true,
          { "7-zip32.dll\tt -hide \"C:\\in\\p.zip\"" } },
        { "p.zip with LZH: the test fails, so it is compressed", "C:\\in\\p.zip", 0, 1, false,
          { "UNLHA32.DLL\tt -n -gm \"C:\\in\\p.zip\"", "UNLHA32.DLL\tu -+ -a1 \"C:\\out\\p.lzh\" \"C:\\in\\p.zip\"" } },
        { "p.lzh compressed into LZH: nothing to do", "C:\\in\\p.lzh", 0, 0, true,
          { "UNLHA32.DLL\tt -n -gm \"C:\\in\\p.lzh\"" } },
        { "p.exe made self-extracting again: nothing to do", "C:\\in\\p.exe", 16, 0, true,
          { "UNLHA32.DLL\tt -n -gm \"C:\\in\\p.exe\"" } },
        { "p.lzh into a ZIP self-extracting archive: nothing to do", "C:\\in\\p.lzh", 17, 0, true,
          { "7-zip32.dll\tt -hide \"C:\\in\\p.lzh\"" } },
        { "a plain file is compressed without a test", "C:\\in\\f.txt", 0, 0, false,
          { "UNLHA32.DLL\tu -+ -a1 \"C:\\out\\f.lzh\" \"C:\\in\\f.txt\"" } },
    };
    for (const SingleCase& c : cases) {
        UseRecordingArchivers();
        RecorderBehaviour behaviour;
        behaviour.testResult = c.testResult;
        SetRecorderBehaviour(behaviour);
        Prepare({ c.entry }, c.modeFlags);
        DialogSeen seen;
        // The answer has to be armed before RunJob, which does not return while its dialog is
        // open. Armed answers are used in the order they were given, which matters in the tests
        // that arm two.
        if (c.refused) AnswerNextDialog(IDC_ANSWER0, &seen);
        EXPECT_EQ(c.refused ? 0 : 1, RunJob()) << c.name;
        EXPECT_EQ(c.commands, RecordedCommands()) << c.name;
        EXPECT_EQ(c.refused, seen.shown) << c.name;
        if (c.refused) {
            EXPECT_EQ("\r\n選択されている組み合わせは作業\r\n出来ないかする意味がありません。", seen.message)
                << Utf8(seen.message);
            // A refusal leaves no choice, so just the first button is visible; that is why
            // IDC_ANSWER0 closes it.
            EXPECT_FALSE(seen.buttonVisible[1]);
            EXPECT_FALSE(seen.buttonVisible[2]);
        }
        EXPECT_EQ(c.refused ? 1 : 0, DialogsAnswered()) << c.name;
    }
}

// The folder path has 126 characters and the file path 251, which is below the 259 a path may
// have. With 30 of each, both commands come to about 11690 characters. The same two paths are
// repeated on purpose: a repeated entry is passed on each time.
TEST_F(Job, ManyEntriesFitTheCommandBlock)
{
    // Long names and many of them: the block is sized from the entries.
    std::string folder = "C:\\in\\" + std::string(120, 'd');
    std::string file = folder + "\\" + std::string(120, 'e') + ".txt";
    MakeFile(file);
    std::vector<std::string> entries;
    std::string expected = "u -+ -d1 \"C:\\out\\a.lzh\"";
    // Even indexes are the folder and odd ones the file. In the split form a file entry adds 257
    // characters and a folder entry 132, so 30 pairs add 11670 to the 23 characters before them.
    for (int i = 0; i < 60; ++i) {
        entries.push_back(i % 2 ? file : folder);
        expected += i % 2 ? " \"" + folder + "\\\" \"" + std::string(120, 'e') + ".txt\""
                          : " \"C:\\in\\\" \"" + std::string(120, 'd') + "\"";
    }
    Prepare(entries, 0, { StoreFolderInfo }, "C:\\out\\a.lzh");
    EXPECT_EQ(1, RunJob());
    EXPECT_EQ(expected, LastCommand());

    UseRecordingArchivers();
    Prepare(entries, 1, {}, "C:\\out\\a.zip", "*.txt");
    expected = "u -tzip \"C:\\out\\a.zip\"";
    // The + binds tighter than the ?:, so the wildcard goes behind the folder alone and the file
    // path stays as it is. This form is 254 characters for a file and 135 for a folder, with
    // quotes and space.
    for (int i = 0; i < 60; ++i) expected += " \"" + (i % 2 ? file : folder + "\\*.txt") + "\"";
    EXPECT_EQ(1, RunJob());
    EXPECT_EQ(expected, LastCommand());
}

TEST_F(Job, MissingEntriesCancelledStaySelected)
{
    Prepare({ "C:\\", "C:\\in\\f.txt", "C:\\in\\gone.txt" }, 0, {}, "C:\\out\\a.lzh");
    DialogSeen seen;
    AnswerNextDialog(IDC_ANSWER2, &seen);
    EXPECT_EQ(0, RunJob());
    EXPECT_EQ("\r\n選択されている 2 個 のリストは\r\nファイルが無くて作業できません。 どうしますか ？", seen.message)
        << Utf8(seen.message);
    EXPECT_EQ("リストから削除して続ける", seen.buttonText[0]) << Utf8(seen.buttonText[0]);
    EXPECT_FALSE(seen.buttonVisible[1]);
    EXPECT_EQ("全てキャンセル", seen.buttonText[2]) << Utf8(seen.buttonText[2]);
    EXPECT_EQ((std::vector<int>{ 0, 2 }), SelectedIndexes());
    EXPECT_TRUE(RecordedCommands().empty());

    // Esc cancels as well.
    AnswerNextDialog(IDCANCEL);
    EXPECT_EQ(0, RunJob());
    EXPECT_EQ((std::vector<int>{ 0, 2 }), SelectedIndexes());
}

TEST_F(Job, MissingEntriesRemovedAndTheJobGoesOn)
{
    Prepare({ "C:\\", "C:\\in\\f.txt", "C:\\in\\gone.txt" }, 0, {}, "C:\\out\\a.lzh");
    // Index 1 is f.txt, the entry that exists. If the job added the missing ones to this selection
    // instead of replacing it, removing the selected entries would take f.txt out of the list too.
    SendMessageA(app.fileList, LB_SETSEL, TRUE, 1);  // the old selection is cleared first
    AnswerNextDialog(IDC_ANSWER0);
    EXPECT_EQ(1, RunJob());
    EXPECT_EQ((std::vector<std::string>{ "C:\\in\\f.txt" }), ListEntries());
    EXPECT_EQ("u -+ -a1 \"C:\\out\\a.lzh\" \"C:\\in\\f.txt\"", LastCommand());

    // When every entry is missing the job ends after the removal.
    UseRecordingArchivers();
    Prepare({ "C:\\in\\gone.txt" }, 0, {}, "C:\\out\\a.lzh");
    AnswerNextDialog(IDC_ANSWER0);
    // The removal itself is done, but no entry is left to work on, so the result is 0 although the
    // question was answered with going on.
    EXPECT_EQ(0, RunJob());
    EXPECT_TRUE(ListEntries().empty());
    EXPECT_TRUE(RecordedCommands().empty());
}

TEST_F(Job, EmptyListBusyOrMissingLibraryDoNothing)
{
    Prepare({}, 0);
    // A value left from an earlier job. RunJob clears it even when the list is empty and it
    // returns at once; otherwise closing the program could open a folder for a job that never ran.
    app.openFolderAtExit = 1;
    EXPECT_EQ(0, RunJob());
    EXPECT_EQ(0, app.openFolderAtExit);

    Prepare(kFileAndFolder, 0, {}, "C:\\out\\a.lzh");
    RecorderBehaviour busy;
    busy.busy = 1;
    SetRecorderBehaviour(busy);
    EXPECT_EQ(0, RunJob());
    EXPECT_TRUE(RecordedCommands().empty());

    // A library that cannot be loaded: nothing, and the next job tries again.
    SetRecorderBehaviour(RecorderBehaviour());
    Prepare(kFileAndFolder, 1, {}, "C:\\out\\a.zip");
    // Index 1 is the library for both ZIP and 7z. A text file cannot be loaded as a library, so
    // the module handle has to stay null: that is what lets the next job, after
    // UseRecordingArchivers has put a usable path back, load it.
    strcpy(app.archiverPath[1], "C:\\in\\f.txt");
    EXPECT_EQ(0, RunJob());
    EXPECT_TRUE(app.archiverModule[1] == nullptr);
    UseRecordingArchivers();
    EXPECT_EQ(1, RunJob());
    EXPECT_EQ("u -tzip \"C:\\out\\a.zip\" \"C:\\in\\f.txt\" \"C:\\in\\dir\\*\"", LastCommand());
    EXPECT_EQ(0, DialogsAnswered());
}

TEST_F(Job, ShiftOnlyCompletesTheDestination)
{
    Prepare(kFileAndFolder, 0, {}, "C:\\out\\newdir");
    // PrepareJob does just the first part of RunJob. The typed path has no extension and is taken
    // as a folder, so newdir becomes newdir\f.lzh with the first entry's base name. Creating the
    // folder and loading the library belong to the later part and must not happen here.
    EXPECT_EQ(0, PrepareJob());
    EXPECT_EQ("C:\\out\\newdir\\f.lzh", WindowText(app.destEdit));
    EXPECT_FALSE(Exists("C:\\out\\newdir"));
    EXPECT_TRUE(app.archiverModule[0] == nullptr) << "no library is loaded";
    EXPECT_TRUE(RecordedCommands().empty());
    EXPECT_EQ(0, DialogsAnswered());
}

TEST_F(Job, MissingDestinationFolderIsCreatedAfterTheQuestion)
{
    Prepare(kFileAndFolder, 0, {}, "C:\\out\\newdir");
    DialogSeen seen;
    AnswerNextDialog(IDC_ANSWER0, &seen);
    // The same destination as in the test before, now with the whole job: the question names the
    // folder without the completed file name, and the folder is created before the command is
    // sent.
    EXPECT_EQ(1, RunJob());
    EXPECT_EQ("C:\\out\\newdir \r\n\r\nは存在しません。\r\n新規作成しますか ？", seen.message) << Utf8(seen.message);
    EXPECT_TRUE(Exists("C:\\out\\newdir"));
    EXPECT_EQ("u -+ -a1 \"C:\\out\\newdir\\f.lzh\" \"C:\\in\\f.txt\" \"C:\\in\\dir\\*\"", LastCommand());

    // Declined: nothing runs.
    UseRecordingArchivers();
    Prepare(kFileAndFolder, 0, {}, "C:\\out\\other\\a.lzh");
    AnswerNextDialog(IDC_ANSWER2);
    EXPECT_EQ(0, RunJob());
    EXPECT_TRUE(RecordedCommands().empty());
    // A drive that is not there: message 17, nothing runs.
    Prepare(kFileAndFolder, 0, {}, "Q:\\a.lzh");
    // This needs a machine without a drive Q:. On one that has it, the job would go on instead of
    // showing the message.
    AnswerNextDialog(IDC_ANSWER0, &seen);
    EXPECT_EQ(0, RunJob());
    EXPECT_EQ("\r\nドライブ Q:\\ は準備できていないか有りません。", seen.message) << Utf8(seen.message);
    EXPECT_TRUE(RecordedCommands().empty());
}

struct ExistingCase {
    const char* name;
    int button;            // answer to question 22; 0: no question expected
    int rightClickLevel;
    int expected;
    // The mode after the job. Updating a self-extracting archive turns 16 into 0, so the command
    // goes out without -gw2 and the action button changes with it; in the other rows the mode
    // stays 16.
    uint32_t modeAfter;
    const char* command;   // nullptr: nothing sent
    bool keptOld;          // the old file is still there, unchanged
};

TEST_F(Job, ExistingDestination)
{
    static const ExistingCase cases[] = {
        { "update: an ordinary compression of that file", IDC_ANSWER0, 0, 1, 0,
          "u -+ -a1 \"C:\\out\\a.exe\" \"C:\\in\\f.txt\" \"C:\\in\\dir\\*\"", true },
        { "overwrite: deleted first", IDC_ANSWER1, 0, 1, 16,
          "u -+ -a1 -gw2 \"C:\\out\\a.exe\" \"C:\\in\\f.txt\" \"C:\\in\\dir\\*\"", false },
        { "cancel everything", IDC_ANSWER2, 0, 0, 16, nullptr, true },
        { "Esc", IDCANCEL, 0, 0, 16, nullptr, true },
        { "right button: replaced without a question", 0, 1, 1, 16,
          "u -+ -a1 -gw2 \"C:\\out\\a.exe\" \"C:\\in\\f.txt\" \"C:\\in\\dir\\*\"", false },
    };
    for (const ExistingCase& c : cases) {
        UseRecordingArchivers();
        // Made anew for each row, since the overwriting rows delete it. The recorder does not
        // create an output here, so a missing file afterwards proves that the job itself deleted
        // the old one.
        MakeFile("C:\\out\\a.exe", "old");
        Prepare(kFileAndFolder, 16, {}, "C:\\out\\a.exe");
        app.rightClickLevel = c.rightClickLevel;
        DialogSeen seen;
        if (c.button) AnswerNextDialog(c.button, &seen);
        // With ShowWorkMessages off, a right-button start shows the library's output. That dialog
        // has to be answered too, or RunJob would not return.
        if (c.rightClickLevel) AnswerNextDialog(IDC_RESULT_OK);  // the output is shown at level 1
        EXPECT_EQ(c.expected, RunJob()) << c.name;
        EXPECT_EQ(c.modeAfter, app.settings.modeFlags) << c.name;
        // Dividing by 8 drops the format and leaves the action: 0 gives index 0 and 16 gives index
        // 2. The button text has to follow a mode that the job switched by itself.
        EXPECT_EQ(kActionTexts[c.modeAfter / 8], WindowText(app.actionButton)) << c.name;
        EXPECT_EQ(c.command ? c.command : "", LastCommand()) << c.name;
        EXPECT_EQ(c.keptOld, ReadWholeFile("C:\\out\\a.exe") == "old") << c.name;
        EXPECT_EQ(c.keptOld, Exists("C:\\out\\a.exe")) << c.name;
        EXPECT_EQ(c.button != 0, seen.shown) << c.name;
        if (c.button) {
            EXPECT_EQ("C:\\out\\a.exe は\r\n 既に存在します。\r\n どうしますか ？", seen.message) << Utf8(seen.message);
            EXPECT_EQ("ファイル内容を更新する。", seen.buttonText[0]) << Utf8(seen.buttonText[0]);
            EXPECT_EQ("ファイルを上書きする。", seen.buttonText[1]) << Utf8(seen.buttonText[1]);
            EXPECT_EQ("全てキャンセル", seen.buttonText[2]) << Utf8(seen.buttonText[2]);
        }
        EXPECT_EQ(0, ForgetDialogAnswers()) << c.name;
        DialogsAnswered();
    }
}

// Every check that can stop the job comes before the old archive is
// deleted: a refusal after "ファイルを上書きする。" (or the right button) leaves it.
TEST_F(Job, RefusalAfterTheOverwriteAnswerKeepsTheOldArchive)
{
    struct Row {
        const char* name;
        int rightClickLevel;
    };
    const Row rows[] = { { "overwrite answered", 0 }, { "right button, no question", 1 } };
    for (const Row& r : rows) {
        UseRecordingArchivers();
        MakeFile("C:\\out\\p.lzh", "old");
        // One LZH archive compressed into LZH: the test succeeds, message 41 refuses.
        Prepare({ "C:\\in\\p.lzh" }, 0, {}, "C:\\out\\p.lzh");
        app.rightClickLevel = r.rightClickLevel;
        // The order counts: question 22 takes the first answer and the refusal the second. With
        // the right button there is no question, so the refusal has to find its own answer first
        // in line.
        if (!r.rightClickLevel) AnswerNextDialog(IDC_ANSWER1);
        DialogSeen refusal;
        AnswerNextDialog(IDC_ANSWER0, &refusal);
        EXPECT_EQ(0, RunJob()) << r.name;
        EXPECT_NE(std::string::npos, refusal.message.find("組み合わせ")) << r.name << ": " << Utf8(refusal.message);
        EXPECT_EQ("old", ReadWholeFile("C:\\out\\p.lzh")) << r.name;
        EXPECT_EQ((std::vector<std::string>{ "UNLHA32.DLL\tt -n -gm \"C:\\in\\p.lzh\"" }), RecordedCommands()) << r.name;
        EXPECT_EQ(0, ForgetDialogAnswers()) << r.name;
    }

    // The entries turn into folders while the question is open, so that the
    // command outgrows the block counted before: the job stops, and the old
    // archive stays.
    const std::string destination = "C:\\out\\" + std::string(190, 'a') + ".lzh";
    MakeFile(destination, "old");
    std::vector<std::string> entries;
    for (int i = 0; i < 16; ++i) {
        entries.push_back("C:\\in\\e" + std::to_string(10 + i));
        MakeFile(entries.back(), "e");
    }
    UseRecordingArchivers();
    Prepare(entries, 0, {}, destination.c_str(), "*.txt");
    DialogsAnswered();
    // Static because a lambda passed as a plain function pointer cannot capture a local variable.
    static std::vector<std::string> turned;
    turned = entries;
    OnNextDialog([](HWND dialog, void*) {
        for (const std::string& e : turned) {
            // The file has to go first, as a folder cannot be created under a name that a file
            // still has.
            DeleteFileA(e.c_str());
            CreateDirectoryA(e.c_str(), nullptr);
        }
        // Posted, not sent, so that this callback returns before the click closes the dialog.
        PostMessageA(GetDlgItem(dialog, IDC_ANSWER1), BM_CLICK, 0, 0);
    }, nullptr);
    EXPECT_EQ(0, RunJob());
    EXPECT_TRUE(RecordedCommands().empty()) << LastCommand();
    EXPECT_EQ("old", ReadWholeFile(destination));
    EXPECT_EQ(1, DialogsAnswered()) << "question 22 alone";
}

struct OutputCase {
    int rightClickLevel;
    int showWorkMessages;
    int result;            // the library's result of the main command
    bool shown;
};

// A job that succeeded shows the output when ShowWorkMessages and the right
// button differ; a job that the library failed shows it always.
TEST_F(Job, OutputIsShownWhenTheOptionAndTheRightButtonDifferOrTheJobFailed)
{
    static const OutputCase cases[] = {
        { 0, 0, 0, false }, { 0, 1, 0, true }, { 1, 0, 0, true }, { 1, 1, 0, false },
        { 0, 0, 4, true }, { 0, 1, 4, true }, { 1, 0, 6, true }, { 1, 1, 6, true },
    };
    // The last column follows from the other three: shown when exactly one of option and right
    // button is on, or when the result is not 0. Level 1 with option 1 cancels out and hides the
    // output, but the same pair with result 6 shows it.
    for (const OutputCase& c : cases) {
        UseRecordingArchivers();
        RecorderBehaviour behaviour;
        // Traced: CR, LF and the byte 1 at the start are dropped, the space after them is kept,
        // and the single LF in the middle becomes CR LF. The space also ends the \x01 escape,
        // which would otherwise take in the d of "done" as a hex digit.
        behaviour.output = "\r\n\x01 done\nsecond line";
        behaviour.result = c.result;
        SetRecorderBehaviour(behaviour);
        Prepare(kFileAndFolder, 0, {}, "C:\\out\\a.lzh");
        app.settings.options[ShowWorkMessages] = c.showWorkMessages;
        app.rightClickLevel = c.rightClickLevel;
        DialogSeen seen;
        if (c.shown) AnswerNextDialog(IDC_RESULT_OK, &seen);
        EXPECT_EQ(1, RunJob());
        EXPECT_EQ(c.shown, seen.shown) << "level " << c.rightClickLevel << " option " << c.showWorkMessages
                                       << " result " << c.result;
        if (c.shown) {
            EXPECT_EQ(" done\r\nsecond line", seen.message) << "leading control bytes are skipped";
        }
        EXPECT_EQ(0, ForgetDialogAnswers());
    }
}

struct CopyCase {
    const char* name;
    std::string output;
    std::string shown;
    // The copied text is not the shown one: it keeps the leading line breaks that the dialog
    // skips, and keeps them unexpanded. "\nresult\nok" is therefore copied as "\nresult\r\nok",
    // with just the second break made longer.
    std::string copied;
};

TEST_F(Job, OutputCopiedWholeWithItsExpandedLineBreaks)
{
    // The last row is the greatest growth for its length: one letter stops the skipping at the
    // start, so all 2022 line feeds after it double, and 2023 bytes become 1 + 4044 = 4045. In the
    // row before it every byte is a leading line feed, so nothing grows.
    static const CopyCase cases[] = {
        { "line feeds become CR LF", "\nresult\nok", "result\r\nok", "\nresult\r\nok" },
        { "only line breaks: an empty dialog", "\r\n\n\n", "", "\r\n\n\n" },
        { "2023 bytes, all LF", std::string(2023, '\n'), "", std::string(2023, '\n') },
        { "one byte, then 2022 LF", "x" + std::string(2022, '\n'), [] {
              std::string s = "x";
              for (int i = 0; i < 2022; ++i) s += "\r\n";
              return s;
          }(), [] {
              std::string s = "x";
              for (int i = 0; i < 2022; ++i) s += "\r\n";
              return s;
          }() },
    };
    for (const CopyCase& c : cases) {
        UseRecordingArchivers();
        RecorderBehaviour behaviour;
        behaviour.output = c.output;
        SetRecorderBehaviour(behaviour);
        Prepare(kFileAndFolder, 0, { ShowWorkMessages }, "C:\\out\\a.lzh");
        // Emptied first, so that a text left by the case before cannot pass for the result of this
        // one.
        if (OpenClipboard(nullptr)) {
            EmptyClipboard();
            CloseClipboard();
        }
        DialogSeen seen;
        AnswerNextDialog(IDC_RESULT_COPY, &seen);
        EXPECT_EQ(1, RunJob()) << c.name;
        EXPECT_TRUE(seen.shown) << c.name;
        // Sizes are compared on their own, and the texts inside EXPECT_TRUE, so that a failure
        // prints two numbers and not thousands of line breaks.
        EXPECT_EQ(c.shown.size(), seen.message.size()) << c.name;
        EXPECT_TRUE(c.shown == seen.message) << c.name;
        std::string copied = ClipboardText();
        EXPECT_EQ(c.copied.size(), copied.size()) << c.name;
        EXPECT_TRUE(c.copied == copied) << c.name;
        // A write past the end of a heap block need not show in the copied text; checking the heap
        // after each case brings it out near its cause.
        EXPECT_TRUE(HeapValidate(GetProcessHeap(), 0, nullptr)) << c.name;
    }
}

struct AfterCase {
    const char* name;
    int openFolderAfter;
    int exitAfterOneRun;
    bool rightOnResult;      // the result dialog closed with the right button
    bool createOutput;
    bool explorer;           // Explorer started by the job
    int openAtExit;
};

// When the output exists, the folder is opened if exactly one of OpenFolderAfter and the right
// button on the result is on. With ExitAfterOneRun the opening is put off: openFolderAtExit
// becomes 1, and Explorer is not started by the job. Without an output neither happens, but the
// program still closes.
TEST_F(Job, AfterActions)
{
    static const AfterCase cases[] = {
        { "OpenFolderAfter", 1, 0, false, true, true, 0 },
        { "no option", 0, 0, false, true, false, 0 },
        { "result closed with the right button opens the folder", 0, 0, true, true, true, 0 },
        { "right button with OpenFolderAfter: not opened", 1, 0, true, true, false, 0 },
        { "ExitAfterOneRun: opened at program end", 1, 1, false, true, false, 1 },
        { "no output: only a beep, and the program still ends", 1, 1, false, false, false, 0 },
    };
    for (const AfterCase& c : cases) {
        if (!app.mainWindow || !IsWindow(app.mainWindow)) {
            // The previous job closed the program: a fresh main window.
            DestroyMainWindow();
            // The base version is called by name, so just the window is made anew; the input files
            // and the fake Explorer from Job's SetUp stay. The output folder is then set again.
            MainWindowTest::SetUp();
            strcpy(app.settings.outputFolder, "C:\\out\\");
        }
        UseRecordingArchivers();
        // Works on a single file as well. An archive left by the row before would bring up
        // question 22, for which no answer is armed.
        RemoveTree("C:\\out\\a.lzh");
        RecorderBehaviour behaviour;
        behaviour.createOutput = c.createOutput;
        behaviour.output = "ok";
        SetRecorderBehaviour(behaviour);
        Prepare(kFileAndFolder, 0, { InsertAfterRun }, "C:\\out\\a.lzh");
        app.settings.options[OpenFolderAfter] = c.openFolderAfter;
        app.settings.options[ExitAfterOneRun] = c.exitAfterOneRun;
        if (c.rightOnResult) {
            // The result dialog has to appear before it can be closed with the right button, so
            // this row turns the output on.
            app.settings.options[ShowWorkMessages] = 1;
            AnswerNextDialogRight(IDC_RESULT_OK);
        }
        explorerStarts.clear();
        EXPECT_EQ(1, RunJob()) << c.name;
        EXPECT_EQ(c.explorer ? 1u : 0u, explorerStarts.size()) << c.name;
        if (c.explorer && !explorerStarts.empty()) {
            EXPECT_NE(std::string::npos, explorerStarts[0].find("C:\\out\\a.lzh")) << explorerStarts[0];
        }
        EXPECT_EQ(c.openAtExit, app.openFolderAtExit) << c.name;
        EXPECT_EQ(c.exitAfterOneRun != 0, !IsWindow(app.mainWindow)) << c.name;
        if (IsWindow(app.mainWindow)) {
            LRESULT found = SendMessageA(app.destCombo, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)"C:\\out\\a.lzh");
            EXPECT_EQ(c.createOutput, found != CB_ERR) << c.name << ": the destination goes into its history";
            // Cleared so that the destination found in the next row was put there by that row's
            // own job.
            SendMessageA(app.destCombo, CB_RESETCONTENT, 0, 0);
        }
        EXPECT_EQ(0, ForgetDialogAnswers()) << c.name;
    }
}

TEST_F(Job, UnusableDestinationsAreRefused)
{
    static const char kColon[] = "\r\n出力先のパスの : はドライブ名の後だけに使えます。\r\n(出力先を確かめて下さい)";
    struct Row {
        const char* name;
        std::string destination;
        std::string outputFolder;
        uint32_t modeFlags;
        const char* message;
    };
    // The limit is 259 bytes, and three rows pass it only after the path is completed. The output
    // folder has 258 characters and f.lzh makes 263; the typed folder has 257 and \f.lzh makes
    // 263; the extraction folder has exactly 259, but its closing backslash would be the 260th.
    const Row rows[] = {
        { "joined default too long", "", "C:\\out\\" + std::string(250, 'o') + "\\", 0,
          "\r\n出力先のパスが長すぎて作業できません。\r\n(259 バイトまでです)" },
        { "typed folder too long with the base name", "C:\\out\\" + std::string(250, 't'), "C:\\out\\", 0,
          "\r\n出力先のパスが長すぎて作業できません。\r\n(259 バイトまでです)" },
        { "extraction folder with no room for its backslash", "C:\\out\\" + std::string(252, 'x'), "C:\\out\\", 8,
          "\r\n出力先のパスが長すぎて作業できません。\r\n(259 バイトまでです)" },
        { "a double quote in the destination", "C:\\out\\a\" -x \".lzh", "C:\\out\\", 0,
          "\r\n出力先のパスに \" は使えません。" },
        { "one path pasted into another", "C:\\out\\lzh\\C:\\out\\zip\\", "C:\\out\\", 8, kColon },
        { "a colon inside a name", "C:\\out\\a:b.lzh", "C:\\out\\", 0, kColon },
        { "a colon without a drive letter", "out:stream", "C:\\out\\", 0, kColon },
        { "a colon after a digit", "1:\\out\\a.lzh", "C:\\out\\", 0, kColon },
        { "an output folder with a stray colon", "", "C:\\out\\x:\\", 0, kColon },
    };
    for (const Row& r : rows) {
        UseRecordingArchivers();
        // Bit 8 is the extraction action, which needs an archive as its entry; the other rows take
        // a plain file, so no test command can be recorded before the refusal.
        Prepare({ r.modeFlags & 8 ? "C:\\in\\p.lzh" : "C:\\in\\f.txt" }, r.modeFlags, {}, r.destination.c_str());
        strcpy(app.settings.outputFolder, r.outputFolder.c_str());
        DialogSeen seen;
        AnswerNextDialog(IDC_ANSWER0, &seen);
        EXPECT_EQ(0, RunJob()) << r.name;
        EXPECT_EQ(r.message, seen.message) << r.name << ": " << Utf8(seen.message);
        EXPECT_TRUE(RecordedCommands().empty()) << r.name;
        // Even after a refusal the stored path must be within the limit: an overlong destination
        // may not be left in the buffer.
        EXPECT_LE(strlen(app.destPath), 259u) << r.name;
        EXPECT_EQ(0, ForgetDialogAnswers()) << r.name;
    }
}

// A list refresh that switches the action by itself drops the default
// destination the program filled in for an earlier job, and only that.
TEST_F(Job, AnEarlierJobsDefaultDestinationDoesNotOutliveASwitchOfTheAction)
{
    struct Row {
        const char* name;
        const char* typed;                    // typed into destEdit after the job, or none
        std::vector<std::string> nextList;    // the list the refresh then sees
        uint32_t modeAfter;
        const char* destAfter;                // what destEdit shows after the refresh
    };
    // Row one: the job on f.txt fills in C:\out\f.lzh, then the list holds just p.lzh, the refresh
    // switches the mode from 0 to 8, and a compression default would be wrong for extracting. Row
    // two switches too, to 9 for p.zip, but the text is no longer the program's own. Row three has
    // no archive in the list, so neither mode nor text changes.
    const Row rows[] = {
        { "the default, then one archive: cleared", nullptr, { "C:\\in\\p.lzh" }, 8, "" },
        { "the default, then a typed folder: kept", "C:\\out\\typed\\", { "C:\\in\\p.zip" }, 9,
          "C:\\out\\typed\\" },
        { "the default, and no switch: kept", nullptr, { "C:\\in\\f.txt", "C:\\in\\dir" }, 0,
          "C:\\out\\f.lzh" },
    };
    for (const Row& r : rows) {
        // The job below creates this file, and a second row that met it would get question 22.
        RemoveTree("C:\\out\\f.lzh");
        Prepare({ "C:\\in\\f.txt" }, 0);
        RecorderBehaviour behaviour;
        behaviour.createOutput = true;
        SetRecorderBehaviour(behaviour);
        EXPECT_EQ(1, RunJob()) << r.name;
        EXPECT_EQ("C:\\out\\f.lzh", WindowText(app.destEdit)) << r.name << ": the job filled in its default";
        if (r.typed) SetWindowTextA(app.destEdit, r.typed);
        SetListEntries(r.nextList);
        RefreshList();
        EXPECT_EQ(r.modeAfter, app.settings.modeFlags) << r.name;
        EXPECT_EQ(r.destAfter, WindowText(app.destEdit)) << r.name;
    }
    // A destination picked in the dialog or typed stays through later switches too.
    Prepare({ "C:\\in\\f.txt" }, 0, {}, "C:\\out\\mine.lzh");
    EXPECT_EQ(1, RunJob());
    SetListEntries({ "C:\\in\\p.7z" });
    RefreshList();
    EXPECT_EQ("C:\\out\\mine.lzh", WindowText(app.destEdit));
}

// The library's progress window runs the main window's messages while the
// command works: a close then waits for the library to return, and comes
// afterwards (closing at once freed the library under its own command).
TEST_F(Job, ACloseWhileTheLibraryRunsComesAfterIt)
{
    RecorderBehaviour behaviour;
    behaviour.createOutput = true;
    behaviour.pump = true;
    SetRecorderBehaviour(behaviour);
    Prepare({ "C:\\in\\f.txt" }, 0, {}, "C:\\out\\c.lzh");
    // Posted before the job starts, so it waits in the queue until the recorder, with pump set,
    // runs the messages in the middle of the command.
    PostMessageA(app.mainWindow, WM_CLOSE, 0, 0);
    EXPECT_EQ(1, RunJob());
    EXPECT_TRUE(IsWindow(app.mainWindow)) << "the window closed while the library ran";
    EXPECT_TRUE(Exists("C:\\out\\c.lzh"));
    EXPECT_EQ(0, app.libraryCallActive);
    MSG msg;
    // The close is put off, not carried out before RunJob returns, so the messages have to be run
    // here. The loop gives it up to 50 rounds of 10 ms, about half a second, and ends as soon as
    // the window is gone.
    for (int i = 0; i < 50 && IsWindow(app.mainWindow); ++i) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        Sleep(10);
    }
    EXPECT_FALSE(IsWindow(app.mainWindow)) << "the close asked for during the job was lost";
    behaviour.pump = false;
    SetRecorderBehaviour(behaviour);
}

// A job that went well shows its output without the failure's heading and icon.
TEST_F(Job, ASuccessfulJobsResultHasNoWarning)
{
    RecorderBehaviour behaviour;
    behaviour.createOutput = true;
    behaviour.output = "a.txt";
    SetRecorderBehaviour(behaviour);
    Prepare({ "C:\\in\\f.txt" }, 0, { ShowWorkMessages }, "C:\\out\\ok.lzh");
    DialogSeen seen;
    AnswerNextDialog(IDC_RESULT_OK, &seen);
    EXPECT_EQ(1, RunJob());
    ASSERT_TRUE(seen.shown);
    // Both checks are the counterpart of the FailedJob tests, where the same dialog has a heading
    // and the warning icon. ShowWorkMessages is what brings it up here, as the job did not fail.
    EXPECT_EQ("", seen.heading);
    EXPECT_FALSE(seen.warningIcon);
}

// ---- The real libraries: a job that failed says why --------------------------------

class FailedJob : public Job {
protected:
    void SetUp() override
    {
        // Job's SetUp puts in the recording libraries, so the real paths have to be set after it.
        // A skip in SetUp keeps the test body from running when a library is not there.
        Job::SetUp();
        const std::string bin = TestProgramFolder() + "..\\bin\\";
        if (!Exists(bin + kLzhLibrary) || !Exists(bin + kSevenLibrary))
            GTEST_SKIP() << "the archiver libraries are not built";
        strcpy(app.archiverPath[0], (bin + kLzhLibrary).c_str());
        strcpy(app.archiverPath[1], (bin + kSevenLibrary).c_str());
    }
    // Runs one command of a library as the job runner would, for fixtures.
    int Direct(int library, const std::string& command)
    {
        // Goes around RunJob: no list, no questions and no result dialog, just the library's own
        // return value. A library that could not be loaded gives -1, which fails the callers'
        // check for 0.
        ArchiverCommandProc entry = PrepareArchiver(library);
        char output[2048] = "";
        return entry ? entry(app.mainWindow, command.c_str(), output, sizeof output) : -1;
    }
};

// Extraction that stops at an entry whose data is damaged: the first file is
// out, so the destination exists, and the job said nothing before.
TEST_F(FailedJob, DamagedArchiveShowsTheLibrarysOutput)
{
    std::string big;
    uint32_t seed = 12345;
    for (int i = 0; i < 30000; ++i) {
        // The multiplication wraps at 32 bits, which is defined for unsigned values, and the fixed
        // seed gives the same bytes in each run. Such data hardly compresses, so big.txt fills
        // nearly the whole archive.
        seed = seed * 1103515245u + 12345u;
        big += (char)(seed >> 16);
    }
    MakeFile("C:\\in\\b.txt", "bee");
    MakeFile("C:\\in\\big.txt", big);
    ASSERT_EQ(0, Direct(0, "u -+ -a1 \"C:\\in\\d.lzh\" \"C:\\in\\b.txt\" \"C:\\in\\big.txt\""));
    std::string archive = ReadWholeFile("C:\\in\\d.lzh");
    // Also guards the next step: with fewer than 1000 bytes the subtraction would wrap round and
    // replace would throw.
    ASSERT_GT(archive.size(), 2000u);
    // Eight bytes replace eight, so the length and the position of everything else stay the same.
    // A thousand bytes before the end lies inside the data of big.txt, the second entry, so b.txt
    // can still be extracted first.
    archive.replace(archive.size() - 1000, 8, "DAMAGED!");
    MakeFile("C:\\in\\d.lzh", archive);
    MakeFolder("C:\\out\\d");

    Prepare({ "C:\\in\\d.lzh" }, 8);
    DialogSeen seen;
    AnswerNextDialog(IDC_RESULT_OK, &seen);
    EXPECT_EQ(1, RunJob());
    EXPECT_TRUE(seen.shown) << "the result dialog was not shown";
    EXPECT_NE(std::string::npos, seen.message.find("big.txt")) << "the damaged entry is named: " << seen.message;
    EXPECT_EQ("作業に失敗しました", seen.heading) << "a failure looks like one";
    EXPECT_TRUE(seen.warningIcon);
    EXPECT_EQ("bee", ReadWholeFile("C:\\out\\d\\b.txt"));
    EXPECT_FALSE(Exists("C:\\out\\d\\big.txt"));
}

// An archive that another program holds open cannot be updated.
TEST_F(FailedJob, DestinationThatCannotBeWrittenShowsTheLibrarysOutput)
{
    ASSERT_EQ(0, Direct(1, "u -tzip \"C:\\out\\a.zip\" \"C:\\in\\f.txt\""));
    const std::string before = ReadWholeFile("C:\\out\\a.zip");
    // Share mode 0 keeps others from opening the file until the handle is closed. For that reason
    // the contents are read before this call and again only after CloseHandle.
    HANDLE held = CreateFileA("C:\\out\\a.zip", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);

    Prepare({ "C:\\in\\dir\\g.txt" }, 1, {}, "C:\\out\\a.zip");
    DialogSeen question, seen;
    // Two dialogs come in this order: the archive exists, so the job asks first and is told to
    // update; then the library fails, and its output is shown although ShowWorkMessages is off.
    AnswerNextDialog(IDC_ANSWER0, &question);  // update the contents
    AnswerNextDialog(IDC_RESULT_OK, &seen);
    EXPECT_EQ(1, RunJob());
    CloseHandle(held);
    EXPECT_TRUE(question.shown);
    EXPECT_TRUE(seen.shown) << "the result dialog was not shown";
    EXPECT_NE(std::string::npos, seen.message.find("a.zip")) << "the archive is named: " << seen.message;
    EXPECT_EQ("作業に失敗しました", seen.heading);
    EXPECT_TRUE(seen.warningIcon);
    EXPECT_TRUE(before == ReadWholeFile("C:\\out\\a.zip")) << "the archive changed";
}

}  // namespace
