// The progress of a command whose bytes a later stage handles on other
// threads after the command has counted them (7z's compression in blocks on
// the workers). No windows.h.
#pragma once
#include <cstdint>
#include <deque>
#include <string>

#include "common/frame.h"

namespace arc {

// Stands in for the job's progress while it lives: of the bytes the command
// counts, it shows only those the stage has handled (the count less what
// behind(context) says it still holds), and each file's count and name from
// when the stage has reached the file's first byte, so that neither the bar
// nor the files run ahead of the work and then wait at the end.
class LagProgress : public Progress {
 public:
  LagProgress(Job& job, uint64_t (*behind)(void* context), void* context);
  ~LagProgress() override;  // the job's own progress again
  LagProgress(const LagProgress&) = delete;
  LagProgress& operator=(const LagProgress&) = delete;

  // The stage has handled everything: the files still waiting are counted,
  // the last one named, and all the bytes shown.
  void CaughtUp();

  void SetItem(const std::string& utf8Name) override;
  bool Update(uint64_t done, uint64_t total) override;
  void SetFiles(uint64_t started, uint64_t files) override;

 private:
  struct Waiting {
    uint64_t at;  // the file's first byte, in the bytes counted
    uint64_t started, files;
    std::string name;
  };
  // Shows the files whose first byte the stage has reached.
  void Reach(uint64_t handled);
  Job& job_;
  Progress* inner_;
  uint64_t (*behind_)(void*);
  void* context_;
  uint64_t shown_ = 0, started_ = 0, files_ = 0;
  std::deque<Waiting> waiting_;
};

}  // namespace arc
