/*
 * Indexes a text by where its fields begin, so that reading a field takes a lookup or two and
 * gives a view into the text. Replacing a field builds a new object and shifts the later starts
 * instead of searching for separators again. Starts are 32-bit, hence the size bound in both
 * places.
 */
#include "common/field_text.h"

#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

namespace kvo {

FieldText::FieldText(std::string text, char separator) : text_(std::move(text)), separator_(separator) {
  if (text_.size() >= std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("a text of fields of 4 GiB or more");
  }
  const char* const begin = text_.data();
  const char* const end = begin + text_.size();
  // Counting first lets the index be allocated once, at its exact size.
  std::size_t fields = 1;
  for (const char* at = begin; (at = static_cast<const char*>(std::memchr(at, separator, end - at))) != nullptr; ++at) {
    ++fields;
  }
  starts_.reserve(fields);
  starts_.push_back(0);
  for (const char* at = begin; (at = static_cast<const char*>(std::memchr(at, separator, end - at))) != nullptr; ++at) {
    starts_.push_back(static_cast<std::uint32_t>(at - begin + 1));
  }
}

std::string_view FieldText::Field(std::size_t i) const {
  if (i >= starts_.size()) throw std::out_of_range("no such field");
  const std::size_t begin = starts_[i];
  const std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] - 1 : text_.size();
  return std::string_view(text_).substr(begin, end - begin);
}

FieldText FieldText::WithField(std::size_t i, std::string_view value) const {
  // Throws for a bad index before starts_[i] is read.
  const std::string_view old = Field(i);
  const std::size_t begin = starts_[i];
  FieldText changed;
  changed.separator_ = separator_;
  changed.text_.reserve(text_.size() - old.size() + value.size());
  changed.text_.append(text_, 0, begin).append(value).append(text_, begin + old.size());
  if (changed.text_.size() >= std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("a text of fields of 4 GiB or more");
  }
  changed.starts_ = starts_;
  // Replacing abc with x in abc;d gives 4294967294, and adding it wraps the start 4 round to 2.
  const auto shift = static_cast<std::uint32_t>(value.size() - old.size());  // wraps for a shorter value
  for (std::size_t later = i + 1; later < changed.starts_.size(); ++later) changed.starts_[later] += shift;
  return changed;
}

}  // namespace kvo
