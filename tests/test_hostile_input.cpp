// Hostile input to the program: a hand-off record of 64 KiB without a
// terminator (from this process, ending at a page nobody may read, and from
// another process), clipboard texts of 10 MB in one line and of 100,000
// lines, a list text of 100 MB, state files of random bytes and cut short
// at the head and inside an entry, paths of exactly 259 and 260 bytes and names
// with the trail byte 0x5C through the operations that take a path. Each case
// states the refusal or the result it ends in.
#include "tests/support/testsupport.h"
#include "app/startup.h"
#include "lists/filelist.h"
#include "lists/transfer.h"
#include "util/pathtext.h"
#include "workfile/workfile.h"
#include "workfile/workformat.h"
#include "workfile/worklist.h"
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

const char kDir[] = "C:\\qbhostile\\";
const char kStateFile[] = "C:\\qbprog\\Quorbel.QBQ";

// A block of `size` bytes that ends exactly where a page without access
// begins: a read or a write one byte past the block faults at once.
class GuardedBlock {
public:
    explicit GuardedBlock(size_t size) : size_(size)
    {
        size_t pages = (size + 4095) / 4096;
        base_ = (char*)VirtualAlloc(nullptr, (pages + 1) * 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        DWORD old;
        VirtualProtect(base_ + pages * 4096, 4096, PAGE_NOACCESS, &old);
        data_ = base_ + pages * 4096 - size;
    }
    ~GuardedBlock() { VirtualFree(base_, 0, MEM_RELEASE); }
    char* data() { return data_; }
    size_t size() const { return size_; }

private:
    char* base_;
    char* data_;
    size_t size_;
};

// 64 KiB of paths of 16 bytes each ("C:\h\f01234.txt" and a blank), the last
// blank being the block's last byte: no terminator anywhere.
std::string HandOffText(std::vector<std::string>* paths)
{
    std::string text;
    for (int i = 0; text.size() < 65536; ++i) {
        char path[32];
        snprintf(path, sizeof path, "C:\\h\\f%05d.txt", i);
        paths->push_back(path);
        text += path;
        text += ' ';
    }
    return text;
}

bool SetClipboardUnicode(const std::wstring& text)
{
    if (!OpenClipboard(app.mainWindow)) return false;
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(WCHAR));
    memcpy(GlobalLock(block), text.c_str(), (text.size() + 1) * sizeof(WCHAR));
    GlobalUnlock(block);
    bool ok = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
    CloseClipboard();
    return ok;
}

std::wstring Wide(const std::string& ansi)
{
    int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), (int)ansi.size(), nullptr, 0);
    std::wstring w(n, L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), (int)ansi.size(), &w[0], n);
    return w;
}

bool WriteBytes(const std::string& path, const std::string& bytes)
{
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL ok = bytes.empty() || WriteFile(f, bytes.data(), (DWORD)bytes.size(), &written, nullptr);
    CloseHandle(f);
    return ok && written == bytes.size();
}

// A path of exactly `length` bytes under C:\qbhostile\: folders of 50 bytes,
// then a name with the extension .txt that fills it up.
std::string PathOfLength(size_t length)
{
    std::string p = kDir;
    while (length - p.size() > 60) p += std::string(49, 'd') + "\\";
    p += std::string(length - p.size() - 4, 'n') + ".txt";
    return p;
}

class HostileInputTest : public MainWindowTest {
protected:
    // Reads the state file as start-up does, from a list and settings that
    // are reset first; the list's entries after it go to list, and whether
    // the message that refuses a file was shown (naming the file) to refused.
    int ReadStateFile(const SettingsBlock& start, std::vector<std::string>* list, bool* refused)
    {
        app.settings = start;
        SetListEntries({});
        DialogSeen seen;
        AnswerNextDialog(121, &seen);
        int r = TransferWorkFile(nullptr, kWorkReadSettings | kWorkReadLists | kWorkStartUp);
        ForgetDialogAnswers();
        *list = ListEntries();
        *refused = seen.shown && seen.message.find(kStateFile) != std::string::npos;
        return r;
    }
    void SetUp() override
    {
        MainWindowTest::SetUp();
        RemoveTree(kDir);
        MakeFolder(kDir);
        RemoveTree(kStateFile);
        MakeFolder("C:\\qbprog");
        app.activeCombo = -1;
    }
    void TearDown() override
    {
        RemoveTree(kDir);
        RemoveTree(kStateFile);
        MainWindowTest::TearDown();
    }
};

}  // namespace

