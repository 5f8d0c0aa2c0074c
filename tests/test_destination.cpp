// Destination naming: default destinations, completion of typed destinations
// with and without Ctrl, the drive check and the creation of missing folders.
#include "tests/support/testsupport.h"
#include "job/destination.h"
#include "ui/resource.h"
#include <string.h>

namespace {

// Each test starts with the same small tree: C:\in holds the entries to be packed or extracted,
// C:\out receives the destinations. The tests write the shared `app` state directly and call the
// destination functions without going through the window's controls, so a test has to set each
// field its call depends on.
class Destination : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // Called for its side effect: it returns the count since the last call and so starts a new
        // one. Without it, dialogs answered earlier would spoil the exact counts the tests expect.
        DialogsAnswered();
        // Both trees go before they are built as well as afterwards. A folder left by an
        // interrupted run would satisfy an Exists check, or suppress the question about a missing
        // folder.
        RemoveTree("C:\\in");
        RemoveTree("C:\\out");
        MakeFile("C:\\in\\f.txt");
        MakeFile("C:\\in\\photo.jpg");
        MakeFile("C:\\in\\pack.lzh");
        MakeFolder("C:\\in\\dir");
        // A folder whose name looks like a file with an extension, so that cutting at the last dot
        // without asking what the entry is would show up as "report.lzh".
        MakeFolder("C:\\in\\report.bak");
        MakeFolder("C:\\out");
        strcpy(app.settings.outputFolder, "C:\\out\\");
    }
    void TearDown() override
    {
        MainWindowTest::TearDown();
        RemoveTree("C:\\in");
        RemoveTree("C:\\out");
    }
};

// One row of MakeDefaultDestination: the list entries and mode go in, the whole destination path
// comes out. In the rows, modes 0, 1 and 2 give .lzh, .zip and .7z, 18 (16 + 2) gives .exe, and 8
// extracts, so no extension is added.
struct DefaultCase {
    const char* name;
    std::vector<std::string> entries;
    uint32_t modeFlags;
    const char* expected;
};

TEST_F(Destination, DefaultDestinations)
{
    // The first entry gives the name: gone.doc with f.txt behind it becomes gone.7z. A trailing
    // backslash marks a folder even when it is missing, so "v1.2\" keeps ".2" and becomes
    // v1.2.zip. Entries without a name of their own (none, "C:\", "C:") fall back to QuorTemp. The
    // second CP932 byte of 表 equals a backslash, so a bytewise search for the last separator would
    // split that name.
    static const DefaultCase cases[] = {
        { "empty list, ZIP", {}, 1, "C:\\out\\QuorTemp.zip" },
        { "photo.jpg, 7z self-extracting", { "C:\\in\\photo.jpg" }, 18, "C:\\out\\photo.exe" },
        { "folder report.bak keeps its dot, LZH", { "C:\\in\\report.bak" }, 0, "C:\\out\\report.bak.lzh" },
        { "extract pack.lzh", { "C:\\in\\pack.lzh" }, 8, "C:\\out\\pack" },
        { "missing file keeps no extension", { "C:\\in\\gone.doc", "C:\\in\\f.txt" }, 2, "C:\\out\\gone.7z" },
        { "folder written with a backslash", { "C:\\in\\dir\\" }, 0, "C:\\out\\dir.lzh" },
        { "missing folder with a dot and a backslash", { "C:\\in\\v1.2\\" }, 1, "C:\\out\\v1.2.zip" },
        { "drive root", { "C:\\" }, 0, "C:\\out\\QuorTemp.lzh" },
        { "bare drive", { "C:" }, 8, "C:\\out\\QuorTemp" },
        { "trail byte 0x5C stays in the name", { "C:\\in\\表.txt" }, 0, "C:\\out\\表.lzh" },
    };
    for (const DefaultCase& c : cases) {
        SetListEntries(c.entries);
        app.settings.modeFlags = c.modeFlags;
        // A value no row expects, so a call that returns 1 without writing the path can't pass on
        // the previous row's result.
        strcpy(app.destPath, "stale");
        EXPECT_EQ(1, MakeDefaultDestination()) << c.name;
        EXPECT_STREQ(c.expected, app.destPath) << c.name << ": got " << Utf8(app.destPath);
    }
    EXPECT_EQ(0, DialogsAnswered());
    EXPECT_FALSE(Exists("C:\\out\\pack")) << "the extraction folder is made only for a start from the command line";
}

