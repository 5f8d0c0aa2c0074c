// Path and text helpers: separators, trailing backslashes, extension tags on
// real files, copying, line breaks, and finding paths in command-line texts.
#include "tests/support/testsupport.h"
#include "util/pathtext.h"
#include "lists/filelist.h"
#include <string.h>

namespace {

// Double-byte characters whose trail byte is 0x5C, the backslash.
#define HYO "表"   // 0x95 0x5C
#define SO "ソ"    // 0x83 0x5C
#define NOU "能"   // 0x94 0x5C

TEST(PathText, DoubleByteLiteralsEndInBackslash)
{
    const char* chars[] = { HYO, SO, NOU };
    for (const char* c : chars) {
        ASSERT_EQ(2u, strlen(c));
        EXPECT_EQ('\\', c[1]) << Utf8(c);
    }
}

struct SeparatorCase {
    const char* text;
    uint32_t flags;
    const char* textAfter;
    int position;  // offset of the returned position
};

TEST(PathText, FindLastSeparator)
{
    const SeparatorCase cases[] = {
        { "C:\\dir\\name.txt", 92, "C:\\dir", 6 },
        { "C:\\dir\\name.txt", kSepCutAfter | 92, "C:\\dir\\", 7 },
        { "C:\\dir\\name.txt", kSepNoCut | 92, "C:\\dir\\name.txt", 7 },
        { "C:\\dir\\", kSepNoCut | 92, "C:\\dir\\", 7 },
        { "C:\\dir\\", 92, "C:\\dir", 6 },
        { "name.txt", 92, "name.txt", 0 },
        { "name.txt", kSepCutAfter | 92, "name.txt", 0 },
        { "name.txt", kSepNoCut | 92, "name.txt", 0 },
        { "", 92, "", 0 },
        { "", kSepNoCut | 92, "", 0 },
        { "work.qbq", 46, "work", 4 },
        { "a.b.c", 46, "a.b", 3 },
        { "C:\\a.dir\\file", 46, "C:\\a", 4 },
        // A trail byte 0x5C is never a separator.
        { "C:\\dir\\" HYO, kSepNoCut | 92, "C:\\dir\\" HYO, 7 },
        { "C:\\dir\\" HYO, 92, "C:\\dir", 6 },
        { "C:\\dir\\" SO NOU, kSepCutAfter | 92, "C:\\dir\\", 7 },
        { "C:\\" HYO "\\" SO, 92, "C:\\" HYO, 5 },
        { HYO SO NOU, 92, HYO SO NOU, 0 },
        { HYO SO NOU, kSepNoCut | 92, HYO SO NOU, 0 },
        // A lead byte before the terminator counts as one byte.
        { "a\\\x95", kSepNoCut | 92, "a\\\x95", 2 },
        { "\x95\\", 92, "\x95\\", 0 },
    };
    int row = 0;
    for (const SeparatorCase& c : cases) {
        char buffer[64];
        strcpy(buffer, c.text);
        char* at = FindLastSeparator(buffer, c.flags);
        EXPECT_STREQ(c.textAfter, buffer) << "row " << row << " " << Utf8(c.text);
        EXPECT_EQ(c.position, at - buffer) << "row " << row << " " << Utf8(c.text);
        ++row;
    }
}

struct NormalizeCase {
    const char* path;
    int mode;
    const char* pathAfter;
    int position;
};

TEST(PathText, NormalizeTrailingSeparator)
{
    const NormalizeCase cases[] = {
        { "C:\\dir", 0, "C:\\dir\\", 7 },
        { "C:\\dir\\", 0, "C:\\dir\\", 7 },
        { "C:", 0, "C:\\", 3 },
        { "", 0, "", 0 },
        { "", 1, "", 0 },
        { "", -1, "", 0 },
        { "C:", 1, "C:\\", 3 },
        { "C:\\", 1, "C:\\", 3 },
        { "C:\\dir\\", 1, "C:\\dir", 6 },
        { "C:\\dir", 1, "C:\\dir", 6 },
        { "ab\\", 1, "ab\\", 3 },
        { "abc\\", 1, "abc", 3 },
        { "C:\\dir\\", -1, "C:\\dir\\", 6 },
        { "C:\\", -1, "C:\\", 2 },
        { "C:\\dir", -1, "C:\\dir", 6 },
        { "C:", -1, "C:\\", 3 },
        { "a", -1, "a\\", 2 },
        // A trail byte 0x5C at the end is not a trailing backslash.
        { "C:\\" HYO, 0, "C:\\" HYO "\\", 6 },
        { "C:\\" HYO, 1, "C:\\" HYO, 5 },
        { "C:\\" HYO "\\", 1, "C:\\" HYO, 5 },
        { "C:\\" SO, -1, "C:\\" SO, 5 },
        { NOU, 1, NOU "\\", 3 },
    };
    int row = 0;
    for (const NormalizeCase& c : cases) {
        char buffer[64];
        memset(buffer, 'Z', sizeof buffer);
        strcpy(buffer, c.path);
        char* at = NormalizeTrailingSeparator(buffer, c.mode);
        EXPECT_STREQ(c.pathAfter, buffer) << "row " << row << " " << Utf8(c.path);
        EXPECT_EQ(c.position, at - buffer) << "row " << row << " " << Utf8(c.path);
        ++row;
    }
}

TEST(PathText, CopyTextChainsAndMovesTowardsTheStart)
{
    char buffer[64];
    char* end = CopyText(buffer, "C:\\dir");
    end = NormalizeTrailingSeparator(buffer, 0);
    end = CopyText(end, "name");
    end = CopyText(end, ".txt");
    EXPECT_STREQ("C:\\dir\\name.txt", buffer);
    EXPECT_EQ(15, end - buffer);
    // Overlapping copy: the source later in the same buffer.
    end = CopyText(buffer, buffer + 7);
    EXPECT_STREQ("name.txt", buffer);
    EXPECT_EQ(8, end - buffer);
    EXPECT_EQ(buffer, CopyText(buffer, ""));
    EXPECT_STREQ("", buffer);
}

TEST(PathText, CopyTextWithoutDestinationFollowsTheWorkFolder)
{
    ResetAppState();
    strcpy(app.settings.workFolder, "C:\\work\\");
    char* end = CopyText(nullptr, "a.txt");
    EXPECT_STREQ("C:\\work\\a.txt", app.workFolderJoin);
    EXPECT_EQ(app.workFolderJoin + 13, end);

    // A source that would not fit is cut where the scratch buffer ends, never
    // inside a double-byte character.
    std::string tooLong;
    while (tooLong.size() < 300) tooLong += HYO;
    end = CopyText(nullptr, tooLong.c_str());
    size_t length = strlen(app.workFolderJoin);
    EXPECT_LE(length, 259u);
    EXPECT_EQ(app.workFolderJoin + length, end);
    EXPECT_EQ(0u, (length - 8) % 2) << "a double-byte character was cut";
    EXPECT_EQ(std::string("C:\\work\\") + tooLong.substr(0, length - 8), app.workFolderJoin);
    // Nothing written past the buffer: the terminator is its last byte at most.
    EXPECT_LT(end, app.workFolderJoin + sizeof app.workFolderJoin);
}

struct LineBreakCase {
    const char* text;
    const char* expanded;
};

TEST(PathText, ExpandLineBreaks)
{
    const LineBreakCase cases[] = {
        { "a\nb\r\nc", "a\r\nb\r\nc" },
        { "no breaks", "no breaks" },
        { "", "" },
        { "\n", "\r\n" },
        { "\nx", "\r\nx" },
        { "x\n", "x\r\n" },
        { "\n\n\n", "\r\n\r\n\r\n" },
        { "\r\n\r\n", "\r\n\r\n" },
        { "\r\r\n\n", "\r\r\n\r\n" },
        { "a\rb", "a\rb" },
        { HYO "\n" SO "\r\n" NOU "\n", HYO "\r\n" SO "\r\n" NOU "\r\n" },
    };
    int row = 0;
    for (const LineBreakCase& c : cases) {
        char buffer[64];
        memset(buffer, 'Z', sizeof buffer);
        strcpy(buffer, c.text);
        char* end = ExpandLineBreaks(buffer);
        EXPECT_STREQ(c.expanded, buffer) << "row " << row;
        EXPECT_EQ((int)strlen(c.expanded), end - buffer) << "row " << row;
        EXPECT_EQ('Z', buffer[strlen(c.expanded) + 1]) << "row " << row << ": wrote past the end";
        ++row;
    }
}

// ---- Extension tags on real files and folders ------------------------------

const char kTagRoot[] = "C:\\qbtags";

class ExtensionTagTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RemoveTree(kTagRoot);
        ASSERT_TRUE(MakeFile("C:\\qbtags\\a.lzh"));
        ASSERT_TRUE(MakeFile("C:\\qbtags\\x.7Z"));
        ASSERT_TRUE(MakeFile("C:\\qbtags\\noext"));
        ASSERT_TRUE(MakeFile("C:\\qbtags\\long.abcde"));
        ASSERT_TRUE(MakeFile("C:\\qbtags\\Photo.JPEG"));
        ASSERT_TRUE(MakeFile("C:\\qbtags\\" HYO ".txt"));
        ASSERT_TRUE(MakeFolder("C:\\qbtags\\data.lzh"));
        ASSERT_TRUE(MakeFolder("C:\\qbtags\\" SO));
    }
    void TearDown() override { RemoveTree(kTagRoot); }
};

