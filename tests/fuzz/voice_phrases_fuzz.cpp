// Recognised phrases against the plug-in's voice phrases and the host's voice
// grammars. The command found is one whose phrase the text holds; a phrase
// offered as the only alternative of a grammar is a sentence of it.

#include <string>
#include <vector>

#include "common/text.h"
#include "fuzz_target.h"
#include "platform/host/local_host.h"
#include "runtime/voice/voice_commands.h"

// Input: recognised text LF the phrases, one a line.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kvo::fuzz::Pieces pieces(kvo::fuzz::Bytes(data, size), '\n');
  const std::string recognised(pieces.Next());
  std::vector<std::string> phrases;
  while (!pieces.Rest().empty() && phrases.size() < 32) phrases.emplace_back(pieces.Next());

  const int command = kvo::runtime::FindVoiceCommand(phrases, recognised);
  KVO_FUZZ_CHECK(command >= -1 && command < static_cast<int>(phrases.size()));
  if (command >= 0) {
    const std::string& phrase = phrases[static_cast<std::size_t>(command)];
    KVO_FUZZ_CHECK(!phrase.empty());
    KVO_FUZZ_CHECK(kvo::ToLowerAscii(recognised).find(kvo::ToLowerAscii(phrase)) != std::string::npos);
    const std::string name = kvo::runtime::PlaylistNameFromPhrase(recognised, phrase);
    KVO_FUZZ_CHECK(name.size() <= recognised.size());
    KVO_FUZZ_CHECK(kvo::Trim(name) == name);
  }

  for (const std::string& phrase : phrases) {
    const bool plain = phrase.find_first_of("()|") == std::string::npos;
    const bool has_word = phrase.find_first_not_of(' ') != std::string::npos;
    const bool matches = kvo::host::VoiceGrammarMatches("(" + phrase + ")", phrase);
    if (plain && has_word && phrase.find_first_of("\t\r\n") == std::string::npos) KVO_FUZZ_CHECK(matches);
    kvo::host::VoiceGrammarMatches(phrase, recognised);
  }
  return 0;
}
