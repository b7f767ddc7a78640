/*
 * Formats a log call once and hands the same entry to the pending reply and the server log.
 */
#include "server/homeseer.h"

#include "server/pending_reply.h"
#include "server/server_log.h"

namespace kvo::server {

void Homeseer::Writelog(std::string_view s1, std::string_view s2) {
  std::string entry = "[";
  entry += s1;
  entry += ": ";
  entry += s2;
  entry += "]";
  pending_.Append(entry);
  log_.WriteLine("Writelog: " + entry);
}

void Homeseer::ReportError(std::string_view source, std::string_view procedure,
                           std::string_view description) noexcept {
  // Building the text can itself throw, and an exception leaving a noexcept function would end the
  // program.
  try {
    std::string text(procedure);
    text += " ";
    text += description;
    Writelog(source, text);
  } catch (...) {
    // A failure while reporting is ignored.
  }
}

}  // namespace kvo::server
