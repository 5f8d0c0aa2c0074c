// Which of 7-zip32.dll's formats an archive is. No windows.h.
#pragma once
#include <cstdint>

#include "common/stream.h"

namespace sz {

enum class Format { kNone, kZip, kSevenZ };

// Recognises a 7z archive (signature at the start, or after a program stub)
// or a ZIP archive (end record). *base is where a 7z archive starts.
Format DetectFormat(arc::InStream& in, uint64_t* base);

}  // namespace sz