// The receiver never reads past the declared size: the record ends at a page
// without access. Every complete path of the text becomes an entry, in order.
TEST_F(HostileInputTest, HandOffOf64KiBWithoutTerminatorStaysInsideTheRecord)
{
    std::vector<std::string> paths;
    std::string text = HandOffText(&paths);
    ASSERT_EQ(65536u, text.size());
    GuardedBlock block(text.size());
    memcpy(block.data(), text.data(), text.size());
    COPYDATASTRUCT data = { 0, (DWORD)block.size(), block.data() };
    EXPECT_EQ(1, SendMessageA(app.mainWindow, WM_COPYDATA, 0, (LPARAM)&data));
    EXPECT_EQ(paths, ListEntries());

    // Cut inside a path: the part before the cut is a path of its own.
    SetListEntries({});
    GuardedBlock cut(65536 - 5);
    memcpy(cut.data(), text.data(), cut.size());
    data.cbData = (DWORD)cut.size();
    data.lpData = cut.data();
    EXPECT_EQ(1, SendMessageA(app.mainWindow, WM_COPYDATA, 0, (LPARAM)&data));
    std::vector<std::string> entries = ListEntries();
    ASSERT_EQ(paths.size(), entries.size());
    EXPECT_EQ(paths.back().substr(0, 11), entries.back());
}

// The other side of the hand-off: run as a child of the test below, it sends
// the 64 KiB record to the window named by the environment and ends.
TEST(HostileSender, SendsTheUnterminatedRecord)
{
    char target[32] = "";
    if (!GetEnvironmentVariableA("QB_HOSTILE_TARGET", target, sizeof target)) GTEST_SKIP();
    HWND window = (HWND)(UINT_PTR)strtoull(target, nullptr, 16);
    std::vector<std::string> paths;
    std::string text = HandOffText(&paths);
    GuardedBlock block(text.size());
    memcpy(block.data(), text.data(), text.size());
    COPYDATASTRUCT data = { 0, (DWORD)block.size(), block.data() };
    DWORD_PTR answer = 0;
    ASSERT_TRUE(SendMessageTimeoutA(window, WM_COPYDATA, 0, (LPARAM)&data, SMTO_ABORTIFHUNG, 20000, &answer));
    EXPECT_EQ(1u, answer);
}

// The same record from another process (this test program started again to
// run the sender): the window takes every path and goes on working.
TEST_F(HostileInputTest, HandOffOf64KiBFromAnotherProcess)
{
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    char env[32];
    snprintf(env, sizeof env, "%llx", (unsigned long long)(UINT_PTR)app.mainWindow);
    SetEnvironmentVariableA("QB_HOSTILE_TARGET", env);
    std::string line = std::string("\"") + self + "\" --gtest_filter=HostileSender.*";
    STARTUPINFOA si;
    ZeroMemory(&si, sizeof si);
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    ZeroMemory(&pi, sizeof pi);
    ASSERT_TRUE(CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    SetEnvironmentVariableA("QB_HOSTILE_TARGET", nullptr);
    // The record arrives as a sent message: keep dispatching until the sender ends.
    DWORD start = GetTickCount();
    while (MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, 30000, QS_ALLINPUT) != WAIT_OBJECT_0) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        if (GetTickCount() - start > 60000) break;
    }
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    EXPECT_EQ(0u, code) << "the sender failed";
    std::vector<std::string> paths;
    HandOffText(&paths);
    EXPECT_EQ(paths, ListEntries());
}

// 10 MB in one line: one entry, cut to the 259 bytes an entry holds, never in
// the middle of a double-byte character (here at 258 bytes).
TEST_F(HostileInputTest, ClipboardTextOf10MBWithoutLineBreakBecomesOneCutEntry)
{
    std::string ascii = "C:\\" + std::string(10 * 1000 * 1000 - 3, 'x');
    ASSERT_TRUE(SetClipboardUnicode(Wide(ascii)));
    PasteEntries(nullptr);
    EXPECT_EQ(std::vector<std::string>{ ascii.substr(0, 259) }, ListEntries());

    SetListEntries({});
    std::wstring wide = L"C:\\a" + std::wstring(5 * 1000 * 1000, L'\x3042');  // あ, two bytes in CP932
    ASSERT_TRUE(SetClipboardUnicode(wide));
    PasteEntries(nullptr);
    std::vector<std::string> entries = ListEntries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(258u, entries[0].size());
    EXPECT_EQ(Wide(entries[0]), wide.substr(0, 4 + 127));
}

