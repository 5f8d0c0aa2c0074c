// Runs an opened ZIP or 7z reader over every entry with counting sinks, and
// checks what the reader promised: results from the table, and the data of an
// entry that passed its check has the size the entry declares.
#pragma once
#include <memory>
#include <vector>

#include "sevenz/archive.h"
#include "support/fuzzsupport.h"

namespace fuzz {

class CheckingSink : public sz::ItemSink {
 public:
  explicit CheckingSink(const sz::Reader& reader) : reader_(reader), outs_(reader.items.size()) {}
  arc::OutStream* Begin(size_t i) override {
    if (i >= outs_.size()) abort();
    // One sink in three is the check-only form (no output at all).
    if (i % 3 == 2) return nullptr;
    outs_[i].reset(new CountingOut(kEntryLimit));
    return outs_[i].get();
  }
  void End(size_t i, int result, const std::string&) override {
    if (i >= outs_.size()) abort();
    CheckResult(result);
    if (result == arc::kOk && outs_[i] && outs_[i]->end_ != reader_.items[i].size) abort();
    outs_[i].reset();
  }
  enum : uint64_t { kEntryLimit = 32u << 20 };

 private:
  const sz::Reader& reader_;
  std::vector<std::unique_ptr<CountingOut>> outs_;
};

inline void ExtractAll(sz::Reader& reader) {
  QuietJob q;
  std::vector<bool> wanted(reader.items.size(), true);
  CheckingSink sink(reader);
  CheckResult(reader.Extract(wanted, sink, q.job));
}

}  // namespace fuzz
