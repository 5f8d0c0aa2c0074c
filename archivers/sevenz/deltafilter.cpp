// Delta (7z method 03): each byte was stored as its difference from the
// byte distance places before it; the one property byte is distance - 1.
// The LZMA SDK's Delta.c adds them back.
#include <Delta.h>

#include "common/messages.h"
#include "common/results.h"
#include "sevenz/coder.h"

namespace sz {

namespace {

class DeltaFilter : public Source {
 public:
  DeltaFilter(SourcePtr in, unsigned distance) : in_(std::move(in)), distance_(distance) { Delta_Init(state_); }
  bool Read(uint8_t* buf, size_t size, size_t* got, std::string* error) override {
    if (!in_->Read(buf, size, got, error)) return false;
    Delta_Decode(state_, distance_, buf, *got);
    return true;
  }

 private:
  SourcePtr in_;
  unsigned distance_;
  Byte state_[DELTA_STATE_SIZE];
};

}  // namespace

int NewDeltaFilter(SourcePtr in, const uint8_t* props, size_t propsSize, SourcePtr* made, std::string* error) {
  if (propsSize != 1) {
    *error = arc::Msg<arc::kMsgBadProperties>("Delta");
    return arc::kErrUnsupported;
  }
  made->reset(new DeltaFilter(std::move(in), unsigned(props[0]) + 1));
  return arc::kOk;
}

}  // namespace sz
