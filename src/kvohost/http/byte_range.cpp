/*
 * Turns a Range header into a first byte and a length that lie within the body. Anything
 * unreadable falls back to the default ByteRange, the whole body; only a well-formed range that
 * selects no byte is unsatisfiable.
 */
#include "kvohost/http/byte_range.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "common/text.h"

namespace kvo::host {
namespace {

// A whole number of digits only; nothing for an empty or other text.
std::optional<std::uint64_t> Digits(std::string_view text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc()) return std::nullopt;  // beyond any file: taken as unreadable
  return number;
}

}  // namespace

ByteRange ParseByteRange(std::string_view header, std::uint64_t size) {
  constexpr std::string_view kUnit = "bytes=";
  header = Trim(header);
  if (!StartsWithNoCase(header, kUnit)) return {};
  const std::string_view range = Trim(header.substr(kUnit.size()));
  const std::size_t dash = range.find('-');
  if (dash == std::string_view::npos || range.find(',') != std::string_view::npos) return {};
  const std::string_view from = Trim(range.substr(0, dash));
  const std::string_view to = Trim(range.substr(dash + 1));
  if (from.empty()) {
    // The last bytes.
    const auto suffix = Digits(to);
    if (!suffix) return {};
    if (*suffix == 0 || size == 0) return {ByteRange::Kind::kUnsatisfiable};
    // A suffix longer than the body takes all of it: "-500" of 200 bytes gives first 0, length
    // 200.
    const std::uint64_t length = std::min(*suffix, size);
    return {ByteRange::Kind::kPart, size - length, length};
  }
  const auto first = Digits(from);
  // An open end becomes the largest number, which the minimum below cuts to the last byte: "100-"
  // of 1000 bytes gives first 100, length 900.
  const auto last = to.empty() ? std::optional<std::uint64_t>(UINT64_MAX) : Digits(to);
  if (!first || !last || *last < *first) return {};
  // Also catches an empty body, so `size - 1` below cannot wrap round.
  if (*first >= size) return {ByteRange::Kind::kUnsatisfiable};
  return {ByteRange::Kind::kPart, *first, std::min(*last, size - 1) - *first + 1};
}

}  // namespace kvo::host
