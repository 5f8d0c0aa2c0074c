// Command text parser: tokens separated by blanks, quotes removed, switches marked.
#include "common/cmdline.h"

#include <cstring>

#include "common/messages.h"
#include "common/password.h"

namespace arc {

static bool IsBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

static char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

static bool StartsWithNoCase(const std::string& s, const char* prefix) {
  size_t n = strlen(prefix);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; i++)
    if (LowerAscii(s[i]) != LowerAscii(prefix[i])) return false;
  return true;
}

// True for a token that, without its quotes, is the password switch.
// Compared in place: no copy of the password is made.
static bool IsPasswordToken(const std::string& tok, const char* passwordSwitch) {
  if (!passwordSwitch || tok.empty() || tok[0] != '-') return false;
  size_t n = strlen(passwordSwitch);
  if (tok.size() < n + 1) return false;
  for (size_t i = 0; i < n; i++)
    if (LowerAscii(tok[i + 1]) != LowerAscii(passwordSwitch[i])) return false;
  return true;
}

bool ParseCommandText(const char* text, ParsedCommand* out, std::string* error, LeadByteTest isLeadByte,
                      const char* passwordSwitch) {
  *out = ParsedCommand();
  if (!text) {
    *error = Msg<kMsgNoCommandText>();
    return false;
  }
  const unsigned char* p = (const unsigned char*)text;
  bool first = true;
  // A switch may carry a password: the token is built in one buffer that is
  // wiped after each use, and switches are made in place in a vector that
  // does not grow (a move would leave copies in freed memory).
  std::string tok;
  struct WipeOnReturn {
    std::string& s;
    ~WipeOnReturn() { WipeString(&s); }
  } wipeTok{tok};
  tok.reserve(strlen(text));
  // Paths are wiped with the command too (one may be a password typed in
  // the wrong place), so neither vector may grow and leave copies behind:
  // every switch starts with a dash, every token after a blank or at the start.
  size_t dashes = 0, tokens = 1;
  for (const char* d = text; *d; d++) {
    dashes += *d == '-';
    tokens += IsBlank((unsigned char)*d);
  }
  out->switches.reserve(dashes);
  out->args.reserve(tokens);
  while (*p) {
    while (*p && IsBlank(*p)) p++;
    if (!*p) break;
    WipeString(&tok);
    bool quoted = false, switchTok = (*p == '-'), anyQuote = false;
    while (*p && (quoted || !IsBlank(*p))) {
      if (*p == '"') {
        quoted = !quoted;
        anyQuote = true;
        p++;
      } else if (isLeadByte(*p) && p[1]) {
        tok.push_back(char(p[0]));
        tok.push_back(char(p[1]));
        p += 2;
      } else {
        tok.push_back(char(*p++));
      }
    }
    if (first) {
      first = false;
      if (switchTok || tok.size() != 1 || !((tok[0] >= 'a' && tok[0] <= 'z') || (tok[0] >= 'A' && tok[0] <= 'Z'))) {
        *error = Msg<kMsgNoCommandLetter>();
        return false;
      }
      out->letter = LowerAscii(tok[0]);
      continue;
    }
    if (!switchTok && IsPasswordToken(tok, passwordSwitch)) switchTok = true;
    if (switchTok) {
      out->switches.emplace_back(tok, 1);
    } else if (!tok.empty() || anyQuote) {
      if (tok.empty()) {
        *error = Msg<kMsgEmptyQuotedPath>();
        return false;
      }
      out->args.push_back(tok);
    }
  }
  if (first) {
    *error = Msg<kMsgEmptyCommandText>();
    return false;
  }
  return true;
}

bool HasSwitch(const ParsedCommand& cmd, const char* name) {
  for (const std::string& s : cmd.switches)
    if (s.size() == strlen(name) && StartsWithNoCase(s, name)) return true;
  return false;
}

const std::string* FindSwitchValue(const ParsedCommand& cmd, const char* prefix, std::string* value) {
  const std::string* found = nullptr;
  for (const std::string& s : cmd.switches)
    if (StartsWithNoCase(s, prefix)) found = &s;
  if (found) *value = found->substr(strlen(prefix));
  return found;
}

}  // namespace arc
