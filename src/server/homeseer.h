#pragma once

// `Homeseer`: what stands in for the host on the server. The player drivers
// make their host calls here; device, speech and variable calls do nothing,
// log calls become entries of the pending reply text (and lines of the server
// log). Host thread only.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/variant.h"

namespace kvo::server {

class PendingReply;
class ServerLog;

class Homeseer {
 public:
  Homeseer(PendingReply& pending, ServerLog& log) noexcept : pending_(pending), log_(log) {}

  // Appends "[" s1 ": " s2 "]" to the pending reply text, then writes the
  // line "Writelog: [" s1 ": " s2 "]" (no date, no replacements).
  void Writelog(std::string_view s1, std::string_view s2);

  void SetDeviceString(std::string_view, std::string_view) noexcept {}
  void SetDeviceStatus(std::string_view, std::int16_t) noexcept {}
  bool isOn(std::string_view) const noexcept { return false; }
  bool isOff(std::string_view) const noexcept { return true; }
  void Speak(std::string_view) noexcept {}
  void CreateVar(std::string_view) noexcept {}
  void SaveVar(std::string_view, const Variant&) noexcept {}
  void DeleteVar(std::string_view) noexcept {}

  // `ReportError`: reports the error being handled as one entry, source and
  // procedure & " " & description. Never throws.
  void ReportError(std::string_view source, std::string_view procedure, std::string_view description) noexcept;

 private:
  PendingReply& pending_;
  ServerLog& log_;
};

}  // namespace kvo::server
