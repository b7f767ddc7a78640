/*
 * Cleans a name by taking it through a fixed table of replacements, each applied to the result of
 * the ones before. Matching goes by bytes, without folding letter case, so a capital accented
 * letter needs its own entry. A name made only of removed characters comes out empty.
 */
#include "common/name_cleaner.h"

#include <array>

#include "common/text.h"

namespace kvo {
namespace {

// `from` is text and not a char because an accented letter takes two bytes in UTF-8.
struct Replacement {
  std::string_view from;
  std::string_view to;
};

// In the order they apply; no replacement yields text that a later one changes.
constexpr std::array kNastyReplacements{
    Replacement{"?", ""},
    Replacement{">", ""},
    Replacement{"<", ""},
    Replacement{"+", ""},
    Replacement{"(", ""},
    Replacement{")", ""},
    Replacement{"[", ""},
    Replacement{"]", ""},
    Replacement{"{", ""},
    Replacement{"}", ""},
    Replacement{"@", ""},
    Replacement{":", ""},
    Replacement{"/", "-"},
    Replacement{"\\", "-"},
    Replacement{"~", ""},
    Replacement{"^", ""},
    Replacement{"%", ""},
    Replacement{"#", ""},
    Replacement{"$", ""},
    Replacement{"*", ""},
    Replacement{"|", ""},
    Replacement{"`", ""},
    Replacement{"\u00E0", "a"},
    Replacement{"\u00E2", "a"},
    Replacement{"\u00E8", "e"},
    Replacement{"\u00E9", "e"},
    Replacement{"\u00EA", "e"},
    Replacement{"\u00EB", "e"},
    Replacement{"\u00EE", "i"},
    Replacement{"\u00F4", "o"},
    Replacement{"\u00F9", "u"},
    Replacement{"\u00FB", "u"},
    Replacement{"\u00E7", "c"},
    Replacement{"\u00C0", "A"},
    Replacement{"\u00C2", "A"},
    Replacement{"\u00C8", "E"},
    Replacement{"\u00C9", "E"},
    Replacement{"\u00CA", "E"},
    Replacement{"\u00CB", "E"},
    Replacement{"\u00CE", "I"},
    Replacement{"\u00D4", "O"},
    Replacement{"\u00D9", "U"},
    Replacement{"\u00DB", "U"},
    Replacement{"\u00C7", "C"},
};

}  // namespace

std::string NoNasties(std::string_view value) {
  std::string text(value);
  for (const Replacement& replacement : kNastyReplacements) {
    // Entries that do not occur leave the text alone. "AC/DC (Live)" is changed by three of them,
    // "(", ")" and then "/", and ends as "AC-DC Live".
    if (text.find(replacement.from) != std::string::npos) text = ReplaceAll(text, replacement.from, replacement.to);
  }
  return text;
}

}  // namespace kvo
