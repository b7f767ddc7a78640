#include "common/log_text.h"

#include "common/utf8.h"

namespace kvo {
namespace {

void AppendHexByte(std::string& line, char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const auto byte = static_cast<unsigned char>(c);
  line += "\\x";
  line += kHex[byte >> 4];
  line += kHex[byte & 0x0F];
}

bool IsControl(char32_t code_point) { return code_point < 0x20 || (code_point >= 0x7F && code_point < 0xA0); }

}  // namespace

void AppendLogEscaped(std::string& line, std::string_view text) {
  line.reserve(line.size() + text.size());
  for (std::size_t at = 0; at < text.size();) {
    // A run of printable ASCII, the most of most lines, goes as it is.
    std::size_t plain = at;
    while (plain < text.size() && text[plain] >= 0x20 && text[plain] < 0x7F) ++plain;
    if (plain != at) {
      line.append(text.substr(at, plain - at));
      at = plain;
      continue;
    }
    char32_t code_point = 0;
    const std::size_t length = DecodeUtf8(text, at, code_point);
    if (length == 0 || IsControl(code_point)) {
      // A C1 control shows all the bytes of its sequence.
      const std::size_t shown = length == 0 ? 1 : length;
      for (std::size_t k = 0; k < shown; ++k) AppendHexByte(line, text[at + k]);
      at += shown;
    } else {
      line.append(text.substr(at, length));
      at += length;
    }
  }
}

std::string CutForLog(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  std::size_t end = limit;
  // Not inside a UTF-8 sequence: its continuation bytes are 10xxxxxx.
  while (end > 0 && limit - end < 3 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end)) + " [" + std::to_string(text.size() - end) + " more bytes]";
}

}  // namespace kvo