// 100,000 short lines: 100,000 entries in their order.
TEST_F(HostileInputTest, ClipboardTextOf100000LinesBecomes100000Entries)
{
    std::string text;
    std::vector<std::string> lines;
    for (int i = 0; i < 100000; ++i) {
        char line[32];
        snprintf(line, sizeof line, "C:\\l\\%06d", i);
        lines.push_back(line);
        text += line;
        text += (i % 2) ? "\r\n" : "\n";
    }
    ASSERT_TRUE(SetClipboardUnicode(Wide(text)));
    PasteEntries(nullptr);
    EXPECT_EQ(lines, ListEntries());
}

// A list text of 100 MB is refused whole (no list of paths is that large):
// the result is 0 and the list keeps its entries.
TEST_F(HostileInputTest, ListTextOf100MBIsRefused)
{
    std::string path = std::string(kDir) + "big.txt";
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, f);
    std::string chunk;
    while (chunk.size() < (1 << 20)) chunk += "C:\\big\\line.txt\r\n";
    chunk.resize(1 << 20);
    for (int i = 0; i < 100; ++i) {
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(f, chunk.data(), (DWORD)chunk.size(), &written, nullptr));
    }
    CloseHandle(f);
    SetListEntries({ "C:\\kept.txt" });
    EXPECT_EQ(0, ReadListText(path.c_str(), false));
    EXPECT_EQ(0, ReadListText(path.c_str(), true));
    EXPECT_EQ(std::vector<std::string>{ "C:\\kept.txt" }, ListEntries());
}


// Random bytes in the state file: refused as no work file, and the start-up
// goes on with its defaults (the same as without a state file).
TEST_F(HostileInputTest, StateFileOfRandomBytesGivesTheStartUpDefaults)
{
    SettingsBlock start = app.settings;
    std::vector<std::string> list;
    bool refused = false;
    ASSERT_EQ(1, ReadStateFile(start, &list, &refused));
    SettingsBlock defaults = app.settings;
    srand(12);
    for (int round = 0; round < 20; ++round) {
        std::string bytes(1 + rand() % 5000, '\0');
        for (char& c : bytes) c = (char)rand();
        if (round % 2) memcpy(&bytes[0], "R.T.", bytes.size() < 4 ? bytes.size() : 4);  // half a magic
        ASSERT_TRUE(WriteBytes(kStateFile, bytes));
        EXPECT_EQ(1, ReadStateFile(start, &list, &refused)) << round;
        EXPECT_TRUE(refused) << "round " << round << ": the message names the refused file";
        EXPECT_EQ(0, memcmp(&defaults, &app.settings, sizeof defaults)) << "round " << round;
        EXPECT_TRUE(list.empty()) << round;
    }
}

