// The compression methods of ZIP entries: their names, which of them this
// reader decodes, and the decoder of each.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "sevenz/coder.h"

namespace sz {

// The method's name (APPNOTE 4.4.5), nullptr for an id without one.
const char* ZipMethodName(uint16_t method);
bool ZipMethodDecoded(uint16_t method);
// The decoder of one entry's data. packed gives the compressed bytes as they
// are to be decompressed (already decrypted); uncomp is the recorded size;
// kept is a block buffer that the reader keeps from entry to entry. A result
// of results.h.
int NewZipDecoder(uint16_t method, uint16_t flags, SourcePtr packed, uint64_t uncomp, std::vector<uint8_t>* kept,
                  SourcePtr* made, std::string* error);

// PKZIP's old methods, our own decoders (each stops at outSize).
int NewShrinkDecoder(SourcePtr in, uint64_t outSize, SourcePtr* made, std::string* error);
// factor: 1 to 4 (methods 2 to 5).
int NewReduceDecoder(SourcePtr in, unsigned factor, uint64_t outSize, SourcePtr* made, std::string* error);
// flags: the entry's; bit 1 an 8 KiB window, bit 2 a literal tree.
int NewImplodeDecoder(SourcePtr in, uint16_t flags, uint64_t outSize, SourcePtr* made, std::string* error);

}  // namespace sz
