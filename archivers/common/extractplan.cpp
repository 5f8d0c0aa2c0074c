// The extraction plan both libraries follow (see extractplan.h).
#include "common/extractplan.h"

#include <set>

#include "common/messages.h"
#include "common/text.h"

namespace arc {

// An empty name passes the loop and counts as the destination, and so does "./."; "./.." or "..."
// does not, and goes on to MakeSafeEntryName, which refuses it.
bool NamesDestination(bool isDir, const std::string& name) {
  if (!isDir) return false;
  for (char c : name)
    if (c != '.' && c != '/' && c != '\\') return false;
  // ".." would be the folder above: not the destination
  return name.find("..") == std::string::npos;
}

bool TakesEverything(const std::vector<std::string>& wildcards) {
  if (wildcards.empty()) return true;
  // An empty pattern is passed over first, since find_first_not_of gives npos for it just as for
  // "**".
  for (const std::string& w : wildcards)
    if (!w.empty() && w.find_first_not_of('*') == std::string::npos) return true;
  return false;
}

const char* const kKeepMacSwitch = "mac";

// Mac side files left out count as matches, so a command that asked only for them does not end as
// one that matched nothing.
bool MatchesNothing(const ExtractPlan& plan, const std::vector<std::string>& wildcards) {
  return !wildcards.empty() && !TakesEverything(wildcards) &&
         plan.files + plan.folders + plan.refused + plan.macLeftOut == 0;
}

static std::string Slashed(const std::string& name) {
  std::string s = name;
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

bool IsMacSideFile(const std::string& name) {
  std::string s = Slashed(name);
  while (!s.empty() && s[0] == '/') s.erase(0, 1);
  while (!s.empty() && s.back() == '/') s.pop_back();
  // Only a top folder of exactly this spelling counts: "__MACOSX/a" does, "x/__MACOSX/a" does not.
  // A .DS_Store counts at any depth.
  if (s == "__MACOSX" || s.compare(0, 9, "__MACOSX/") == 0) return true;
  size_t slash = s.find_last_of('/');
  return s.substr(slash == std::string::npos ? 0 : slash + 1) == ".DS_Store";
}

// The names entries are written under: composed, unless that would give one
// entry another's name (then it keeps its own).
static std::vector<std::string> ComposedNames(const std::vector<PlanEntry>& entries) {
  std::vector<std::string> names(entries.size());
  std::set<std::string> taken;
  // Every stored name is reserved before the first one is composed, so an entry further on in the
  // archive keeps its name too. Case and separators are evened out, as "A\b" and "a/b" land on the
  // same file.
  for (const PlanEntry& e : entries)
    if (e.nameKnown) taken.insert(LowerAscii(Slashed(e.name)));
  for (size_t i = 0; i < entries.size(); i++) {
    names[i] = entries[i].name;
    if (!entries[i].nameKnown) continue;
    std::string c = ComposeNames(entries[i].name);
    if (c == entries[i].name) continue;
    // The insert fails when the name is a stored one or was composed for an earlier entry; of two
    // entries that compose alike, the first gets the name.
    if (taken.insert(LowerAscii(Slashed(c))).second) names[i] = c;
  }
  return names;
}

ExtractPlan PlanExtraction(const std::vector<PlanEntry>& entries, const std::vector<std::string>& wildcards,
                           bool keepMac) {
  ExtractPlan plan;
  plan.entries.resize(entries.size());
  bool everything = TakesEverything(wildcards);
  const std::vector<std::string> names = ComposedNames(entries);
  for (size_t i = 0; i < entries.size(); i++) {
    PlanEntry e = entries[i];
    e.name = names[i];
    PlannedEntry& p = plan.entries[i];
    // A step starts as kSkip, so a continue without this call leaves the entry skipped and
    // uncounted.
    auto refuse = [&](const std::string& reason) {
      p.step = PlanStep::kRefuse;
      p.reason = reason;
      plan.refused++;
    };
    if (!e.nameKnown) {
      if (everything) refuse(std::string());
      continue;
    }
    if (NamesDestination(e.isDir, e.name)) continue;
    std::string reason;
    if (!MakeSafeEntryName(e.name, &p.safeName, &reason)) {
      p.safeName.clear();
      std::string raw = e.name;
      for (char& c : raw)
        if (c == '\\') c = '/';
      if (EntryMatches(raw, wildcards)) refuse(reason);
      continue;
    }
    if (!EntryMatches(p.safeName, wildcards)) continue;
    // Tested after the wildcards, so only files asked for are counted, and before links, so a link
    // under __MACOSX/ is left out, not refused.
    if (!keepMac && IsMacSideFile(p.safeName)) {
      p.safeName.clear();
      plan.macLeftOut++;
      continue;
    }
    if (e.isLink) {
      refuse(e.linkTarget.empty() ? Msg<kMsgReasonLinksNotCreated>() : Msg<kMsgReasonSymlinkTo>(e.linkTarget));
      continue;
    }
    if (e.isDir) {
      p.step = PlanStep::kFolder;
      plan.folders++;
      continue;
    }
    p.step = PlanStep::kFile;
    plan.files++;
    // The sum stays at UINT64_MAX instead of wrapping.
    plan.need = SumSizes(plan.need, e.size);
  }
  return plan;
}

bool BeginExtraction(const std::string& archive, const std::string& folder, bool markZone, uint64_t need,
                     ExtractTarget* target, ZoneMarker* zone, std::string* error) {
  if (!target->Begin(folder, error)) return false;
  // The target keeps this pointer, so zone must outlive its last MarkFile.
  if (markZone && zone->Begin(archive, folder)) target->SetZoneMarker(zone);
  // The declared sizes must fit on the disk: a bomb stops here, not when the disk is full.
  if (target->CheckFreeSpace(need, error)) return true;
  // Removes only folders that Begin created; one that existed before stays.
  target->RemoveIfEmpty();
  return false;
}

}  // namespace arc
