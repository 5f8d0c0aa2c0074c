// The stub asks for no password: the 7z reader refuses a folder with 7zAES
// before it makes the coder (there is no password to give it), so the coder
// is a stand-in here and the stub carries no AES or SHA code.
#include "common/messages.h"
#include "common/results.h"
#include "sevenzip/sevenzaes.h"

namespace sz {

AesCbcDecoder::~AesCbcDecoder() {}
SevenZAesKeys::~SevenZAesKeys() {}
SevenZAesDecoder::~SevenZAesDecoder() {}

int SevenZAesDecoder::Init(const uint8_t*, size_t, const std::u16string&, SevenZAesKeys*, arc::InStream&, uint64_t,
                           uint64_t, uint64_t, std::string* error) {
  *error = arc::Msg<arc::kMsgPasswordNeeded>();
  return arc::kErrPassword;
}

bool SevenZAesDecoder::Read(uint8_t*, size_t, size_t* got, std::string*) {
  *got = 0;
  return false;
}

}  // namespace sz
