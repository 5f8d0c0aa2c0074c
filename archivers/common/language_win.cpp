// The language of the message table from the user's UI language (Win32 layer).
#include <windows.h>

#include "common/messages.h"

namespace arc {

void ChooseUserLanguage() {
  SetLanguage(PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE ? Language::kJapanese : Language::kEnglish);
}

}  // namespace arc
