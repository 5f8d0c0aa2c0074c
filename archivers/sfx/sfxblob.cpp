// The stub program's bytes, taken into the library at build time from the
// built sfxstub.exe (its path comes from the build as SFX_STUB_PATH).
#include <cstddef>
#include <cstdint>

#include "sfx/sfxwrite.h"

asm(".section .rdata,\"dr\"\n"
    ".balign 16\n"
    "_quorbel_sfx_stub:\n"
    ".incbin \"" SFX_STUB_PATH "\"\n"
    "_quorbel_sfx_stub_end:\n"
    ".text\n");

extern "C" const uint8_t quorbel_sfx_stub[];
extern "C" const uint8_t quorbel_sfx_stub_end[];

namespace arc {

const uint8_t* SfxStubData() { return quorbel_sfx_stub; }
size_t SfxStubSize() { return size_t(quorbel_sfx_stub_end - quorbel_sfx_stub); }

}  // namespace arc
