// LZH archive format: CRC-16, header reading and writing, and the -lh5- family codec.
// Plain C++ on byte buffers and callbacks, free of windows.h, so that the library,
// the self-extracting stub and native test programs share it.
#pragma once
#include <cstddef>
#include <cstdint>

// ---- CRC-16 (polynomial 0xA001, reflected, start value 0), used for data and headers.
uint16_t LzhCrc16(uint16_t crc, const uint8_t* data, size_t size);

// ---- Methods. The five-byte tags "-lh0-", "-lh5-", ... stored in every header.
enum LzhMethod {
  LZH_METHOD_UNKNOWN = 0,
  LZH_METHOD_LH0,  // stored
  LZH_METHOD_LHD,  // folder, no data
  LZH_METHOD_LH4,  // static Huffman, 4 KiB window
  LZH_METHOD_LH5,  // static Huffman, 8 KiB window
  LZH_METHOD_LH6,  // static Huffman, 32 KiB window
  LZH_METHOD_LH7,  // static Huffman, 64 KiB window
  LZH_METHOD_LZ4,  // stored (LArc)
  LZH_METHOD_OTHER // a known tag that this codec does not decode (-lh1-, -lhx-, -lz5-, -lzs-,
                   // -pm0- to -pm2-, -lh2-, -lh3-: lzhold.h)
};

// Maps a five-byte tag to a method; LZH_METHOD_UNKNOWN when it is no LZH tag at all.
int LzhMethodFromTag(const uint8_t tag[5]);
// The tag of a method we write or decode ("-lh5-"); "" for unknown or other.
const char* LzhMethodTag(int method);
// Window size in bits of a Huffman method (12, 13, 15, 16), 0 for the others.
int LzhDictionaryBits(int method);

// ---- Headers.
// Longest name (folder part plus file name) kept from a header; longer names make
// the header invalid rather than being cut.
enum { LZH_MAX_NAME = 1023 };
// A reader hands the header parser at least this many bytes when the file has them.
enum { LZH_MAX_HEADER = 65536 + 512 };

struct LzhEntry {
  uint8_t tag[5];           // method tag as stored
  int method;               // LzhMethod
  int level;                // header level 0 to 3
  uint64_t packedSize;      // size of the data that follows the header
  uint64_t originalSize;
  uint16_t crc;             // CRC-16 of the original data
  uint8_t osId;             // 'M', 'U', 'w', ... or 0
  uint32_t attributes;      // MS-DOS attributes (0x10 folder, 0x20 archive, ...)
  bool isFolder;            // -lhd- or the folder attribute
  bool hasWindowsTimes;
  uint64_t creationTime;    // FILETIME values (100 ns since 1601) when hasWindowsTimes
  uint64_t writeTime;
  uint64_t accessTime;
  bool hasUnixTime;
  int64_t unixTime;         // seconds since 1970, UTC
  uint32_t dosTime;         // MS-DOS date (high word) and time (low word), local time
  // Name as stored, in the archive's code page (CP932 for the archives this library
  // writes), with every folder separator (0xFF, '\' or '/') turned into '\'.
  // A '\' that is the trail byte of a double-byte character stays a part of that
  // character. Zero-terminated; nameSize bytes without the terminator.
  char name[LZH_MAX_NAME + 1];
  size_t nameSize;
  // A symbolic link, as Unix LHa stores it: a -lhd- entry named "name|target".
  // name then holds the link's own name (nameSize bytes, zero-terminated),
  // followed by the target (linkTargetSize bytes, zero-terminated); isFolder
  // is false.
  bool isLink;
  size_t linkTargetSize;
  // The bytes at the start of name that came from the folder header, its
  // separator included (0 without one): the rest came from the file name.
  size_t folderPartSize;
  // Names in UTF-16 from the extended headers that Windows LZH tools write for
  // names the code page cannot hold, beside the code-page form: 0x44 the file
  // name, 0x45 the folder name (0xFFFF between its components). Separators
  // (0xFFFF, '/', '\') are '\' here, control characters '_'; the folder part
  // ends with '\'. Not zero-terminated. A reader prefers them to the parts of
  // name they stand for. The writer stores whichever is set: the caller gives
  // them when the code-page form had to replace characters.
  // The reader clears the entry up to these buffers, which only their sizes
  // make valid (a list of many entries reads a header each).
  bool hasWideFile, hasWideFolder;
  size_t wideFileSize, wideFolderSize;
  uint16_t wideFile[LZH_MAX_NAME + 1];
  uint16_t wideFolder[LZH_MAX_NAME + 1];
};

// The extended header types of the UTF-16 names.
enum { LZH_EXT_WIDE_FILE = 0x44, LZH_EXT_WIDE_FOLDER = 0x45 };
// Gives an entry its UTF-16 name parts for the writer ('\\' separators; an
// empty part is not written). False when a part is longer than LZH_MAX_NAME.
bool LzhSetWideName(LzhEntry* entry, const uint16_t* folder, size_t folderSize, const uint16_t* file, size_t fileSize);

enum LzhHeaderResult {
  LZH_HEADER_OK = 0,
  LZH_HEADER_END = 1,         // the end-of-archive byte 0 (or the end of the file)
  LZH_HEADER_TRUNCATED = 2,   // the header runs past the bytes given
  LZH_HEADER_BAD = 3,         // sizes, levels or extended headers that make no sense
  LZH_HEADER_BAD_CRC = 4,     // header checksum or header CRC does not match
  LZH_HEADER_NAME_TOO_LONG = 5
};

// Parses the header at data[0..size) (levels 0 to 3; the level-2 headers of
// LHa for OS-9/68K, whose size field is two bytes short, as well). On LZH_HEADER_OK fills *entry and sets
// *headerSize to the number of bytes of the header: the data of the entry starts
// there and is entry->packedSize bytes long. Never reads outside data[0..size).
int LzhReadHeader(const uint8_t* data, size_t size, LzhEntry* entry, size_t* headerSize);

