/*
 * Compares a text whose fields are read in place with the plain Split and Join functions, which
 * serve as the reference. Replacing a field yields a new object, so one original serves all the
 * replacements tried on it.
 */
#include "common/field_text.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "common/text.h"

namespace kvo {
namespace {

using namespace std::string_literals;

std::vector<std::string> Fields(const FieldText& text) {
  std::vector<std::string> fields;
  for (std::size_t i = 0; i < text.Count(); ++i) fields.emplace_back(text.Field(i));
  return fields;
}

// The fields read in place are Split's, whatever the separators' places; a
// field is replaced with one copy, the others' places moved by the change.
TEST(FieldText, ReadsSplitsFieldsInPlaceAndReplacesOne) {
  // The s suffix keeps the embedded zero bytes, which a plain C string would end at. "\0a\0bc\0"
  // has four fields: empty, "a", "bc" and empty.
  const std::string texts[] = {""s, "a"s, "\0"s, "\0\0"s, "\0a\0bc\0"s, "ab\0\0cd"s, "x\0y\0z"s};
  for (const std::string& text : texts) {
    const FieldText fields(text, '\0');
    const std::vector<std::string> split = Split(text, std::string_view("\0", 1));
    EXPECT_EQ(Fields(fields), split) << text.size();
    EXPECT_EQ(fields.Text(), text);
    EXPECT_THROW((void)fields.Field(split.size()), std::out_of_range);
    for (std::size_t i = 0; i < split.size(); ++i) {
      // An empty, a short and a longer value move the later fields either way.
      for (const std::string& value : {""s, "q"s, "longer value"s}) {
        std::vector<std::string> expected = split;
        expected[i] = value;
        const FieldText changed = fields.WithField(i, value);
        EXPECT_EQ(Fields(changed), expected);
        EXPECT_EQ(changed.Text(), Join(expected, std::string_view("\0", 1)));
      }
    }
  }
  EXPECT_EQ(Fields(FieldText("a,b", ',')), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(Fields(FieldText()), std::vector<std::string>{""});
}

}  // namespace
}  // namespace kvo
