// The 7zAES coder as the libraries build it, for a native test built with
// the fuzz programs' options: it reads keys of as many rounds as the 7z
// writer uses (2^19), which the fuzz programs refuse to keep each input quick.
#define SEVENZ_AES_ALL_ROUNDS
#include "sevenz/sevenzaes.cpp"
