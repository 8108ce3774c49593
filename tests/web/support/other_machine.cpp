#include "tests/web/support/other_machine.hpp"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace qvo::webtest {

// A network namespace belongs to a thread: one made on a thread that then ends lives on
// through the descriptor kept of it.
OtherMachine::OtherMachine() {
  std::thread([this] {
    if (unshare(CLONE_NEWNET) == 0) namespaceFd_ = open("/proc/thread-self/ns/net", O_RDONLY);
  }).join();
  if (namespaceFd_ < 0) return;
  const std::string there =
      "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(namespaceFd_);
  const std::string setUp =
      "ip link add qvo-here type veth peer name qvo-there netns " + there +
      " && ip addr add 10.9.0.1/24 dev qvo-here && ip link set qvo-here up && nsenter --net=" +
      there +
      " sh -c 'ip addr add 10.9.0.2/24 dev qvo-there && ip addr add 10.9.0.3/24 dev qvo-there"
      " && ip link set qvo-there up && ip link set lo up'";
  ready_ = std::system(setUp.c_str()) == 0;
}

OtherMachine::~OtherMachine() {
  if (ready_) {
    const int deleted = std::system("ip link del qvo-here");  // its peer goes with it
    static_cast<void>(deleted);
  }
  if (namespaceFd_ >= 0) close(namespaceFd_);
}

void OtherMachine::Run(const std::function<void()>& what) const {
  std::thread([&] {
    if (setns(namespaceFd_, CLONE_NEWNET) == 0) what();
  }).join();
}

}  // namespace qvo::webtest