// A real state file cut short, at three boundaries (every length is cut
// natively in tests/native/workformat_test.cpp): one byte short of the head
// (600 bytes) it is refused and the defaults apply; with the head alone the
// settings are the saved ones and the list is empty; cut inside an entry the
// list holds every entry that ends before the cut, then that entry cut short
// (never an entry that was not saved).
TEST_F(HostileInputTest, StateFileCutAtTheHeadAndInsideAnEntry)
{
    SettingsBlock start = app.settings;
    std::vector<std::string> list;
    bool refused = false;
    ASSERT_EQ(1, ReadStateFile(start, &list, &refused));
    SettingsBlock defaults = app.settings;

    app.settings = start;
    strcpy(app.settings.outputFolder, "C:\\saved\\");
    SettingsBlock saved = app.settings;
    std::vector<std::string> entries;
    for (int i = 0; i < 10; ++i) entries.push_back("C:\\qbhostile\\entry" + std::to_string(i) + ".txt");
    SetListEntries(entries);
    ASSERT_EQ(1, TransferWorkFile(nullptr, 0));
    std::string whole = ReadWholeFile(kStateFile);
    size_t third = whole.find(entries[2] + std::string(1, '\0'), kWorkHeadSize);
    ASSERT_NE(std::string::npos, third);

    struct Row { const char* name; size_t length; };
    const Row rows[] = {
        { "one byte short of the head", (size_t)kWorkHeadSize - 1 },
        { "the head alone", (size_t)kWorkHeadSize },
        { "inside the third entry", third + 5 },
    };
    for (const Row& row : rows) {
        size_t length = row.length;
        ASSERT_TRUE(WriteBytes(kStateFile, whole.substr(0, length)));
        ASSERT_EQ(1, ReadStateFile(start, &list, &refused)) << row.name;
        if (length < (size_t)kWorkHeadSize) {
            EXPECT_TRUE(refused) << row.name;
            EXPECT_EQ(0, memcmp(&defaults, &app.settings, sizeof defaults)) << row.name;
            EXPECT_TRUE(list.empty()) << row.name;
            continue;
        }
        EXPECT_FALSE(refused) << row.name;
        EXPECT_EQ(0, memcmp(&saved.outputFolder, &app.settings.outputFolder, sizeof saved.outputFolder)) << row.name;
        // What the cut leaves: the entries that begin before it, the last
        // one cut short where the cut falls inside it.
        std::vector<std::string> expected;
        for (const std::string& e : entries) {
            size_t at = whole.find(e + std::string(1, '\0'), kWorkHeadSize);
            if (at < length) expected.push_back(e.substr(0, length - at));
        }
        EXPECT_EQ(Joined(expected), Joined(list)) << row.name;
        // Every entry that ends before the cut is there whole.
        for (size_t i = 0; i < entries.size(); ++i) {
            size_t at = whole.find(entries[i] + std::string(1, '\0'), kWorkHeadSize);
            if (at + entries[i].size() > length) break;
            ASSERT_GT(list.size(), i) << row.name << ": entry " << i << " ends before the cut";
            EXPECT_EQ(entries[i], list[i]) << row.name;
        }
    }
}

// Paths of exactly 259 bytes (the most a path buffer holds) and 260 bytes,
// through the operations that take a path.
TEST_F(HostileInputTest, PathsOf259And260Bytes)
{
    std::string p259 = PathOfLength(259), p260 = PathOfLength(260);
    ASSERT_EQ(259u, p259.size());
    ASSERT_EQ(260u, p260.size());

    // The byte helpers on blocks of exactly the path and its terminator (260
    // and 261 bytes, with one more for the backslash mode 0 may add).
    for (const std::string& p : { p259, p260 }) {
        GuardedBlock b(p.size() + 2);
        memcpy(b.data(), p.c_str(), p.size() + 1);
        EXPECT_EQ(b.data() + p.rfind('\\') + 1, FindLastSeparator(b.data(), kSepNoCut | '\\'));
        EXPECT_EQ(b.data() + p.size() + 1, NormalizeTrailingSeparator(b.data(), 0));
        EXPECT_EQ(p + "\\", std::string(b.data()));
        EXPECT_EQ(b.data() + p.size(), NormalizeTrailingSeparator(b.data(), 1));
        EXPECT_EQ(p, std::string(b.data()));
        EXPECT_EQ(0x747874u, ReadExtensionTag(b.data(), 0, 1));  // "txt"
        EXPECT_EQ(0x747874u, GetExtensionTag(b.data(), 0)) << "a missing file keeps its tag";
        EXPECT_EQ(p, std::string(b.data()));
        std::string copy(p.size() + 1, 'Z');
        EXPECT_EQ(&copy[p.size()], CopyText(&copy[0], b.data()));
    }

    // A hand-off text: the 259-byte path becomes an entry, the 260-byte one is
    // left out (no reader of the list could copy it).
    std::string text = p259 + " " + p260;
    EXPECT_EQ(1, ParsePathList(&text[0]));
    RefreshList();
    EXPECT_EQ(std::vector<std::string>{ p259 }, ListEntries());

    // A paste keeps 259 bytes of each line: the 260-byte path is cut by one.
    SetListEntries({});
    ASSERT_TRUE(SetClipboardUnicode(Wide(p259 + "\r\n" + p260)));
    PasteEntries(nullptr);
    EXPECT_EQ((std::vector<std::string>{ p259, p260.substr(0, 259) }), ListEntries());

    // A drop: the 259-byte file is taken, the 260-byte name is not taken at all.
    SetListEntries({});
    ASSERT_TRUE(MakeFolder(p259.substr(0, p259.rfind('\\'))));
    ASSERT_TRUE(MakeFile(p259, "x"));
    SendDrop(app.fileList, { p259, p260 });
    Pump();
    EXPECT_EQ(std::vector<std::string>{ p259 }, ListEntries());

    // A work file of that name: ".QBQ" would pass the limit, so it is refused.
    EXPECT_EQ(0, TransferWorkFile(p259.c_str(), 0));
    EXPECT_EQ(0, TransferWorkFile(p260.c_str(), 0));
    std::string p255 = PathOfLength(255).substr(0, 251) + "qbqq";
    EXPECT_EQ(1, TransferWorkFile(p255.c_str(), 0)) << "255 bytes and .QBQ fit exactly";
    EXPECT_TRUE(Exists(p255 + ".QBQ"));

    // A list text of 259 bytes is written and read back; one of 260 bytes
    // ends in a refusal (the ANSI file calls take no longer path).
    SetListEntries({ "C:\\a.txt" });
    std::string list259 = p259.substr(0, 255) + ".lst";
    EXPECT_EQ(1, WriteListText(list259.c_str(), false));
    SetListEntries({});
    EXPECT_EQ(1, ReadListText(list259.c_str(), false));
    EXPECT_EQ(std::vector<std::string>{ "C:\\a.txt" }, ListEntries());
}

