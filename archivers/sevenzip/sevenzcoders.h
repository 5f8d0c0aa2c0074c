// The coders of 7z folders: which methods this reader decodes, and the chain
// that one folder's coders form from its packed streams to its output.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "sevenzip/coder.h"
#include "sevenzip/sevenzformat.h"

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

// How many input streams method id takes; 0 when this reader does not decode it.
unsigned SevenZCoderInputs(uint64_t id);
// One coder; a result of results.h.
int NewSevenZCoder(SevenZCoderArgs& args, SourcePtr* made, std::string* error);
// The whole folder: every coder fed from its bound coder or packed stream.
int NewFolderChain(arc::InStream& in, const SevenZReader::Folder& f, SourcePtr* made, std::string* error,
                   const SevenZReader::Decryption* crypt = nullptr);

}  // namespace sz
