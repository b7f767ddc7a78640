/*
 * Matches recognised text against the configured phrases without regard to ASCII letter case, and
 * cuts a playlist name out of it.
 */
#include "runtime/voice/voice_commands.h"

#include "common/text.h"

namespace kvo::runtime {

int FindVoiceCommand(const std::vector<std::string>& phrases, std::string_view recognised) {
  const std::string text = ToLowerAscii(recognised);
  int found = -1;
  std::size_t found_length = 0;
  for (std::size_t n = 0; n < phrases.size() && n < static_cast<std::size_t>(kVoiceCommandCount); ++n) {
    const std::string& phrase = phrases[n];
    // Asking for a strictly longer phrase lets the lower number win a tie; for "play list jazz",
    // "play" (4) gives way to "play list" (9).
    if (phrase.empty() || phrase.size() <= found_length) continue;
    if (text.find(ToLowerAscii(phrase)) != std::string::npos) {
      found = static_cast<int>(n);
      found_length = phrase.size();
    }
  }
  return found;
}

std::string PlaylistNameFromPhrase(std::string_view recognised, std::string_view phrase) {
  std::string result;
  if (phrase.empty()) return std::string(Trim(recognised));
  const std::string text = ToLowerAscii(recognised);
  const std::string wanted = ToLowerAscii(phrase);
  std::size_t from = 0;
  for (std::size_t at = text.find(wanted); at != std::string::npos; at = text.find(wanted, from)) {
    // Positions found in the lowered text fit the original because ASCII lowering keeps the
    // length; the pieces kept retain their own letter case.
    result.append(recognised.substr(from, at - from));
    from = at + wanted.size();
  }
  result.append(recognised.substr(from));
  return std::string(Trim(result));
}

}  // namespace kvo::runtime