TEST_F(Destination, AutomaticExtractionCreatesItsFolderSilently)
{
    SetListEntries({ "C:\\in\\pack.lzh" });
    app.settings.modeFlags = 8;
    // The difference from the table's extraction row: with autoRun set, MakeDefaultDestination
    // also creates the folder it names, and asks nothing.
    app.autoRun = 1;
    // This output folder doesn't exist yet either, so two levels, auto and then pack, have to be
    // made.
    strcpy(app.settings.outputFolder, "C:\\out\\auto\\");
    EXPECT_EQ(1, MakeDefaultDestination());
    EXPECT_STREQ("C:\\out\\auto\\pack", app.destPath);
    EXPECT_TRUE(Exists("C:\\out\\auto\\pack"));
    EXPECT_EQ(0, DialogsAnswered());
}

// One row of AdjustDestination. firstEntry supplies the base name wherever the typed text doesn't:
// in a folder-like destination without Ctrl, or in a file-like one with Ctrl.
struct AdjustCase {
    const char* typed;
    int ctrl;
    uint32_t modeFlags;
    const char* firstEntry;
    const char* expected;
};

TEST_F(Destination, TypedDestinationsAreCompleted)
{
    // Ctrl reverses the choice of name. "C:\out\newdir" with f.txt gives newdir\f.lzh, and with
    // Ctrl newdir.lzh. Extraction goes the other way for a folder: dest stays as typed, and Ctrl
    // appends the base name, dest\pack. A drive root has no name to lend, so "D:\" takes f.lzh
    // even with Ctrl, and "D:" gains its backslash. In mode 10 (8 + 2) the extraction bit decides,
    // and no .7z is added.
    static const AdjustCase cases[] = {
        // File-like: the typed name stays, its extension follows the mode.
        { "C:\\out\\old.zip", 0, 0, "C:\\a\\b.txt", "C:\\out\\old.lzh" },
        { "C:\\out\\old.zip", 1, 0, "C:\\a\\b.txt", "C:\\out\\b.lzh" },
        { "C:\\out\\a.lzh", 0, 16, "C:\\in\\f.txt", "C:\\out\\a.exe" },
        { "C:\\out\\a.lzh", 0, 2, "C:\\in\\f.txt", "C:\\out\\a.7z" },
        { "C:\\in\\f.txt", 0, 1, "C:\\in\\dir", "C:\\in\\f.zip" },
        { "C:\\out\\x.zip", 0, 8, "C:\\in\\pack.lzh", "C:\\out\\x" },
        { "C:\\out\\x.zip", 1, 8, "C:\\in\\pack.lzh", "C:\\out\\pack" },
        { "b.7z", 1, 1, "C:\\in\\pack.lzh", "pack.zip" },
        // Folder-like: the archive goes into the folder; with Ctrl the text is its name.
        { "C:\\out\\newdir", 0, 0, "C:\\in\\f.txt", "C:\\out\\newdir\\f.lzh" },
        { "C:\\out\\newdir", 1, 0, "C:\\in\\f.txt", "C:\\out\\newdir.lzh" },
        { "C:\\out\\newdir\\", 1, 1, "C:\\in\\f.txt", "C:\\out\\newdir.zip" },
        { "C:\\out", 0, 0, "C:\\in\\dir", "C:\\out\\dir.lzh" },
        { "C:\\out\\", 0, 18, "C:\\in\\photo.jpg", "C:\\out\\photo.exe" },
        { "D:\\", 1, 0, "C:\\in\\f.txt", "D:\\f.lzh" },
        { "D:", 0, 1, "C:\\in\\f.txt", "D:\\f.zip" },
        { "C:\\out\\dest", 0, 8, "C:\\in\\pack.lzh", "C:\\out\\dest" },
        { "C:\\out\\dest", 1, 8, "C:\\in\\pack.lzh", "C:\\out\\dest\\pack" },
        { "C:\\out\\", 1, 10, "C:\\in\\pack.lzh", "C:\\out\\pack" },
    };
    for (const AdjustCase& c : cases) {
        SetListEntries({ c.firstEntry });
        app.settings.modeFlags = c.modeFlags;
        app.ctrlHeld = c.ctrl;
        // The completion rewrites destPath in place, so the typed text is copied in afresh for
        // each row.
        strcpy(app.destPath, c.typed);
        EXPECT_EQ(1, AdjustDestination()) << c.typed << " ctrl " << c.ctrl << " mode " << c.modeFlags;
        EXPECT_STREQ(c.expected, app.destPath) << c.typed << " ctrl " << c.ctrl << " mode " << c.modeFlags;
        // A real destination (one with a name CP932 lacks) is completed by the same rules.
        SetWide(app.destReal, c.typed);
        EXPECT_EQ(1, AdjustRealDestination()) << c.typed << " ctrl " << c.ctrl << " mode " << c.modeFlags;
        // The real text is brought back to CP932 for the comparison, which loses nothing here
        // because the rows were CP932 to begin with.
        EXPECT_EQ(std::string(c.expected), Cp932Of(app.destReal)) << "real: " << c.typed << " ctrl " << c.ctrl;
    }
    // Completion works without questions, even for newdir, which nobody has created; asking about
    // folders is left to CreateDestinationFolders.
    EXPECT_EQ(0, DialogsAnswered());
}

