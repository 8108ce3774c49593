#pragma once
#include <signal.h>
#include <sys/types.h>

#include <array>
#include <chrono>
#include <memory>

namespace qvo {

// A small process in the applet's process group that reports each stop signal it receives.
// The kernel does not tell a receiver whether a signal was sent to it alone or to its whole
// group: a signal the witness received as well went to the group (a kill of the group, the
// terminal's Ctrl-C or hang-up) or to every process of a session, service or process tree,
// and so reached a command in that group too. Its name, "qvo-sigwitness", and its command
// line hold no "qvo-lcd": `pkill qvo-lcd` and `pkill -f qvo-lcd` signal the applet alone.
class GroupSignalWitness {
 public:
  // Forks it; the stop signals stay blocked in it until it has its handlers. Nothing when it
  // cannot be started. Call while the applet has one thread.
  static std::unique_ptr<GroupSignalWitness> Start(const sigset_t& stopSignals);
  ~GroupSignalWitness();
  GroupSignalWitness(const GroupSignalWitness&) = delete;
  GroupSignalWitness& operator=(const GroupSignalWitness&) = delete;

  // Forgets every report read so far and reads those that came since. Call once a pass,
  // before taking the applet's own signals: a report then counts only for a signal of the
  // same pass, never for one sent to the applet alone later.
  void StartRound();
  // Whether the witness received signal too in this round, waiting up to `wait` for its
  // report. Forgets its reports of that signal.
  bool AlsoReceived(int signal, std::chrono::milliseconds wait);

 private:
  GroupSignalWitness(int reports, int life) : reports_(reports), life_(life) {}
  bool TakeReports(int waitMilliseconds);  // whether it read any

  int reports_;  // reads its reports
  int life_;     // held open while the applet lives; its closing ends the witness
  std::array<int, NSIG> reported_{};
  bool gone_ = false;
};

}  // namespace qvo
