// The password dialog, built in memory (the libraries carry no resources),
// and the -p switch taken out of the command before anything else sees it.
#include "common/password_win.h"

#include <cstring>
#include <vector>

#include "common/messages.h"
#include "common/module_win.h"
#include "common/syslib_win.h"
#include "common/text.h"

namespace arc {

// An in-memory dialog template: DLGTEMPLATE, then per control a
// DLGITEMTEMPLATE on a DWORD boundary; texts are filled in at WM_INITDIALOG.
static void Align(std::vector<WORD>& t) {
  // An odd number of WORDs ends two bytes off a DWORD boundary: 33 get one zero appended, 34 none.
  if (t.size() & 1) t.push_back(0);
}

static void AddItem(std::vector<WORD>& t, DWORD style, short x, short y, short cx, short cy, WORD id, WORD cls) {
  Align(t);
  DLGITEMTEMPLATE it = {style | WS_CHILD | WS_VISIBLE, 0, x, y, cx, cy, id};
  const WORD* w = (const WORD*)&it;
  t.insert(t.end(), w, w + sizeof it / sizeof(WORD));
  t.push_back(0xFFFF);  // a predefined class by its atom
  t.push_back(cls);
  t.push_back(0);       // no text
  t.push_back(0);       // no creation data
}

// The byte form of a password (the ZIP encryptions): the ANSI code page when
// it holds every character, without best fit (a password with an e acute must
// not turn into one with a plain e); otherwise its UTF-8 bytes. At most size
// bytes; the length, 0 when it does not fit.
static int AnsiPasswordForm(const wchar_t* wide, int wn, char* out, int size) {
  if (wn <= 0) return 0;
  BOOL lossy = FALSE;
  int an = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, wn, out, size, nullptr, &lossy);
  if (an > 0 && !lossy) return an;
  an = WideCharToMultiByte(CP_UTF8, 0, wide, wn, out, size, nullptr, nullptr);
  return an > 0 ? an : 0;
}

static std::vector<WORD> MakeTemplate() {
  std::vector<WORD> t;
  // The 4 is the number of controls and must match the AddItem calls below. DS_SETFONT is what
  // makes the font size and name after the title part of the template.
  DLGTEMPLATE d = {DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 4, 0, 0, 220, 74};
  const WORD* w = (const WORD*)&d;
  t.insert(t.end(), w, w + sizeof d / sizeof(WORD));
  t.push_back(0);  // no menu
  t.push_back(0);  // the dialog class
  t.push_back(0);  // the title comes at WM_INITDIALOG
  t.push_back(9);  // font size, then its name
  for (const wchar_t* f = L"MS UI Gothic"; *f; f++) t.push_back(WORD(*f));
  t.push_back(0);
  AddItem(t, SS_LEFT | SS_NOPREFIX, 7, 7, 206, 24, kPasswordTextId, 0x0082);
  AddItem(t, ES_PASSWORD | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 34, 206, 13, kPasswordEditId, 0x0081);
  AddItem(t, BS_DEFPUSHBUTTON | WS_TABSTOP, 106, 54, 50, 14, IDOK, 0x0080);
  AddItem(t, BS_PUSHBUTTON | WS_TABSTOP, 163, 54, 50, 14, IDCANCEL, 0x0080);
  return t;
}

INT_PTR CALLBACK PasswordDialog::DialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  PasswordDialog* self = (PasswordDialog*)GetWindowLongPtrA(dlg, DWLP_USER);
  switch (msg) {
    case WM_INITDIALOG: {
      self = (PasswordDialog*)lp;
      SetWindowLongPtrA(dlg, DWLP_USER, (LONG_PTR)self);
      SetWindowTextW(dlg, Utf8ToWide(Msg<kMsgPasswordTitle>()).c_str());
      std::wstring name = Utf8ToWide(self->archive_);
      size_t slash = name.find_last_of(L"\\/");
      if (slash != std::wstring::npos) name.erase(0, slash + 1);
      std::wstring text = Utf8ToWide(self->retry_ ? Msg<kMsgPasswordRetry>() : Msg<kMsgPasswordAsk>());
      text += L"\r\n";
      text += name;
      SetDlgItemTextW(dlg, kPasswordTextId, text.c_str());
      SendDlgItemMessageW(dlg, kPasswordEditId, EM_LIMITTEXT, kMaxPassword, 0);
      SetDlgItemTextW(dlg, IDOK, Utf8ToWide(Msg<kMsgPasswordOk>()).c_str());
      SetDlgItemTextW(dlg, IDCANCEL, Utf8ToWide(Msg<kMsgProgressCancel>()).c_str());
      SetFocus(GetDlgItem(dlg, kPasswordEditId));
      return FALSE;  // the focus is set
    }
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK && self) {
        wchar_t wide[kMaxPassword + 1];
        char ansi[4 * kMaxPassword + 4];
        int wn = GetDlgItemTextW(dlg, kPasswordEditId, wide, kMaxPassword + 1);
        int an = AnsiPasswordForm(wide, wn, ansi, sizeof ansi);
        static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 on Windows");
        self->out_->Set(ansi, size_t(an > 0 ? an : 0), (const char16_t*)wide, size_t(wn > 0 ? wn : 0));
        SecureZeroMemory(wide, sizeof wide);
        SecureZeroMemory(ansi, sizeof ansi);
        SetDlgItemTextW(dlg, kPasswordEditId, L"");
        EndDialog(dlg, IDOK);
        return TRUE;
      }
      if (LOWORD(wp) == IDCANCEL) {
        SetDlgItemTextW(dlg, kPasswordEditId, L"");
        EndDialog(dlg, IDCANCEL);
        return TRUE;
      }
      break;
  }
  return FALSE;
}

