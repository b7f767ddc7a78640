#pragma once

// A text of fields split by one separator, kept whole with where each of its
// fields begins: a field is read in place, with no copy of the text and no
// string of its own.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvo {

// Immutable once made: one made on one thread may be read on any other, and
// is shared (std::shared_ptr<const FieldText>) rather than copied.
class FieldText {
 public:
  // An empty text: one empty field, as Split gives.
  FieldText() : starts_{0} {}
  // The fields of `text` at every `separator`. Throws std::length_error for a
  // text of 4 GiB or more.
  FieldText(std::string text, char separator);

  const std::string& Text() const noexcept { return text_; }
  char Separator() const noexcept { return separator_; }
  // As many fields as Split gives: one more than the separators.
  std::size_t Count() const noexcept { return starts_.size(); }
  // Field `i`, from 0; it lives as long as this text. Throws
  // std::out_of_range past the last field.
  std::string_view Field(std::size_t i) const;
  // The same fields with field `i` holding `value` (which holds no
  // separator); the text's one copy. Throws as Field.
  FieldText WithField(std::size_t i, std::string_view value) const;

 private:
  std::string text_;
  char separator_ = '\0';
  // Where each field begins in the text; a field ends one before the next
  // begins, the last at the text's end.
  std::vector<std::uint32_t> starts_;
};

}  // namespace kvo
