#pragma once
#include <functional>
#include <string>

namespace qvo::webtest {

// Another machine for a test that runs isolated: a network namespace of its own, joined to the
// test's by a veth pair (10.9.0.1 on the test's side; 10.9.0.2 and 10.9.0.3 on the other). A
// connection made there comes from elsewhere: no socket on the test's side holds its far end.
class OtherMachine {
 public:
  OtherMachine();  // check Ready()
  ~OtherMachine();
  OtherMachine(const OtherMachine&) = delete;
  OtherMachine& operator=(const OtherMachine&) = delete;

  bool Ready() const { return ready_; }
  // Runs what on a thread of the other machine; sockets it makes stay usable here.
  void Run(const std::function<void()>& what) const;

  static constexpr const char* kHere = "10.9.0.1";

 private:
  int namespaceFd_ = -1;
  bool ready_ = false;
};

}  // namespace qvo::webtest
