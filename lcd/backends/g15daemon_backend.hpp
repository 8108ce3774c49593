#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lcd/backends/daemon_front_watch.hpp"
#include "lcd/backends/lcd_backend.hpp"
#include "platform/tcp_socket.hpp"

namespace qvo {

// The g15daemon LCD manager, spoken to directly: a pixel-buffer screen on 127.0.0.1:15550.
// When the daemon goes away the backend keeps its screen and reconnects behind it, at most
// once a second, so pages come back when the daemon does, in front (DaemonFrontWatch). No
// call waits more than 200 ms.
//
// Whoever listens on the port may be a stranger: the backend sends nothing to a listener the
// system names as another user's, and reads a bounded number of bytes a pass, so a peer that
// floods it cannot hold the loop.
struct G15DaemonSettings {
  std::function<std::unique_ptr<TcpSocket>()> makeSocket = MakeTcpSocket;
  uint16_t port = 15550;
  size_t keyWordBytes = NativeLongBytes();  // the daemon's unsigned long
  std::function<void(const std::string&)> tellUser = [](const std::string&) {};
};

class G15DaemonBackend final : public LcdBackend {
 public:
  static constexpr size_t kMostKeyBytesPerRead = 4096;

  explicit G15DaemonBackend(G15DaemonSettings settings = {});

  uint32_t Start() override;
  void Stop() override;
  uint32_t OpenScreen(std::string_view appName) override;
  void CloseScreen() override;
  uint32_t ShowFrame(const LcdBitmap& bitmap) override;
  uint32_t BringToFront() override;
  uint32_t ReadButtons(uint32_t& buttons) override;

 private:
  bool Handshake();
  bool PeerMayListen();
  bool TryConnect();
  bool EnsureConnected();
  void DrainKeyBytes();
  void TakeFrontAnswer();
  void AskAboutFront();
  void Drop();
  void TakeKeyBytes(const unsigned char* bytes, size_t count);

  G15DaemonSettings settings_;
  std::unique_ptr<TcpSocket> socket_;
  bool attempted_ = false;
  int64_t lastAttempt_ = 0;
  bool refusalTold_ = false;
  std::vector<unsigned char> pendingKeyBytes_;
  uint32_t heldButtons_ = 0;
  uint32_t pressedSinceRead_ = 0;
  DaemonFrontWatch front_;
};

// The daemon's key word (L1..L5 are bits 22..26) as soft buttons: L2..L5 are buttons 1..4;
// L1 stays the daemon's own screen-cycling key.
uint32_t SoftButtonsOfDaemonKeys(uint64_t keys);

}  // namespace qvo
