#include "lcd/backends/daemon_front_watch.hpp"

namespace qvo {
namespace {

// g15daemon answers 'v' with the digit, 'u' with the byte itself (other builds with the digit).
bool IsYes(char answer) { return answer == '1' || answer == 1; }

}  // namespace

void DaemonFrontWatch::Connected(int64_t now) {
  *this = DaemonFrontWatch{};
  watching_ = true;
  since_ = now;
  askedAt_ = now - kAskEveryMs;  // the first question goes out at once
}

void DaemonFrontWatch::TakeAnswer(char answer) {
  const char question = asked_;
  asked_ = 0;
  if (question == kAskInFront) {
    inFront_ = IsYes(answer);
    askPlayerNext_ = inFront_;
  } else if (question == kAskPlayerChose && IsYes(answer)) {
    watching_ = false;  // the player steers with L1 from now on
  }
}

char DaemonFrontWatch::Next(int64_t now) {
  if (!watching_) return 0;
  if (now - since_ > kSettleMs) {
    watching_ = false;
    return 0;
  }
  if (!inFront_ && !tookFront_) {
    tookFront_ = true;
    inFront_ = true;
    return kTakeFront;
  }
  if (asked_ != 0 && now - askedAt_ < kAnswerWaitMs) return 0;
  if (askPlayerNext_) {
    askPlayerNext_ = false;
    return Ask(kAskPlayerChose, now);
  }
  return now - askedAt_ >= kAskEveryMs ? Ask(kAskInFront, now) : 0;
}

char DaemonFrontWatch::Ask(char question, int64_t now) {
  asked_ = question;
  askedAt_ = now;
  return question;
}

}  // namespace qvo
