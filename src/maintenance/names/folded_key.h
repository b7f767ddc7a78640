#pragma once

// Names compared as the library database compares text, the one place that
// folds them, by two rules: as the library's programs compare names
// (db::FoldCase, the SQL function kvo_fold: letters of many alphabets), and
// as a column declared COLLATE NOCASE compares them (ASCII letters only).
// A map key of several names has each part folded and the parts joined by a
// NUL. Text of ASCII characters alone (most names) is folded without decoding it.

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>

#include "common/text.h"
#include "platform/db/fold_case.h"

namespace kvo::maintenance {

inline bool IsAsciiText(std::string_view text) noexcept {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Appends the text folded as db::FoldCase folds it.
inline void AppendFolded(std::string& out, std::string_view text) {
  if (!IsAsciiText(text)) {
    out += db::FoldCase(text);
    return;
  }
  const std::size_t at = out.size();
  out.resize(at + text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    out[at + i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  }
}

// Appends the name folded as a COLLATE NOCASE column compares it: ASCII
// letters only (a null name is read as "").
inline void AppendNameKey(std::string& key, std::string_view name) {
  const std::size_t at = key.size();
  key.resize(at + name.size());
  std::transform(name.begin(), name.end(), key.begin() + static_cast<std::ptrdiff_t>(at), LowerAscii);
}

inline std::string FoldedKey(std::initializer_list<std::string_view> parts) {
  std::string key;
  std::size_t length = parts.size();
  for (const std::string_view part : parts) length += part.size();
  key.reserve(length);
  bool first = true;
  for (const std::string_view part : parts) {
    if (!first) key += '\0';
    first = false;
    AppendFolded(key, part);
  }
  return key;
}

// True when the text, folded, ends with `folded_suffix` (folded already).
inline bool FoldedEndsWith(std::string_view text, std::string_view folded_suffix) {
  if (!IsAsciiText(text)) return db::FoldCase(text).ends_with(folded_suffix);
  return text.size() >= folded_suffix.size() && EqualsNoCase(text.substr(text.size() - folded_suffix.size()), folded_suffix);
}

// True when the two texts are equal once folded.
inline bool FoldedEquals(std::string_view a, std::string_view b) {
  if (IsAsciiText(a) && IsAsciiText(b)) return EqualsNoCase(a, b);
  return db::FoldCase(a) == db::FoldCase(b);
}

}  // namespace kvo::maintenance