// Blocks until the dialog ends. A dialog that could not be created returns 0 or -1, so it reads as
// a cancel.
bool PasswordDialog::Ask(bool retry, Password* out) {
  retry_ = retry;
  out_ = out;
  std::vector<WORD> t = MakeTemplate();
  INT_PTR r = DialogBoxIndirectParamW(ThisModule(), (LPCDLGTEMPLATEW)t.data(), owner_, DialogProc, (LPARAM)this);
  return r == IDOK;
}

bool TakePasswordSwitch(const char* name, Job& job, bool utf8) {
  bool found = false;
  size_t len = strlen(name);
  std::vector<std::string>& sw = job.cmd.switches;
  for (size_t i = 0; i < sw.size();) {
    std::string& s = sw[i];
    if (s.size() < len || _strnicmp(s.c_str(), name, len) != 0) {
      i++;
      continue;
    }
    wchar_t wide[kMaxPassword + 1];
    size_t an = std::min(s.size() - len, size_t(kMaxPassword));
    int wn = an ? MultiByteToWideChar(utf8 ? CP_UTF8 : CP_ACP, 0, s.data() + len, int(an), wide, kMaxPassword) : 0;
    if (utf8) {
      // The UTF-8 switch: the byte form is made as the dialog makes it.
      char bytes[4 * kMaxPassword + 4];
      int bn = AnsiPasswordForm(wide, wn, bytes, sizeof bytes);
      job.password.Give(bytes, size_t(bn), (const char16_t*)wide, size_t(wn > 0 ? wn : 0));
      SecureZeroMemory(bytes, sizeof bytes);
    } else {
      job.password.Give(s.data() + len, an, (const char16_t*)wide, size_t(wn > 0 ? wn : 0));
    }
    SecureZeroMemory(wide, sizeof wide);
    WipeString(&s);
    sw.erase(sw.begin() + long(i));
    found = true;
  }
  return found;
}

// Both are looked up in the system folder once; bcrypt.dll's is the one of
// today's Windows, advapi32.dll's (SystemFunction036) the older one.
bool SystemRandom(void* buf, size_t size) {
  typedef LONG(WINAPI * BCryptGenRandomFn)(void*, PUCHAR, ULONG, ULONG);
  typedef BOOLEAN(WINAPI * RtlGenRandomFn)(PVOID, ULONG);
  static BCryptGenRandomFn bcrypt = nullptr;
  static RtlGenRandomFn rtl = nullptr;
  static bool looked = false;
  if (!looked) {
    if (HMODULE m = LoadSystemLibrary(L"bcrypt.dll")) bcrypt = (BCryptGenRandomFn)(void*)GetProcAddress(m, "BCryptGenRandom");
    if (HMODULE m = LoadSystemLibrary(L"advapi32.dll")) rtl = (RtlGenRandomFn)(void*)GetProcAddress(m, "SystemFunction036");
    looked = true;
  }
  const ULONG kUseSystemPreferredRng = 2;  // BCRYPT_USE_SYSTEM_PREFERRED_RNG
  if (size > 0xFFFFFFFFu) return false;
  if (bcrypt && bcrypt(nullptr, (PUCHAR)buf, ULONG(size), kUseSystemPreferredRng) == 0) return true;
  return rtl && rtl(buf, ULONG(size));
}

}  // namespace arc