// Destinations with names CP932 lacks: the real text is completed as the
// CP932 one would be, and its folders are made by their real names.
TEST_F(Destination, RealDestinationsAreCompletedAndMade)
{
    struct Row {
        const char* name;
        const wchar_t* typed;
        int ctrl;
        uint32_t modeFlags;
        const wchar_t* expected;
    };
    // The base name is "f" in each row, from f.txt. The emoji takes two UTF-16 units, so its rows
    // also check that a surrogate pair comes through whole.
    const Row rows[] = {
        { "file name keeps its name", L"C:\\out\\Café.zip", 0, 0, L"C:\\out\\Café.lzh" },
        { "file name with Ctrl takes the base name", L"C:\\out\\Café.zip", 1, 1, L"C:\\out\\f.zip" },
        { "extension CP932 lacks is cut", L"C:\\out\\x.한", 0, 2, L"C:\\out\\x.7z" },
        { "folder gets the base name", L"C:\\out\\한글", 0, 1, L"C:\\out\\한글\\f.zip" },
        { "folder with Ctrl is the archive's name", L"C:\\out\\한글\\", 1, 18, L"C:\\out\\한글.exe" },
        { "extraction folder", L"C:\\out\\😀", 0, 8, L"C:\\out\\😀" },
        { "extraction folder with Ctrl", L"C:\\out\\😀", 1, 8, L"C:\\out\\😀\\f" },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SetListEntries({ "C:\\in\\f.txt" });
        app.settings.modeFlags = r.modeFlags;
        app.ctrlHeld = r.ctrl;
        wcscpy(app.destReal, r.typed);
        EXPECT_EQ(1, AdjustRealDestination());
        // Both sides are turned into UTF-8 so that a mismatch prints readable names.
        EXPECT_EQ(Utf8Of(r.expected), Utf8Of(app.destReal));
    }
    const wchar_t* const onDrive = L"C:\\out\\Café";
    // Café was only completed as text and never created, so this passes on the drive alone.
    EXPECT_EQ(1, CheckRealDriveReady(onDrive));
    // The folder question and the folders themselves by their real names.
    wcscpy(app.destReal, L"C:\\out\\Ünï\\한글\\a.zip");
    DialogSeen seen;
    // Answers must be queued before the call: the dialog is modal, and
    // CreateRealDestinationFolders doesn't return until it has been closed.
    AnswerNextDialog(IDC_ANSWER0, &seen);
    EXPECT_EQ(1, CreateRealDestinationFolders(1));
    EXPECT_TRUE(seen.unicode);
    const std::string folder = Utf8Of(L"C:\\out\\Ünï\\한글");
    // The message is searched in its UTF-8 form, since the CP932 one can't hold 한글. The folder is
    // expected without a.zip.
    EXPECT_NE(std::string::npos, seen.messageUtf8.find(folder)) << seen.messageUtf8;
    // Asked through the wide API because Exists takes a narrow path, which can't spell this name.
    const DWORD attributes = GetFileAttributesW(L"C:\\out\\Ünï\\한글");
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY));
    // Has to happen here: the RemoveTree in TearDown goes by CP932 names and could not clear this
    // folder out of C:\out.
    RemoveWideTree(L"C:\\out\\Ünï");
}