struct TagCase {
    const char* path;
    int mode;
    uint32_t tag;
    const char* pathAfter;
};

const uint32_t kNoExt = 1, kExists = 0xFFFFFFFFu;

TEST_F(ExtensionTagTest, SummaryTableOnRealFilesAndFolders)
{
    const TagCase cases[] = {
        // existing folder: 0 in every mode, never cut
        { "C:\\qbtags\\data.lzh", -1, 0, "C:\\qbtags\\data.lzh" },
        { "C:\\qbtags\\data.lzh", 0, 0, "C:\\qbtags\\data.lzh" },
        { "C:\\qbtags\\data.lzh", 1, 0, "C:\\qbtags\\data.lzh" },
        { "C:\\qbtags\\" SO, 1, 0, "C:\\qbtags\\" SO },
        { "C:\\qbtags", 0, 0, "C:\\qbtags" },
        // existing file with an extension
        { "C:\\qbtags\\a.lzh", -1, kExists, "C:\\qbtags\\a.lzh" },
        { "C:\\qbtags\\a.lzh", 0, MakeTag("lzh"), "C:\\qbtags\\a.lzh" },
        { "C:\\qbtags\\a.lzh", 1, MakeTag("lzh"), "C:\\qbtags\\a" },
        { "C:\\qbtags\\x.7Z", 0, MakeTag("7z"), "C:\\qbtags\\x.7Z" },
        { "C:\\qbtags\\Photo.JPEG", 0, MakeTag("jpeg"), "C:\\qbtags\\Photo.JPEG" },
        { "C:\\qbtags\\" HYO ".txt", 1, MakeTag("txt"), "C:\\qbtags\\" HYO },
        // existing file without an extension (or one of five bytes or more)
        { "C:\\qbtags\\noext", -1, kExists, "C:\\qbtags\\noext" },
        { "C:\\qbtags\\noext", 0, kNoExt, "C:\\qbtags\\noext" },
        { "C:\\qbtags\\noext", 1, kNoExt, "C:\\qbtags\\noext" },
        { "C:\\qbtags\\long.abcde", 0, kNoExt, "C:\\qbtags\\long.abcde" },
        { "C:\\qbtags\\long.abcde", 1, kNoExt, "C:\\qbtags\\long.abcde" },
        // missing, with an extension
        { "C:\\qbtags\\gone.ZIP", -1, MakeTag("zip"), "C:\\qbtags\\gone.ZIP" },
        { "C:\\qbtags\\gone.ZIP", 0, MakeTag("zip"), "C:\\qbtags\\gone.ZIP" },
        { "C:\\qbtags\\gone.ZIP", 1, MakeTag("zip"), "C:\\qbtags\\gone" },
        { "D:\\a.LZH", 0, MakeTag("lzh"), "D:\\a.LZH" },
        // missing, without an extension or ending in a backslash
        { "C:\\qbtags\\gone", -1, 0, "C:\\qbtags\\gone" },
        { "C:\\qbtags\\gone", 0, 0, "C:\\qbtags\\gone" },
        { "C:\\qbtags\\gone.lzh\\", 1, 0, "C:\\qbtags\\gone.lzh\\" },
        { "C:\\qbtags\\gone.abcde", 0, 0, "C:\\qbtags\\gone.abcde" },
        { "Q:", 0, 0, "Q:\\" },
        { "z", 0, 0, "z\\" },
        // the dot must be followed by a byte; the scan does not stop at backslashes
        { "C:\\qbtags\\gone.", 0, 0, "C:\\qbtags\\gone." },
        { "C:\\q.b\\c", 0, MakeTag("b\\c"), "C:\\q.b\\c" },
        // a double-byte extension is taken as it is
        { "C:\\qbtags\\gone." HYO, 0, MakeTag(HYO), "C:\\qbtags\\gone." HYO },
    };
    int row = 0;
    for (const TagCase& c : cases) {
        char buffer[kPathSize];
        memset(buffer, 'Q', sizeof buffer);  // whatever the buffer held before
        strcpy(buffer, c.path);
        uint32_t tag = GetExtensionTag(buffer, c.mode);
        EXPECT_EQ(c.tag, tag) << "row " << row << " " << Utf8(c.path) << " mode " << c.mode;
        EXPECT_STREQ(c.pathAfter, buffer) << "row " << row << " " << Utf8(c.path);
        ++row;
    }
}

