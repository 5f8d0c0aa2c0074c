// Huffman code lengths and canonical codes shared by the -lh5- family encoder and decoder.
#pragma once
#include <cstdint>

// Constants of the -lh5- family block format.
enum {
  LZH_NC = 510,        // literal and length symbols: 256 bytes, lengths 3..256
  LZH_NT = 19,         // symbols of the code-length code
  LZH_CBIT = 9,        // bits of a count of literal and length symbols
  LZH_TBIT = 5,        // bits of a count of code-length symbols
  LZH_MAX_MATCH = 256,
  LZH_MIN_MATCH = 3,
  LZH_MAX_NP = 17,     // position symbols of -lh7-
  LZH_MAX_CODE_BITS = 16
};

// Fills lengths[0..n) with lengths of an optimal prefix code for freq[0..n),
// no longer than maxBits. Symbols of frequency 0 get length 0. Returns the
// number of symbols used; with exactly one used symbol its length is left 0
// (the format sends a one-symbol table without code bits).
int LzhBuildLengths(const uint32_t* freq, int n, int maxBits, uint8_t* lengths);

// Canonical codes for lengths[0..n): shorter codes first, equal lengths in symbol
// order, the order in which decoders assign them.
void LzhMakeCodes(const uint8_t* lengths, int n, uint16_t* codes);
