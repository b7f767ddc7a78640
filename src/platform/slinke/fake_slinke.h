#pragma once

// A Slink-e control for tests: records every call as one text line and lets
// the test raise notifications.

#include <string>
#include <vector>

#include "platform/slinke/slinke.h"

namespace kvo::slinke {

class FakeSlinke final : public SlinkeControl {
 public:
  // The calls made, in order: "13", "2 1", "8 cdj|type=devtx|1|1|0",
  // "4 a|b|1|2|3", "7 cdj:getstate", "6 cdj|notify_playing_item[on]", "14".
  std::vector<std::string> calls;
  // What Send answers.
  std::int32_t send_result = 1;

  void Initialize() override { calls.push_back("13"); }
  void SetProperty2(std::int32_t value) override { calls.push_back("2 " + std::to_string(value)); }
  void DefineDevice(const std::string& name, const std::string& options, std::int32_t a, std::int32_t b,
                    std::int32_t c) override {
    calls.push_back("8 " + Join5(name, options, a, b, c));
  }
  void AddDevice(const std::string& first, const std::string& second, std::int32_t a, std::int32_t b,
                 std::int32_t c) override {
    calls.push_back("4 " + Join5(first, second, a, b, c));
  }
  std::int32_t Send(const std::string& command) override {
    calls.push_back("7 " + command);
    return send_result;
  }
  void Notify(const std::string& device, const std::string& option) override {
    calls.push_back("6 " + device + "|" + option);
  }
  void Close() override { calls.push_back("14"); }
  void SetNotificationHandler(NotificationHandler handler) override { handler_ = std::move(handler); }
  void SetLinkEndedHandler(LinkEndedHandler handler) override { link_ended_ = std::move(handler); }

  // Raises the notification event with `text`.
  void Raise(const std::string& text, std::int32_t number = 0) {
    if (handler_) handler_(number, text);
  }
  // The jukebox's link ends.
  void EndLink() {
    if (link_ended_) link_ended_();
  }

  // The commands sent (the texts of the "7" calls), in order.
  std::vector<std::string> Sent() const {
    std::vector<std::string> sent;
    for (const std::string& call : calls) {
      if (call.rfind("7 ", 0) == 0) sent.push_back(call.substr(2));
    }
    return sent;
  }

 private:
  static std::string Join5(const std::string& a, const std::string& b, std::int32_t c, std::int32_t d,
                           std::int32_t e) {
    return a + "|" + b + "|" + std::to_string(c) + "|" + std::to_string(d) + "|" + std::to_string(e);
  }

  NotificationHandler handler_;
  LinkEndedHandler link_ended_;
};

}  // namespace kvo::slinke
