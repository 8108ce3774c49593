#pragma once
#include <cstdint>

namespace qvo {

// Keeps the applet's screen in front after g15daemon (re)connects it.
//
// A new connection is the daemon's front screen, but a daemon that is still loading its
// plugins registers its clock after it, and the clock then takes the front. The daemon
// says whether a screen is in front ('v') and whether the player chose it with L1 ('u'),
// but not who moved the front away: a newcomer and the player's L1 look the same. So the
// front is asked for again only while the daemon may still be loading (the first seconds
// after a connection), only once a connection, and never once the player has chosen the
// applet's screen with L1.
class DaemonFrontWatch {
 public:
  static constexpr int64_t kSettleMs = 5000;
  static constexpr int64_t kAskEveryMs = 200;
  // An answer lost on the way is asked for again after this long.
  static constexpr int64_t kAnswerWaitMs = 1000;

  static constexpr char kAskInFront = 'v';
  static constexpr char kAskPlayerChose = 'u';
  static constexpr char kTakeFront = 'p';

  void Connected(int64_t now);
  bool AwaitsAnswer() const { return asked_ != 0; }
  // The out-of-band byte the daemon answered to the last question.
  void TakeAnswer(char answer);
  // The out-of-band command to send now, or 0 for none.
  char Next(int64_t now);
  bool Watching() const { return watching_; }

 private:
  char Ask(char question, int64_t now);

  bool watching_ = false;
  int64_t since_ = 0;
  int64_t askedAt_ = 0;
  char asked_ = 0;
  bool inFront_ = true;
  bool askPlayerNext_ = false;
  bool tookFront_ = false;
};

}  // namespace qvo
