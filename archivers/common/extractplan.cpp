// The extraction plan both libraries follow (see extractplan.h).
#include "common/extractplan.h"

#include "common/messages.h"

namespace arc {

bool NamesDestination(bool isDir, const std::string& name) {
  if (!isDir) return false;
  for (char c : name)
    if (c != '.' && c != '/' && c != '\\') return false;
  // ".." would be the folder above: not the destination
  return name.find("..") == std::string::npos;
}

bool TakesEverything(const std::vector<std::string>& wildcards) {
  if (wildcards.empty()) return true;
  for (const std::string& w : wildcards)
    if (!w.empty() && w.find_first_not_of('*') == std::string::npos) return true;
  return false;
}

ExtractPlan PlanExtraction(const std::vector<PlanEntry>& entries, const std::vector<std::string>& wildcards) {
  ExtractPlan plan;
  plan.entries.resize(entries.size());
  bool everything = TakesEverything(wildcards);
  for (size_t i = 0; i < entries.size(); i++) {
    const PlanEntry& e = entries[i];
    PlannedEntry& p = plan.entries[i];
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
    plan.need = SumSizes(plan.need, e.size);
  }
  return plan;
}

bool BeginExtraction(const std::string& archive, const std::string& folder, bool markZone, uint64_t need,
                     ExtractTarget* target, ZoneMarker* zone, std::string* error) {
  if (!target->Begin(folder, error)) return false;
  if (markZone && zone->Begin(archive, folder)) target->SetZoneMarker(zone);
  // The declared sizes must fit on the disk: a bomb stops here, not when the disk is full.
  return target->CheckFreeSpace(need, error);
}

}  // namespace arc
