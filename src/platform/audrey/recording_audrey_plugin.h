#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/audrey/audrey_plugin.h"

namespace kvo::audrey {

// A sibling for tests: records each call as "Member(arg, arg)" and answers
// `volume`; a non-empty `failure` makes every call throw it after recording.
class RecordingAudreyPlugin final : public AudreyPlugin {
 public:
  void AudreyMP3(const std::string& name, const std::string& action) override {
    Record("AudreyMP3(" + name + ", " + action + ")");
  }
  void AudreyMP3Clear(const std::string& name) override { Record("AudreyMP3Clear(" + name + ")"); }
  void AudreyMP3Load(const std::string& name, const std::string& file) override {
    Record("AudreyMP3Load(" + name + ", " + file + ")");
  }
  void AudreyMP3Save(const std::string& name, const std::string& file) override {
    Record("AudreyMP3Save(" + name + ", " + file + ")");
  }
  std::string AudreyVolumeStatus() override {
    Record("AudreyVolumeStatus()");
    return volume;
  }

  std::vector<std::string> calls;
  std::string volume;
  std::string failure;

 private:
  void Record(std::string call) {
    calls.push_back(std::move(call));
    if (!failure.empty()) throw std::runtime_error(failure);
  }
};

}  // namespace kvo::audrey
