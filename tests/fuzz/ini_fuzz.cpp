// The INI reader: file contents from the host folder. Reading what was
// written gives the same file back, and a value set and written reads back
// unchanged while every other value stays as it was.

#include <stdexcept>
#include <string>
#include <vector>

#include "common/cp1252.h"
#include "common/text.h"
#include "fuzz_target.h"
#include "platform/ini/ini_file.h"

using kvo::ini::IniFile;

namespace {

struct Value {
  std::string section;
  std::string key;
  std::string value;
};

// Every value a reader can reach: the entries of each section's first header,
// each key's first entry.
std::vector<Value> Reachable(const IniFile& file) {
  std::vector<Value> values;
  for (const std::string& section : file.SectionNames()) {
    for (const auto& [key, value] : file.Section(section)) {
      values.push_back({section, key, *file.Find(section, key)});
    }
  }
  return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The input: section, key and value to set, each ended by a NUL, then the file.
  kvo::fuzz::Pieces pieces(kvo::fuzz::Bytes(data, size), '\0');
  const std::string section = kvo::DecodeText(pieces.Next());
  const std::string key = kvo::DecodeText(pieces.Next());
  const std::string value = kvo::DecodeText(pieces.Next());
  const std::string_view text = pieces.Rest();

  IniFile file = IniFile::Parse(text);
  const std::vector<Value> before = Reachable(file);

  // Written and read again: the same text and the same values.
  const std::string written = file.Text();
  const IniFile reread = IniFile::Parse(written);
  KVO_FUZZ_CHECK(reread.Text() == written);
  for (const Value& v : before) KVO_FUZZ_CHECK(reread.Find(v.section, v.key) == v.value);

  try {
    file.Set(section, key, value);
  } catch (const std::invalid_argument&) {
    return 0;  // a name or value the file cannot hold
  }
  KVO_FUZZ_CHECK(file.Find(section, key) == value);
  const IniFile after = IniFile::Parse(file.Text());
  KVO_FUZZ_CHECK(after.Find(section, key) == value);
  for (const Value& v : before) {
    if (kvo::EqualsNoCase(kvo::Trim(v.section), kvo::Trim(section)) && kvo::EqualsNoCase(v.key, kvo::Trim(key))) {
      continue;
    }
    KVO_FUZZ_CHECK(after.Find(v.section, v.key) == v.value);
  }
  return 0;
}
