// The branch filters of 7z (BCJ for x86, ARM, ARM-Thumb, ARM64, PowerPC,
// IA-64, SPARC, RISC-V): the encoder turned the relative targets of calls
// and branches into absolute addresses; decoding turns them back. The
// converters are the LZMA SDK's (Bra.c, Bra86.c, BraIA64.c). An optional
// 4-byte property gives the address of the first byte.
#include <Bra.h>

#include <algorithm>
#include <cstring>

#include "common/messages.h"
#include "common/results.h"
#include "sevenz/coder.h"

namespace sz {

namespace {

class BranchFilter : public Source {
 public:
  BranchFilter(SourcePtr in, Branch cpu, uint32_t pc) : in_(std::move(in)), cpu_(cpu), pc_(pc), buf_(kBlock) {}

  bool Read(uint8_t* out, size_t size, size_t* got, std::string* error) override {
    *got = 0;
    while (ready_ == pos_) {
      // Move the bytes not yet converted (an instruction cut by the block end) to the front.
      memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
      end_ -= pos_;
      ready_ = pos_ = 0;
      while (!ended_ && end_ < buf_.size()) {
        size_t k = 0;
        if (!in_->Read(buf_.data() + end_, buf_.size() - end_, &k, error)) return false;
        if (k == 0) ended_ = true;
        end_ += k;
      }
      size_t done = Convert(buf_.data(), end_);
      pc_ += uint32_t(done);
      ready_ = done;
      if (ended_) ready_ = end_;  // the tail too short for an instruction stays as it is
      if (ready_ == 0) return true;
    }
    size_t k = std::min(size, ready_ - pos_);
    memcpy(out, buf_.data() + pos_, k);
    pos_ += k;
    *got = k;
    return true;
  }

 private:
  static const size_t kBlock = 1 << 18;
  size_t Convert(uint8_t* p, size_t n) {
    switch (cpu_) {
      case Branch::kX86: return size_t(z7_BranchConvSt_X86_Dec(p, n, pc_, &x86State_) - p);
      case Branch::kArm: return size_t(z7_BranchConv_ARM_Dec(p, n, pc_) - p);
      case Branch::kArmThumb: return size_t(z7_BranchConv_ARMT_Dec(p, n, pc_) - p);
      case Branch::kArm64: return size_t(z7_BranchConv_ARM64_Dec(p, n, pc_) - p);
      case Branch::kPowerPc: return size_t(z7_BranchConv_PPC_Dec(p, n, pc_) - p);
      case Branch::kIa64: return size_t(z7_BranchConv_IA64_Dec(p, n, pc_) - p);
      case Branch::kSparc: return size_t(z7_BranchConv_SPARC_Dec(p, n, pc_) - p);
      case Branch::kRiscV: return size_t(z7_BranchConv_RISCV_Dec(p, n, pc_) - p);
    }
    return n;
  }
  SourcePtr in_;
  Branch cpu_;
  uint32_t pc_, x86State_ = Z7_BRANCH_CONV_ST_X86_STATE_INIT_VAL;
  std::vector<uint8_t> buf_;
  size_t pos_ = 0, ready_ = 0, end_ = 0;
  bool ended_ = false;
};

}  // namespace

int NewBranchFilter(SourcePtr in, Branch cpu, const uint8_t* props, size_t propsSize, SourcePtr* made,
                    std::string* error) {
  uint32_t pc = 0;
  if (propsSize == 4) {
    pc = arc::Get32(props);
  } else if (propsSize != 0) {
    static const char* const kNames[] = {"BCJ", "ARM", "ARMT", "ARM64", "PPC", "IA64", "SPARC", "RISCV"};
    *error = arc::Msg<arc::kMsgBadProperties>(kNames[int(cpu)]);
    return arc::kErrUnsupported;
  }
  made->reset(new BranchFilter(std::move(in), cpu, pc));
  return arc::kOk;
}

}  // namespace sz
