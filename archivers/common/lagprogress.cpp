// The progress of a command whose bytes a later stage handles; see lagprogress.h.
#include "common/lagprogress.h"

namespace arc {

LagProgress::LagProgress(Job& job, uint64_t (*behind)(void*), void* context)
    : job_(job), inner_(job.progress), behind_(behind), context_(context) {
  job_.progress = this;
}

LagProgress::~LagProgress() { job_.progress = inner_; }

// Job::Item gives the count first, then the name, before the file's bytes.
void LagProgress::SetFiles(uint64_t started, uint64_t files) { started_ = started, files_ = files; }

void LagProgress::SetItem(const std::string& utf8Name) {
  waiting_.push_back(Waiting{job_.done, started_, files_, utf8Name});
  Reach(shown_);
}

void LagProgress::Reach(uint64_t handled) {
  const Waiting* last = nullptr;
  size_t n = 0;
  while (n < waiting_.size() && waiting_[n].at <= handled) last = &waiting_[n++];
  if (!last) return;
  inner_->SetFiles(last->started, last->files);
  inner_->SetItem(last->name);
  waiting_.erase(waiting_.begin(), waiting_.begin() + ptrdiff_t(n));
}

bool LagProgress::Update(uint64_t done, uint64_t total) {
  uint64_t held = behind_ ? behind_(context_) : 0;
  uint64_t handled = held < done ? done - held : 0;
  if (handled > shown_) shown_ = handled;  // never back, whatever order the counts come in
  bool going = inner_->Update(shown_, total);
  Reach(shown_);
  return going;
}

void LagProgress::CaughtUp() {
  behind_ = nullptr;
  Update(job_.done, job_.total);
}

}  // namespace arc