// ---- Finding paths in command-line texts -----------------------------------

struct ParseCase {
    const char* text;
    std::vector<std::string> entries;
};

class ParsePathListTest : public MainWindowTest {};

TEST_F(ParsePathListTest, FindsDrivePathsAndNetworkPathsByTheirStarts)
{
    const ParseCase cases[] = {
        { "\"C:\\a b\\one.txt\" \"D:\\two\"", { "C:\\a b\\one.txt", "D:\\two" } },
        { "C:\\one.txt D:\\two.txt", { "C:\\one.txt", "D:\\two.txt" } },
        { "no paths here, only words \\ and a:b", {} },
        { "", {} },
        { "\"C:\\x y\" /opt D:\\z", { "C:\\x y\" /opt", "D:\\z" } },
        { "-r C:\\first   ", { "C:\\first" } },
        { "C:\\trail \" \"\"  ", { "C:\\trail" } },
        { "\\\\server\\share\\f.txt", { "\\\\server\\share\\f.txt" } },
        { "\"\\\\server\\share\" C:\\x", { "\\\\server\\share", "C:\\x" } },
        { "C:\\a \\\\srv\\s", { "C:\\a", "\\\\srv\\s" } },
        // a double backslash after a letter does not start a path
        { "C:\\dir\\\\name", { "C:\\dir\\\\name" } },
        // but after a digit it does
        { "C:\\dir2\\\\name", { "C:\\dir2", "\\\\name" } },
        // the colon must have a byte before it in the text
        { ":\\x", {} },
        // double-byte characters with trail byte 0x5C never start or cut a path
        { "\"C:\\" HYO "\\" SO "\\" NOU ".txt\"", { "C:\\" HYO "\\" SO "\\" NOU ".txt" } },
        { "C:\\" HYO "\\\\x", { "C:\\" HYO "\\\\x" } },
        { HYO "\\\\" SO, {} },
        // the bytes of a start are not examined again
        { "\\\\\\x", { "\\\\\\x" } },
        { "\\\\", { "\\\\" } },
        { "C:\\", { "C:\\" } },
    };
    int row = 0;
    for (const ParseCase& c : cases) {
        SetListEntries({});
        char buffer[512];
        strcpy(buffer, c.text);
        int added = ParsePathList(buffer);
        EXPECT_STREQ(c.text, buffer) << "row " << row << ": the text was not restored";
        EXPECT_EQ((int)c.entries.size(), added) << "row " << row << " " << c.text;
        std::vector<std::string> got = ListEntries();
        EXPECT_EQ(c.entries, got) << "row " << row << " " << Utf8(c.text);
        ++row;
    }
}