// Names whose second byte is 0x5C (表 95 5C, ソ 83 5C, 十 8F 5C): that byte is
// never taken for a separator by any path operation.
TEST_F(HostileInputTest, TrailBytes5CAreNoSeparators)
{
    const std::string folder = std::string(kDir) + "表ソ十";
    const std::string file = folder + "\\ソ表.txt";
    ASSERT_EQ('\\', folder.back());  // the last byte of 十 is a backslash byte
    ASSERT_TRUE(MakeFolder(folder));
    ASSERT_TRUE(MakeFile(file, "x"));

    std::string f = folder;
    f.push_back(0);
    f.push_back(0);
    EXPECT_EQ(0, EndsWithSeparator(f.c_str()));
    EXPECT_STREQ("表ソ十", FindLastSeparator(&f[0], kSepNoCut | '\\'));
    NormalizeTrailingSeparator(&f[0], 0);
    EXPECT_EQ(folder + "\\", std::string(f.c_str())) << "a real backslash is added after 十";
    NormalizeTrailingSeparator(&f[0], 1);
    EXPECT_EQ(folder, std::string(f.c_str())) << "only the real backslash is removed";
    EXPECT_EQ(0u, GetExtensionTag(&f[0], 0)) << "an existing folder";
    std::string g = file;
    EXPECT_EQ(0x747874u, GetExtensionTag(&g[0], 0));

    // Hand-off, paste, drop and a list text round trip keep the names whole.
    std::string text = "\"" + file + "\" " + folder + " C:\\b.txt";
    EXPECT_EQ(3, ParsePathList(&text[0]));
    RefreshList();
    EXPECT_EQ((std::vector<std::string>{ file, folder, "C:\\b.txt" }), ListEntries());
    std::string listPath = folder + "\\表.lst";
    EXPECT_EQ(1, WriteListText(listPath.c_str(), false));
    SetListEntries({});
    EXPECT_EQ(1, ReadListText(listPath.c_str(), false));
    EXPECT_EQ((std::vector<std::string>{ file, folder, "C:\\b.txt" }), ListEntries());

    SetListEntries({});
    SendDrop(app.fileList, { file });
    Pump();
    EXPECT_EQ(std::vector<std::string>{ file }, ListEntries());

    // A work file named 表 goes to the work folder with its extension; a
    // work file in the folder 十 keeps the folder.
    char out[kPathSize];
    int relative = 0;
    EXPECT_EQ(strlen("C:\\qbwork\\表.QBQ"), FormWorkPath(out, kPathLimit, "表", "C:\\qbwork\\", &relative));
    EXPECT_STREQ("C:\\qbwork\\表.QBQ", out);
    EXPECT_EQ(1, relative);
    std::string work = folder + "\\ソ";
    EXPECT_EQ(1, TransferWorkFile(work.c_str(), 0));
    EXPECT_TRUE(Exists(work + ".QBQ"));
    char wf[kPathSize], name[kWorkNameSize];
    SplitWorkPath((work + ".QBQ").c_str(), wf, kPathLimit, name, kWorkNameLimit);
    EXPECT_EQ(folder + "\\", std::string(wf));
    EXPECT_STREQ("ソ", name);
}
