// The coders of 7z folders: the table of the methods this reader knows (their
// ids, names, input counts, how each coder is made, which ones the
// self-extracting stub decodes), and the chain that one folder's coders form
// from its packed streams to its output.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "sevenz/coder.h"
#include "sevenz/sevenzread.h"

namespace sz {

// What one coder is made from.
struct SevenZCoderArgs {
  uint64_t id = 0;  // the method id, its bytes read as one big-endian number
  const std::vector<uint8_t>* props = nullptr;
  std::vector<SourcePtr> in;      // its input streams, in order
  std::vector<uint64_t> inSizes;  // their sizes
  uint64_t outSize = 0;
  const SevenZReader::Decryption* crypt = nullptr;  // the password for 7zAES, or none
  MemoryBudget* budget = nullptr;                   // the whole chain's, or none
};

// One row of the method table. A new method is one more row there.
struct SevenZMethod {
  uint32_t id;       // the method id, its bytes read as one big-endian number
  const char* name;  // as listings show it
  // Makes the coder from args (as many inputs as the row says); null where
  // this build only names the method (the stub, for rows not marked kInStub).
  int (*factory)(SevenZCoderArgs& args, SourcePtr* made, std::string* error);
  uint8_t inputs;    // its number of in streams
  uint8_t flags;     // kMethodInStub, kMethodEncrypts
};
enum : uint8_t {
  kMethodInStub = 1,    // the self-extracting stub decodes it too
  kMethodEncrypts = 2,  // it needs the password (7zAES)
};
// The rows (*count of them), and the row of id or null.
const SevenZMethod* SevenZMethods(size_t* count);
const SevenZMethod* FindSevenZMethod(uint64_t id);
// A coder's id bytes as one number; all ones when longer than 8 bytes.
uint64_t SevenZMethodId(const std::vector<uint8_t>& id);
// The method's name for listings ("LZMA2", "method 4F71102" when unknown).
std::string MethodOf(const std::vector<uint8_t>& id);
// How many input streams method id takes; 0 when this build does not decode it.
unsigned SevenZCoderInputs(uint64_t id);
// One coder; a result of results.h.
int NewSevenZCoder(SevenZCoderArgs& args, SourcePtr* made, std::string* error);
// The whole folder: every coder fed from its bound coder or packed stream.
int NewFolderChain(arc::InStream& in, const SevenZReader::Folder& f, SourcePtr* made, std::string* error,
                   const SevenZReader::Decryption* crypt = nullptr);

}  // namespace sz
