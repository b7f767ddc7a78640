/*
 * Checks two text functions against tables of inputs, with no host or player involved. One finds
 * which configured phrase a recognised text contains and answers its index, or -1; the other takes
 * a command phrase out of the text to leave a playlist name. A failing row prints its recognised
 * text and the rest still run.
 */
#include <gtest/gtest.h>

#include "runtime/voice/voice_commands.h"
#include "voice_fixture.h"

namespace kvo::runtime {
namespace {

TEST(FindVoiceCommand, FindsTheLongestPhraseThatOccurs) {
  const std::vector<std::string> phrases = TestPhrases();
  const struct {
    const char* recognised;
    int command;
  } cases[] = {
      {"play", 4},
      {"PLAY the music", 4},
      {"next", 1},
      {"please go back", 2},
      {"play list jazz", 12},  // holds "play": the longer phrase wins
      {"Play List Rock And Roll", 12},
      {"what is playing", 13},  // holds "play" too
      {"custom", 11},
      {"speaker two", 10},
      {"good morning", -1},
      {"", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(FindVoiceCommand(phrases, c.recognised), c.command) << c.recognised;
}

TEST(FindVoiceCommand, EmptyPhrasesAreNeverOfferedAndTiesGoToTheLowerCommand) {
  // An empty string occurs in every text, so a plain substring search would answer 0 here instead
  // of -1.
  std::vector<std::string> phrases(14);
  EXPECT_EQ(FindVoiceCommand(phrases, "anything"), -1);
  EXPECT_EQ(FindVoiceCommand(phrases, ""), -1);
  phrases[3] = "halt";
  phrases[5] = "halt";
  EXPECT_EQ(FindVoiceCommand(phrases, "halt now"), 3);
  // A shorter list (fewer phrases configured) is read as far as it goes.
  EXPECT_EQ(FindVoiceCommand({"", "next"}, "next"), 1);
}

TEST(PlaylistNameFromPhrase, RemovesEveryOccurrenceWithoutRegardToCaseAndTrims) {
  const struct {
    const char* recognised;
    const char* phrase;
    const char* name;
  } cases[] = {
      {"play list jazz", "play list", "jazz"},
      {"Play List Jazz Classics", "play list", "Jazz Classics"},
      {"play list jazz PLAY LIST", "play list", "jazz"},
      {"  my play list  ", "PLAY LIST", "my"},
      {"jazz", "play list", "jazz"},
  };
  // In the third row both occurrences go, leaving " jazz ", which trims to "jazz"; a text without
  // the phrase comes back whole.
  for (const auto& c : cases) EXPECT_EQ(PlaylistNameFromPhrase(c.recognised, c.phrase), c.name) << c.recognised;
}

}  // namespace
}  // namespace kvo::runtime