TEST_F(Destination, OverlongJoinedDestinationsAreRefused)
{
    // An output folder of 248 bytes: with ".lzh" a base name of 7 bytes gives
    // exactly 259, one of 8 bytes one too many.
    std::string folder = "C:\\out\\" + std::string(240, 'o') + "\\";
    // 7 bytes for "C:\out\", 240 for the name and 1 for the backslash. It is an ASSERT because the
    // byte counts below mean nothing if this sum is off.
    ASSERT_EQ(248u, folder.size());
    strcpy(app.settings.outputFolder, folder.c_str());
    app.settings.modeFlags = 0;

    SetListEntries({ "C:\\in\\seven77.txt" });
    EXPECT_EQ(1, MakeDefaultDestination());
    // 248 + 7 ("seven77") + 4 (".lzh") = 259, the longest result accepted.
    EXPECT_EQ(259u, strlen(app.destPath));

    SetListEntries({ "C:\\in\\eight888.txt" });
    strcpy(app.destPath, "stale");
    EXPECT_EQ(0, MakeDefaultDestination());
    // 248 + 8 + 4 = 260 is refused, and the default destination is emptied rather than left stale
    // or cut short. AdjustDestination below behaves differently and keeps its text.
    EXPECT_STREQ("", app.destPath);

    // A typed folder of 254 bytes joined with "f" and ".lzh" needs 260 bytes.
    std::string typed = "C:\\out\\" + std::string(247, 't');
    SetListEntries({ "C:\\in\\f.txt" });
    strcpy(app.destPath, typed.c_str());
    app.ctrlHeld = 0;
    // 254 + 1 for the backslash + 1 for "f" + 4 for ".lzh" = 260, one too many.
    EXPECT_EQ(0, AdjustDestination());
    EXPECT_EQ(typed, app.destPath) << "a refused completion leaves the typed text";
    // One byte less makes the folder 253 bytes and the result 259, which fits.
    typed.pop_back();
    strcpy(app.destPath, typed.c_str());
    EXPECT_EQ(1, AdjustDestination());
    EXPECT_EQ(typed + "\\f.lzh", app.destPath);
}

struct DriveCase {
    const char* path;
    int expected;
    const char* message;   // nullptr: no message
};

TEST_F(Destination, DriveAndShareRoots)
{
    // Only the root counts: missing folders on C: pass. An empty path is refused without a
    // message. For a share the root is server and share together, as the message shows. The Q: row
    // needs a machine on which that drive letter is unused.
    static const DriveCase cases[] = {
        { "C:\\out\\a.lzh", 1, nullptr },
        { "C:\\nowhere\\deeper\\a.lzh", 1, nullptr },
        { "", 0, nullptr },
        { "Q:\\x\\a.lzh", 0, "\r\nドライブ Q:\\ は準備できていないか有りません。" },
        { "\\\\nosuchhost\\share\\x\\a.lzh", 0, "\r\nドライブ \\\\nosuchhost\\share\\ は準備できていないか有りません。" },
    };
    for (const DriveCase& c : cases) {
        DialogSeen seen;
        // Queued only for rows that show a message; an unused answer would stay in the queue and
        // be taken by a later dialog.
        if (c.message) AnswerNextDialog(IDC_ANSWER0, &seen);
        // A writable copy, so that the comparison after the call can tell whether the check
        // altered the path while isolating its root.
        char path[kPathSize];
        strcpy(path, c.path);
        EXPECT_EQ(c.expected, CheckDriveReady(path)) << c.path;
        EXPECT_STREQ(c.path, path) << "the path is unchanged";
        EXPECT_EQ(c.message != nullptr, seen.shown) << c.path;
        if (!c.message) continue;
        EXPECT_EQ(c.message, seen.message) << Utf8(seen.message);
        EXPECT_EQ("O K", seen.buttonText[0]);
        EXPECT_TRUE(seen.buttonVisible[0]);
        EXPECT_FALSE(seen.buttonVisible[1]);
        EXPECT_FALSE(seen.buttonVisible[2]);
    }
}

TEST_F(Destination, ExistingFolderNeedsNoQuestion)
{
    // Covers both shapes of destination: here the folder needed is the parent of a.lzh, in the
    // next call it is the whole path.
    strcpy(app.destPath, "C:\\out\\a.lzh");
    EXPECT_EQ(1, CreateDestinationFolders(1));
    strcpy(app.destPath, "C:\\out");
    EXPECT_EQ(1, CreateDestinationFolders(1));
    EXPECT_EQ(0, DialogsAnswered());
}

