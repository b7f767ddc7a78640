/*
 * Splits the argument at its first four semicolons and checks sizes and names before any file is
 * touched.
 */
#include "scale_request.h"

#include <charconv>
#include <stdexcept>
#include <vector>

namespace kvo::scale_image {
namespace {

// The limit is also spelled out in ParseSide's message, so the two must change together.
constexpr int kMaxSide = 4096;

int ParseSide(std::string_view text, const char* what) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that doesn't fit, so comparing end refuses "12px";
  // empty text is an error, and "-5" parses but fails the range.
  if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > kMaxSide) {
    throw std::invalid_argument(std::string(what) + " is not a whole number from 1 to 4096: \"" + std::string(text) +
                                "\"");
  }
  return value;
}

}  // namespace

ScaleRequest ParseScaleRequest(std::string_view argument) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  // Later semicolons stay in the caption: "a;b;300;200;x;y" gives "x;y". An argument ending at the
  // fourth semicolon gives an empty caption.
  while (fields.size() < 4) {
    const std::size_t end = argument.find(';', start);
    if (end == std::string_view::npos) {
      throw std::invalid_argument("expected source;target;width;height;caption");
    }
    fields.push_back(argument.substr(start, end - start));
    start = end + 1;
  }
  ScaleRequest request;
  request.source = std::string(fields[0]);
  request.target = std::string(fields[1]);
  if (request.source.empty()) throw std::invalid_argument("the source image is empty");
  if (request.target.empty()) throw std::invalid_argument("the target file is empty");
  request.width = ParseSide(fields[2], "the width");
  request.height = ParseSide(fields[3], "the height");
  request.caption = std::string(argument.substr(start));
  return request;
}

}  // namespace kvo::scale_image