TEST_F(ParsePathListTest, PathsLongerThanAPathBufferAreLeftOut)
{
    std::string longest = "C:\\" + std::string(256, 'a');   // 259 bytes
    std::string tooLong = "D:\\" + std::string(257, 'b');   // 260 bytes
    std::string text = "\"" + tooLong + "\" \"" + longest + "\" E:\\short";
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back(0);
    EXPECT_EQ(2, ParsePathList(buffer.data()));
    EXPECT_EQ(text, std::string(buffer.data()));
    std::vector<std::string> expected = { longest, "E:\\short" };
    EXPECT_EQ(expected, ListEntries());
}

}  // namespace

namespace {

// A second start hands its arguments over with WM_COPYDATA; their paths
// become entries, and the list is refreshed.
TEST_F(ParsePathListTest, HandOffTextBecomesEntries)
{
    SetListEntries({ "C:\\first" });
    RefreshList();
    const char text[] = "\"C:\\qbhand\\a b.lzh\" \\\\srv\\share\\c.zip";
    COPYDATASTRUCT data = { 0, sizeof text, (void*)text };
    SendMessageA(app.mainWindow, WM_COPYDATA, 0, (LPARAM)&data);
    EXPECT_EQ((std::vector<std::string>{ "C:\\first", "C:\\qbhand\\a b.lzh", "\\\\srv\\share\\c.zip" }), ListEntries());
    EXPECT_EQ(3, app.listCount);
    EXPECT_EQ(Utf8("3 個"), Utf8([] { char b[32] = ""; GetWindowTextA(app.countLabel, b, sizeof b); return std::string(b); }()));
}

}  // namespace