// destination is what stands in destPath, folderAsked the part of it the question must name. made
// and notMade are looked up on disk after the answer.
struct CreateCase {
    const char* name;
    const char* destination;
    int answer;              // button pressed on question 18
    int expected;
    const char* folderAsked;
    std::vector<std::string> made;
    std::vector<std::string> notMade;
};

TEST_F(Destination, MissingFoldersAfterTheQuestion)
{
    // The declined and cancelled rows can share C:\out\no because neither creates it. The first
    // row also checks that a.lzh isn't made as a folder along with its parent.
    static const CreateCase cases[] = {
        { "file-like: the question names the folder", "C:\\out\\new1\\a.lzh", IDC_ANSWER0, 1, "C:\\out\\new1",
          { "C:\\out\\new1" }, { "C:\\out\\new1\\a.lzh" } },
        { "two levels of a folder", "C:\\out\\n2\\n3", IDC_ANSWER0, 1, "C:\\out\\n2\\n3", { "C:\\out\\n2\\n3" }, {} },
        { "declined", "C:\\out\\no\\a.zip", IDC_ANSWER2, 0, "C:\\out\\no", {}, { "C:\\out\\no" } },
        { "cancelled", "C:\\out\\no\\a.zip", IDCANCEL, 0, "C:\\out\\no", {}, { "C:\\out\\no" } },
    };
    for (const CreateCase& c : cases) {
        DialogSeen seen;
        AnswerNextDialog(c.answer, &seen);
        strcpy(app.destPath, c.destination);
        EXPECT_EQ(c.expected, CreateDestinationFolders(1)) << c.name;
        // The destination survives every answer, including a refusal.
        EXPECT_STREQ(c.destination, app.destPath) << c.name;
        EXPECT_EQ(std::string(c.folderAsked) + " \r\n\r\nは存在しません。\r\n新規作成しますか ？", seen.message)
            << c.name << ": " << Utf8(seen.message);
        EXPECT_EQ("新規作成して続ける", seen.buttonText[0]) << Utf8(seen.buttonText[0]);
        EXPECT_FALSE(seen.buttonVisible[1]);
        EXPECT_EQ("新規作成しない(キャンセル)", seen.buttonText[2]) << Utf8(seen.buttonText[2]);
        for (const std::string& m : c.made) EXPECT_TRUE(Exists(m)) << c.name << ": " << m;
        for (const std::string& m : c.notMade) EXPECT_FALSE(Exists(m)) << c.name << ": " << m;
        // Reading the count also resets it, so each row expects exactly 1. A refusal must
        // therefore not bring up a second dialog.
        EXPECT_EQ(1, DialogsAnswered()) << c.name;
    }
}

TEST_F(Destination, SilentCreationForAnAutomaticStart)
{
    strcpy(app.destPath, "C:\\out\\s1\\s2\\s3");
    // With 0 as the argument the missing levels are made without the question that 1 brings up.
    EXPECT_EQ(1, CreateDestinationFolders(0));
    EXPECT_TRUE(Exists("C:\\out\\s1\\s2\\s3"));
    // A file in the way fails without a message.
    MakeFile("C:\\out\\file");
    strcpy(app.destPath, "C:\\out\\file\\sub");
    // The return value is the only sign of failure here: "file" is a file, so no folder can be
    // made beneath it, and still no dialog may appear.
    EXPECT_EQ(0, CreateDestinationFolders(0));
    EXPECT_EQ(0, DialogsAnswered());
}

// Pins the limit on depth. Seven missing levels return 1; eight return 0 with the failure message,
// although all eight exist afterwards. A result of 0 therefore doesn't mean that nothing was
// created.
TEST_F(Destination, SevenMissingLevelsAreMadeEightRunOutOfPasses)
{
    strcpy(app.destPath, "C:\\out\\1\\2\\3\\4\\5\\6\\7");
    AnswerNextDialog(IDC_ANSWER0);
    EXPECT_EQ(1, CreateDestinationFolders(1));
    EXPECT_TRUE(Exists("C:\\out\\1\\2\\3\\4\\5\\6\\7"));
    EXPECT_EQ(1, DialogsAnswered());

    strcpy(app.destPath, "C:\\out\\a\\b\\c\\d\\e\\f\\g\\h");
    DialogSeen asked, failed;
    AnswerNextDialog(IDC_ANSWER0, &asked);
    // Answers are used in the order they were queued: the first goes to the question, this one to
    // the failure message that follows.
    AnswerNextDialog(IDC_ANSWER0, &failed);
    EXPECT_EQ(0, CreateDestinationFolders(1));
    EXPECT_TRUE(Exists("C:\\out\\a\\b\\c\\d\\e\\f\\g\\h")) << "all eight levels are made before the passes run out";
    EXPECT_EQ("C:\\out\\a\\b\\c\\d\\e\\f\\g\\h\r\nは作成出来ませんでした。", failed.message) << Utf8(failed.message);
    EXPECT_EQ("O K", failed.buttonText[0]);
    EXPECT_FALSE(failed.buttonVisible[1]);
    EXPECT_FALSE(failed.buttonVisible[2]);
}

