// The allocator handed to the LZMA SDK's C coders (plain malloc and free).
#pragma once
#include <7zTypes.h>

namespace sz {
extern const ISzAlloc kSdkAlloc;
}
