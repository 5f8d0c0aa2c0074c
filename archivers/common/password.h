// The password of one command: where it comes from (the -p switch or the
// library's own dialog), the forms the formats need, and the wiping of every
// copy when the command ends. No windows.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace arc {

// Overwrites size bytes in a way the compiler cannot drop as a dead store.
void WipeBytes(void* p, size_t size);
void WipeString(std::string* s);
void WipeString(std::u16string* s);

// The longest password taken, in bytes of the ANSI code page.
enum : size_t { kMaxPassword = 256 };

// A password in the forms the formats use: the bytes of the ANSI code page
// (ZIP's traditional encryption), UTF-16LE (7zAES) and UTF-8 (WinZip AES).
// Wiped when it goes.
struct Password {
  Password();
  ~Password();
  Password(const Password&) = delete;
  Password& operator=(const Password&) = delete;
  void Clear();
  void Set(const char* ansi, size_t ansiSize, const char16_t* utf16, size_t utf16Size);
  std::string ansi;
  std::u16string utf16;
  std::string utf8;  // made from utf16
};

// Random bytes for salts, IVs and encryption headers. The Win32 layer sets
// the system's random source for every command; native tests and the fuzz
// programs set their own. Without one, RandomBytes fails and nothing is
// encrypted.
typedef bool (*RandomSource)(void* buf, size_t size);
void SetRandomSource(RandomSource source);
bool RandomBytes(void* buf, size_t size);

// Asks the user for a password (the Win32 layer's dialog).
class PasswordPrompt {
 public:
  virtual ~PasswordPrompt() {}
  // retry: the password given before was wrong. False when the user cancelled.
  virtual bool Ask(bool retry, Password* out) = 0;
};

// Whether the user cancelled, for long work on a password (a key derivation
// of millions of rounds) deep in a decoder that has no Job at hand. The
// frame sets one for the command it runs on its thread (CancelPollScope).
class CancelPoll {
 public:
  virtual ~CancelPoll() {}
  virtual bool Cancelled() = 0;
};
// True once the user cancelled the command that runs on this thread (false
// when no poll is set).
bool CommandCancelled();
class CancelPollScope {
 public:
  explicit CancelPollScope(CancelPoll* poll);
  ~CancelPollScope();
  CancelPollScope(const CancelPollScope&) = delete;
  CancelPollScope& operator=(const CancelPollScope&) = delete;

 private:
  CancelPoll* before_;
};

// One command's password: asked once and tried on every encrypted entry.
class PasswordState {
 public:
  // The password of the -p switch: no dialog opens, a wrong one ends the command.
  void Give(const char* ansi, size_t ansiSize, const char16_t* utf16, size_t utf16Size);
  void SetPrompt(PasswordPrompt* prompt) { prompt_ = prompt; }
  // The password to try on an encrypted entry: kOk with Value() set,
  // kErrCancelled when the user cancelled the dialog, kErrPassword when there
  // is no way to get one.
  int Get();
  // The password tried was wrong: kOk with a new one from the dialog,
  // kErrCancelled, or kErrPassword (it came from -p, or there is no dialog).
  int Wrong();
  // A password that decoded an entry whole: later ones need no extra check.
  void Confirm() { confirmed_ = known_; }
  bool Confirmed() const { return confirmed_; }
  // The password came with the command (-p), not from the dialog.
  bool Given() const { return fixed_; }
  const Password& Value() const { return value_; }

 private:
  Password value_;
  PasswordPrompt* prompt_ = nullptr;
  bool known_ = false, fixed_ = false, confirmed_ = false, refused_ = false;
};

}  // namespace arc