TEST_F(Destination, AFileInTheWayGivesMessage21)
{
    MakeFile("C:\\out\\blocker");
    // The question still comes first, because sub is missing; that a file blocks its parent only
    // shows when the creation is tried.
    strcpy(app.destPath, "C:\\out\\blocker\\sub\\a.lzh");
    DialogSeen asked, failed;
    AnswerNextDialog(IDC_ANSWER0, &asked);
    AnswerNextDialog(IDC_ANSWER0, &failed);
    EXPECT_EQ(0, CreateDestinationFolders(1));
    EXPECT_EQ("C:\\out\\blocker\\sub \r\n\r\nは存在しません。\r\n新規作成しますか ？", asked.message) << Utf8(asked.message);
    EXPECT_EQ("C:\\out\\blocker\\sub\r\nは作成出来ませんでした。", failed.message) << Utf8(failed.message);
    EXPECT_EQ(2, DialogsAnswered());
}

// A folder the system refuses to make: the message adds the reason and what
// to do, for the errors a user can act on; another error adds nothing.
DWORD folderError;
// Stands in for CreateDirectoryA through the createFolderCall pointer, so it needs the same
// signature and calling convention. It makes nothing and leaves folderError as the thread's last
// error, from which the reason in the message is chosen.
BOOL WINAPI FailingCreateFolder(LPCSTR, LPSECURITY_ATTRIBUTES)
{
    SetLastError(folderError);
    return FALSE;
}

TEST_F(Destination, AFolderThatCannotBeMadeSaysWhy)
{
    struct Row {
        const char* name;
        DWORD error;
        const char* reason;
    };
    // The last row is the counterpart to the others: for an error without advice the message must
    // end right after its basic text.
    const Row rows[] = {
        { "write-protected drive", ERROR_WRITE_PROTECT, "\r\n(読み取り専用です。書き込みできる出力先を選んで下さい)" },
        { "access denied", ERROR_ACCESS_DENIED, "\r\n(アクセスが拒否されました。書き込みできる出力先を選んで下さい)" },
        { "disk full", ERROR_DISK_FULL,
          "\r\n(ディスクの空き容量が足りません。空きを作るか、別の出力先を選んで下さい)" },
        { "path too long", ERROR_FILENAME_EXCED_RANGE, "\r\n(パスが長すぎます。短い出力先を選んで下さい)" },
        { "in use", ERROR_SHARING_VIOLATION,
          "\r\n(ほかのプログラムが使用中です。そのプログラムを閉じてから、もう一度実行して下さい)" },
        { "no reason known", ERROR_INVALID_FUNCTION, "" },
    };
    for (const Row& r : rows) {
        folderError = r.error;
        // Since the replacement never makes C:\out\locked, the folder is still missing in the next
        // row and the question comes up again each time.
        createFolderCall = FailingCreateFolder;
        strcpy(app.destPath, "C:\\out\\locked\\a.lzh");
        DialogSeen asked, failed;
        AnswerNextDialog(IDC_ANSWER0, &asked);
        AnswerNextDialog(IDC_ANSWER0, &failed);
        EXPECT_EQ(0, CreateDestinationFolders(1)) << r.name;
        // The pointer is global and outlives the test; left in place, it would make folder
        // creation fail in the tests that run afterwards.
        createFolderCall = CreateDirectoryA;
        EXPECT_EQ(std::string("C:\\out\\locked\r\nは作成出来ませんでした。") + r.reason, failed.message)
            << r.name << ": " << Utf8(failed.message);
        EXPECT_EQ(2, DialogsAnswered()) << r.name;
    }
}

}  // namespace
