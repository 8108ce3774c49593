#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "lcd/lcd_sdk.hpp"
#include "lcd/lcd_bitmap.hpp"

namespace qvo::test {

// One SDK call as the LCD side made it. Fields that a call does not take keep their defaults.
struct SdkCall {
  std::string name;  // init, deinit, connect, disconnect, open, close, update, foreground, buttons
  std::string appName;
  int32_t isPersistent = -1;
  int32_t isAutostartable = -1;
  bool callbacksNull = false;
  int32_t index = -1;
  int32_t foreground = -1;
  int32_t device = 0;
  int32_t connection = 0;
  uint32_t result = 0;
};

// An LcdSdk that records every call and answers from a script: per call name a standing
// answer (0 unless set) and answers for the next calls only. Connect and open hand out fresh
// non-zero handles when they succeed; the button read writes the next queued word on success.
class RecordingSdk final : public LcdSdk {
 public:
  // Every call of that name from now on answers result.
  void Answer(const std::string& name, uint32_t result) { standing_[name] = result; }
  // The next call of that name answers result; later ones fall back to the standing answer.
  void AnswerOnce(const std::string& name, uint32_t result) { once_[name].push_back(result); }
  // No LCD manager installed: init says it cannot be reached, every other call that the
  // SDK is not initialised.
  void MimicMissingManager() {
    for (const char* name :
         {"deinit", "connect", "disconnect", "open", "close", "update", "foreground", "buttons"}) {
      Answer(name, kLcdServiceNotActive);
    }
    Answer("deinit", kLcdSuccess);
    Answer("init", kLcdServerUnavailable);
  }
  // The word that the next successful button read reports (0 once the queue is empty).
  void PressButtons(uint32_t word) { buttonWords_.push_back(word); }

  const std::vector<SdkCall>& Calls() const { return calls_; }
  std::vector<std::string> CallNames() const {
    std::vector<std::string> names;
    for (const SdkCall& call : calls_) names.push_back(call.name);
    return names;
  }
  // The only call of that name; throws (and so fails the test) when there is not exactly one.
  const SdkCall& Only(const std::string& name) const {
    const SdkCall* found = nullptr;
    for (const SdkCall& call : calls_) {
      if (call.name != name) continue;
      if (found) throw std::logic_error("more than one SDK call " + name);
      found = &call;
    }
    if (!found) throw std::logic_error("no SDK call " + name);
    return *found;
  }
  void Forget() { calls_.clear(); }
  const std::optional<LcdBitmap>& LastBitmap() const { return lastBitmap_; }
  // Where the caller kept the bitmap last sent: the same object again means no copy was made.
  const LcdBitmap* LastBitmapAddress() const { return lastBitmapAddress_; }
  int32_t LastConnection() const { return nextConnection_ - 1; }
  int32_t LastDevice() const { return nextDevice_ - 1; }

  uint32_t lgLcdInit() override { return Record(Call("init")); }
  uint32_t lgLcdDeInit() override { return Record(Call("deinit")); }
  uint32_t lgLcdConnectA(lgLcdConnectContextA* context) override {
    SdkCall call = Call("connect");
    call.appName = context->appFriendlyName;
    call.isPersistent = context->isPersistent;
    call.isAutostartable = context->isAutostartable;
    const auto& callback = context->onConfigure;
    call.callbacksNull = !callback.configCallback && !callback.configContext;
    const uint32_t result = Record(call);
    if (result == kLcdSuccess) context->connection = nextConnection_++;
    return result;
  }
  uint32_t lgLcdDisconnect(int32_t connection) override {
    SdkCall call = Call("disconnect");
    call.connection = connection;
    return Record(call);
  }
  uint32_t lgLcdOpen(lgLcdOpenContext* context) override {
    const auto& callback = context->onSoftbuttonsChanged;
    SdkCall call = Call("open");
    call.callbacksNull =
        !callback.softbuttonsChangedCallback && !callback.softbuttonsChangedContext;
    call.index = context->index;
    call.connection = context->connection;
    const uint32_t result = Record(call);
    if (result == kLcdSuccess) context->device = nextDevice_++;
    return result;
  }
  uint32_t lgLcdClose(int32_t device) override { return Record(Call("close", device)); }
  uint32_t lgLcdUpdateBitmap(int32_t device, const LcdBitmap* bitmap) override {
    lastBitmap_ = *bitmap;
    lastBitmapAddress_ = bitmap;
    return Record(Call("update", device));
  }
  uint32_t lgLcdSetAsLCDForegroundApp(int32_t device, int32_t foreground) override {
    SdkCall call = Call("foreground", device);
    call.foreground = foreground;
    return Record(call);
  }
  uint32_t lgLcdReadSoftButtons(int32_t device, uint32_t* buttons) override {
    const uint32_t result = Record(Call("buttons", device));
    if (result == kLcdSuccess && !buttonWords_.empty()) {
      *buttons = buttonWords_.front();
      buttonWords_.pop_front();
    }
    return result;
  }

 private:
  static SdkCall Call(const char* name, int32_t device = 0) {
    SdkCall call;
    call.name = name;
    call.device = device;
    return call;
  }
  uint32_t Record(SdkCall call) {
    call.result = NextAnswer(call.name);
    calls_.push_back(call);
    return call.result;
  }
  uint32_t NextAnswer(const std::string& name) {
    auto& queued = once_[name];
    if (!queued.empty()) {
      const uint32_t result = queued.front();
      queued.pop_front();
      return result;
    }
    const auto standing = standing_.find(name);
    return standing == standing_.end() ? kLcdSuccess : standing->second;
  }

  std::vector<SdkCall> calls_;
  std::map<std::string, uint32_t> standing_;
  std::map<std::string, std::deque<uint32_t>> once_;
  std::deque<uint32_t> buttonWords_;
  std::optional<LcdBitmap> lastBitmap_;
  const LcdBitmap* lastBitmapAddress_ = nullptr;
  int32_t nextConnection_ = 0x51;
  int32_t nextDevice_ = 0x71;
};

}  // namespace qvo::test
