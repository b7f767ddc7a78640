#pragma once

#include <string>
#include <string_view>

#include "common/text.h"
#include "kvohost/http/http_message.h"

namespace kvo::test {

// The values of an answer's header `name` as the server writes them (its
// headers, then its fixed header lines), joined by "|"; "<none>" without one.
inline std::string AnswerHeader(const host::HttpAnswer& answer, std::string_view name) {
  std::string values;
  const auto add = [&](std::string_view key, std::string_view value) {
    if (!EqualsNoCase(key, name)) return;
    if (!values.empty()) values += "|";
    values += value;
  };
  for (const auto& [key, value] : answer.headers) add(key, value);
  for (std::string_view lines = answer.fixed_header_lines; !lines.empty();) {
    const std::size_t end = lines.find("\r\n");
    const std::string_view line = lines.substr(0, end);
    if (const std::size_t colon = line.find(": "); colon != std::string_view::npos) {
      add(line.substr(0, colon), line.substr(colon + 2));
    }
    lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 2);
  }
  return values.empty() ? "<none>" : values;
}

}  // namespace kvo::test
