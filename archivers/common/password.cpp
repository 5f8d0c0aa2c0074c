// The command's password: kept in its two forms, asked for through the
// prompt, wiped when replaced or when the command ends.
#include "common/password.h"

#include "common/results.h"
#include "common/text.h"

namespace arc {

void WipeBytes(void* p, size_t size) {
  volatile unsigned char* b = (volatile unsigned char*)p;
  while (size--) *b++ = 0;
}

void WipeString(std::string* s) {
  if (s->capacity()) WipeBytes(&(*s)[0], s->capacity());
  s->clear();
}

void WipeString(std::u16string* s) {
  if (s->capacity()) WipeBytes(&(*s)[0], s->capacity() * sizeof(char16_t));
  s->clear();
}

static thread_local CancelPoll* tPoll = nullptr;

bool CommandCancelled() { return tPoll && tPoll->Cancelled(); }

CancelPollScope::CancelPollScope(CancelPoll* poll) : before_(tPoll) { tPoll = poll; }
CancelPollScope::~CancelPollScope() { tPoll = before_; }

// Room for the longest password up front, so that setting one never moves
// the bytes and leaves a copy behind in freed memory.
Password::Password() {
  ansi.reserve(kMaxPassword);
  utf16.reserve(kMaxPassword);
  utf8.reserve(3 * kMaxPassword);
}

Password::~Password() { Clear(); }

void Password::Clear() {
  WipeString(&ansi);
  WipeString(&utf16);
  WipeString(&utf8);
}

void Password::Set(const char* a, size_t aSize, const char16_t* u, size_t uSize) {
  Clear();
  if (aSize > kMaxPassword) aSize = kMaxPassword;
  if (uSize > kMaxPassword) uSize = kMaxPassword;
  ansi.append(a, aSize);
  utf16.append(u, uSize);
  AppendUtf8(utf16, &utf8);  // utf8 has room for three bytes a unit: no copy is left behind
}

static RandomSource gRandom = nullptr;

void SetRandomSource(RandomSource source) { gRandom = source; }

bool RandomBytes(void* buf, size_t size) { return gRandom && gRandom(buf, size); }

void PasswordState::Give(const char* a, size_t aSize, const char16_t* u, size_t uSize) {
  value_.Set(a, aSize, u, uSize);
  known_ = fixed_ = true;
}

int PasswordState::Get() {
  if (known_) return kOk;
  if (refused_) return kErrPassword;
  if (!prompt_) {
    refused_ = true;
    return kErrPassword;
  }
  if (!prompt_->Ask(false, &value_)) return kErrCancelled;
  known_ = true;
  return kOk;
}

int PasswordState::Wrong() {
  confirmed_ = false;
  if (fixed_ || !prompt_) {
    refused_ = true;
    known_ = false;
    value_.Clear();
    return kErrPassword;
  }
  known_ = false;
  if (!prompt_->Ask(true, &value_)) return kErrCancelled;
  known_ = true;
  return kOk;
}

}  // namespace arc
