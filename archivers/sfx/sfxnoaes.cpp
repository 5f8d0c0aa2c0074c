// The stub asks for no password and its 7z reader makes no 7zAES coder (it
// decodes only the methods of SEVENZ_STUB_CODERS), so the reader's key store
// is a stand-in here and the stub carries no AES or SHA code.
#include "sevenz/sevenzaes.h"

namespace sz {

SevenZAesKeys::~SevenZAesKeys() {}

}  // namespace sz
