// Fake clients started and killed at random while the applet runs: after every change the
// LCD must show the client the index rules pick, and the applet must not leak descriptors.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "app/client_index.hpp"
#include "tests/e2e/support/child_process.hpp"
#include "tests/e2e/support/lcd_frames.hpp"

namespace qvo::e2e {
namespace {

using namespace std::chrono_literals;

constexpr int kClientsToStart = 1000;
constexpr size_t kMostAtOnce = 6;

// The applet's open descriptors but the process-name files it keeps, which come and go with
// the machine's processes.
int OpenDescriptors(pid_t pid) {
  // The folder is listed from the test's own process, so the descriptor opendir uses is not among
  // those counted.
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  DIR* dir = opendir(folder.c_str());
  if (!dir) return -1;
  int count = 0;
  while (const dirent* entry = readdir(dir)) {
    // Skips the "." and ".." entries, which are no descriptors.
    if (entry->d_name[0] == '.') continue;
    char target[256] = {};
    const std::string link = folder + "/" + entry->d_name;
    // readlink adds no closing zero, so the string below is built from the returned length. A
    // failed call gives an empty target, and that descriptor is still counted.
    const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    const std::string pointsTo(target, length > 0 ? static_cast<size_t>(length) : 0);
    // A target such as /proc/123/comm is left out, while another file under /proc still counts.
    const bool nameFile = pointsTo.rfind("/proc/", 0) == 0 && pointsTo.ends_with("/comm");
    if (!nameFile) ++count;
  }
  closedir(dir);
  return count;
}

// The clients as the applet's scan sees them (the system lists processes by PID), and the
// index rules applied to that list.
class ClientModel {
 public:
  // Sorting matters because a new process can have a lower PID than those running, which moves the
  // others to higher indexes. A PID used again simply takes the new name.
  void Started(pid_t pid, const std::string& name) {
    names_[pid] = name;
    running_.push_back(pid);
    std::sort(running_.begin(), running_.end());
    Scan();
  }
  // The PID must be in the list, since erasing the end iterator is undefined.
  void Ended(pid_t pid) {
    running_.erase(std::find(running_.begin(), running_.end(), pid));
    Scan();
  }
  bool AnyRunning() const { return !running_.empty(); }
  size_t Running() const { return running_.size(); }
  // Needs at least one running client: with none, size() - 1 would wrap round to the largest
  // size_t.
  pid_t Pick(std::mt19937& random) const {
    return running_[std::uniform_int_distribution<size_t>(0, running_.size() - 1)(random)];
  }
  LcdFrame Expected() const {
    if (running_.empty()) return ExpectedStatusFrame();
    const pid_t shown = table_.clientPids[static_cast<size_t>(table_.currentClient)];
    return ExpectedStatsFrame(FakeDefaults(names_.at(shown)), table_.currentClient);
  }

 private:
  // Clients fill the slots from 1: PIDs 300 and 420 go to slots 1 and 2. The table lives on
  // between scans, so FollowScan starts from the client shown before. With no clients it is not
  // called, and Expected picks the status frame instead.
  void Scan() {
    table_.clientCount = static_cast<int32_t>(running_.size());
    for (size_t i = 0; i < running_.size(); ++i) table_.clientPids[i + 1] = running_[i];
    if (table_.clientCount > 0) FollowScan(table_);
  }
  std::vector<pid_t> running_;
  std::map<pid_t, std::string> names_;
  ClientTable table_;
};

TEST(Churn, AThousandClientsComeAndGoWhileTheAppletFollowsTheIndexRules) {
  const std::string framePath = "/tmp/qvo-churn-" + std::to_string(getpid()) + ".pgm";
  ChildProcess applet({QVO_APPLET_PATH, "--lcd", "file:" + framePath, "--interval-ms", "10"});
  // The first frame shows that the applet is up, so the descriptor count taken next is that of an
  // applet at work with no clients.
  ASSERT_TRUE(WaitForFrame(
                  framePath, [](const LcdFrame&) { return true; }, 5s)
                  .matched);
  const int descriptorsAtStart = OpenDescriptors(applet.Pid());
  // The fixed seed repeats the same sequence of random numbers in every run, though the PIDs
  // differ.
  std::mt19937 random(20261216);
  std::map<pid_t, std::unique_ptr<ChildProcess>> clients;
  ClientModel model;
  int started = 0;
  // Goes on after the last start until every client is killed, so the run ends with none, as it
  // began.
  for (int step = 0; started < kClientsToStart || model.AnyRunning(); ++step) {
    // With no client running the step must start one, and with six it must kill one. In between a
    // coin decides, until all 1000 have been started.
    const bool start =
        started < kClientsToStart &&
        (!model.AnyRunning() || (model.Running() < kMostAtOnce && random() % 2 == 0));
    if (start) {
      const std::string name = "Churn" + std::to_string(started++);
      auto client = std::make_unique<ChildProcess>(
          std::vector<std::string>{QVO_FAKE_CLIENT_PATH, "--name", name});
      // The model learns of a client only after it reports ready, so the expected frame never runs
      // ahead of it.
      ASSERT_EQ(client->ReadLine(5s), "ready");
      model.Started(client->Pid(), name);
      clients[client->Pid()] = std::move(client);
    } else {
      const pid_t victim = model.Pick(random);
      clients[victim]->Signal(SIGKILL);
      // Waiting for the end keeps a process still dying from being listed after the model has
      // dropped it.
      ASSERT_TRUE(clients[victim]->Wait(5s).has_value());
      clients.erase(victim);
      model.Ended(victim);
    }
    const LcdFrame expected = model.Expected();
    // The applet needs a scan to catch up, so the frame is polled for up to 3 seconds. The clock
    // is left out of the comparison because it moves on meanwhile.
    const FrameWait wait = WaitForFrame(
        framePath, [&](const LcdFrame& frame) { return SameButClock(frame, expected); }, 3s);
    ASSERT_TRUE(wait.matched) << "step " << step << ", expected:\n"
                              << FrameArt(expected) << "shown:\n"
                              << (wait.last ? FrameArt(*wait.last) : "(none)");
    if (step % 100 == 0) {
      ASSERT_LE(OpenDescriptors(applet.Pid()), descriptorsAtStart) << "step " << step;
    }
  }
  // No clients are left, as when the first count was taken, so the two must be equal.
  EXPECT_EQ(OpenDescriptors(applet.Pid()), descriptorsAtStart);
  applet.Signal(SIGTERM);
  EXPECT_EQ(applet.Wait(2s), 0);
  std::remove(framePath.c_str());
}

}  // namespace
}  // namespace qvo::e2e
