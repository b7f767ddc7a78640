// The genre seed file's lines ("Genre.txt"). A line gives a genre or
// nothing, or throws the one error its caller logs; a line written from a
// genre reads back as that genre.

#include <string>

#include "common/cp1252.h"
#include "common/vb_error.h"
#include "fuzz_target.h"
#include "library/genre_seed.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string line = kvo::DecodeText(kvo::fuzz::Bytes(data, size));
  try {
    if (const auto genre = kvo::library::ParseGenreLine(line)) {
      KVO_FUZZ_CHECK(genre->genre.find('"') == std::string::npos);
      KVO_FUZZ_CHECK(genre->genre.find(',') == std::string::npos);
    }
  } catch (const kvo::VbError&) {
    // A number field that is no whole number: logged by the caller.
  }

  // A genre name without commas, with a number from the input.
  std::string name;
  for (const char c : line) {
    if (c != ',' && c != '"' && c != '\r' && c != '\n') name += c;
  }
  std::int32_t number = 0;
  for (std::size_t i = 0; i < size && i < 4; ++i) number = static_cast<std::int32_t>((number << 8) | data[i]);
  const std::string written = "1,\"" + name + "\"," + std::to_string(number) + "\r";
  const auto read = kvo::library::ParseGenreLine(written);
  KVO_FUZZ_CHECK(read && read->genre == name && read->genre_id == number);
  return 0;
}