// True when data looks like the start of an LZH header (a method tag at offset 2).
bool LzhLooksLikeHeader(const uint8_t* data, size_t size);

// True for a folder entry that names the folder the archive was made in:
// an empty name (level-0 folders of Unix LHa) or only "." parts (jlha stores
// "." for the folder it ran in). Extracting it means the destination itself.
bool LzhNamesDestination(bool isFolder, const char* name, size_t nameSize);

// ---- MacLHA: the files of its level-1 and level-2 archives (OS id 'm') are
// MacBinary, a header of LZH_MACBINARY_HEADER bytes, the data fork, the
// resource fork. Given the first bytes of an entry's data, true when they are
// such a header, with the size of the data fork that follows it (the file as
// other systems know it). The entry is an LzhEntryInfo (lzhinfo.h).
enum { LZH_MACBINARY_HEADER = 128 };
struct LzhEntryInfo;
bool LzhMacBinaryDataFork(const LzhEntryInfo* entry, const uint8_t* head, uint64_t* dataForkSize);

// ---- Finding an archive inside other data: the self-extracting programs of
// other tools (LHA and LHarc for MS-DOS, LArc, PMarc, 16-bit WinSFX, the Amiga,
// Atari and X68000 ones) put their archive somewhere after their program.
// readAt reads size bytes at pos, false when it cannot.
typedef bool (*LzhReadAtFn)(void* context, uint64_t pos, uint8_t* buffer, size_t size);
// Headers are looked for at every offset of the first LZH_SCAN_LIMIT bytes.
enum { LZH_SCAN_LIMIT = 1 << 20 };
// Looks for an offset where a sound header starts whose data fits in the file.
// Of those, the first whose entries, one after another, reach the end of the
// file (or an end byte there) wins, since a program may carry a small archive
// of its own before the real one; failing that, the first. True with *offset.
// The work grows with the file's size. cancelled, when given, is asked now
// and then: once it says true the search ends, false.
typedef bool (*LzhCancelFn)(void* context);
bool LzhFindArchive(LzhReadAtFn readAt, void* context, uint64_t fileSize, uint64_t* offset,
                    LzhCancelFn cancelled = nullptr, void* cancelContext = nullptr);

// Writes a level-2 header for entry into out (room for LZH_MAX_HEADER bytes):
// OS id 'w', the name split into the folder header (0xFF separators) and the
// file-name header, the UTF-16 names when the entry has them (0x44 after the
// file name, 0x45 with 0xFFFF separators after the folder name), MS-DOS
// attributes, Windows time stamps, the header CRC.
// entry->name uses '\' as separator (double-byte aware); a folder entry may end
// with '\'. Returns the header size, 0 when the name does not fit.
size_t LzhWriteHeader(const LzhEntry* entry, uint8_t* out);
// Rewrites the sizes, the method tag and the data CRC of a header made by
// LzhWriteHeader (the header CRC is computed again), after the data is written.
void LzhPatchHeader(uint8_t* header, size_t headerSize, const uint8_t tag[5],
                    uint64_t packedSize, uint64_t originalSize, uint16_t crc);

// ---- Codec of -lh4- to -lh7-.
// The read callback returns the number of bytes read, 0 at the end of the input
// or on a read error (the caller's context records which); the write callback
// returns false to stop (a write error or a cancel).
typedef size_t (*LzhReadFn)(void* context, uint8_t* buffer, size_t size);
typedef bool (*LzhWriteFn)(void* context, const uint8_t* data, size_t size);

enum LzhCodecResult {
  LZH_CODEC_OK = 0,
  LZH_CODEC_BAD_DATA = 1,     // a code table or a code that the format does not allow
  LZH_CODEC_TRUNCATED = 2,    // the compressed data ends before the original size is reached
  LZH_CODEC_STOPPED = 3,      // the write callback returned false
  LZH_CODEC_NO_MEMORY = 4,
  LZH_CODEC_TOO_LARGE = 5     // compression did not shrink the data (encoder only)
};

// Decodes packedSize bytes (pulled through read) into exactly originalSize bytes
// (pushed through write), using the window of method. The read callback is never
// asked for more than packedSize bytes in all.
int LzhDecode(int method, uint64_t packedSize, uint64_t originalSize,
              LzhReadFn read, void* readContext, LzhWriteFn write, void* writeContext);

// Memory that a decoder keeps from entry to entry: extracting many small files
// would otherwise get and clear large blocks for each (under Wine every block
// of 64 KB or more is a fresh mapping). One thread at a time.
typedef struct LzhDecoderMemory LzhDecoderMemory;
LzhDecoderMemory* LzhNewDecoderMemory(void);
void LzhFreeDecoderMemory(LzhDecoderMemory* memory);
// LzhDecode in memory kept by the caller (memory null: LzhDecode itself).
int LzhDecodeIn(LzhDecoderMemory* memory, int method, uint64_t packedSize, uint64_t originalSize,
                LzhReadFn read, void* readContext, LzhWriteFn write, void* writeContext);

// Compresses the whole input (pulled through read until it returns 0) with method
// (LH4 to LH7). Output goes through write. When the compressed size would reach
// limit bytes, stops with LZH_CODEC_TOO_LARGE (limit 0: no limit). *originalSize,
// *packedSize and *crc receive the counts and the CRC-16 of the input.
int LzhEncode(int method, LzhReadFn read, void* readContext, LzhWriteFn write,
              void* writeContext, uint64_t limit, uint64_t* originalSize,
              uint64_t* packedSize, uint16_t* crc);
