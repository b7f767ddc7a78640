// The remote protocol's payload parsing: the field split, how each end tells
// messages apart, and the configuration pairs. A payload split and joined
// again is the same payload; a configuration built from the input's texts
// reads back as the same pairs.

#include <string>
#include <vector>

#include "fuzz_target.h"
#include "remote_protocol/framing.h"
#include "remote_protocol/messages.h"

namespace remote = kvo::remote;

namespace {

// Texts of the input with the field separator taken out, as a sender that
// builds a configuration has them.
std::string Field(std::string_view text) {
  std::string field(text);
  std::erase(field, remote::kEOT);
  return field;
}

void CheckConfiguration(std::string_view input) {
  kvo::fuzz::Pieces pieces(input, '\n');
  remote::Configuration configuration;
  configuration.library_database = Field(pieces.Next());
  configuration.playlist_path2 = Field(pieces.Next());
  configuration.cover_path = Field(pieces.Next());
  configuration.playlist_path = Field(pieces.Next());
  configuration.homeseer_computer = Field(pieces.Next());
  for (int slot = 0; slot < 21 && !pieces.Rest().empty(); ++slot) {
    configuration.executables.push_back(Field(pieces.Next()));
  }
  for (std::size_t t = 0; t < configuration.player_counts.size() && t < input.size(); ++t) {
    configuration.player_counts[t] = static_cast<signed char>(input[t]);
  }

  const std::string payload = "7" + std::string(1, remote::kEOT) + remote::ConfigurationPayload(configuration);
  const std::vector<std::string> fields = remote::SplitFields(payload);
  KVO_FUZZ_CHECK(fields.size() == 1 + 12 + 2 * configuration.executables.size());
  KVO_FUZZ_CHECK(remote::ClassifyAtServer(fields.size()) == remote::ServerMessageKind::kConfiguration);
  const std::vector<remote::ConfigurationPair> pairs = remote::ConfigurationPairs(fields);
  KVO_FUZZ_CHECK(pairs.size() == 6 + configuration.executables.size());
  KVO_FUZZ_CHECK(pairs[0].key == remote::kKeyLibraryDatabase && pairs[0].value == configuration.library_database);
  KVO_FUZZ_CHECK(pairs[1].key == remote::kKeyPlaylistPath2 && pairs[1].value == configuration.playlist_path2);
  KVO_FUZZ_CHECK(pairs[2].key == remote::kKeyCoverPath && pairs[2].value == configuration.cover_path);
  KVO_FUZZ_CHECK(pairs[3].key == remote::kKeyPlaylistPath && pairs[3].value == configuration.playlist_path);
  KVO_FUZZ_CHECK(pairs[4].key == remote::kKeyHomeseerComputer && pairs[4].value == configuration.homeseer_computer);
  for (std::size_t slot = 0; slot < configuration.executables.size(); ++slot) {
    const remote::ConfigurationPair& pair = pairs[5 + slot];
    KVO_FUZZ_CHECK(pair.key == std::string(remote::kKeyExecutablePrefix) + std::to_string(slot));
    KVO_FUZZ_CHECK(pair.value == configuration.executables[slot]);
  }
  KVO_FUZZ_CHECK(pairs.back().key == remote::kKeyPlayerCountList);
  KVO_FUZZ_CHECK(pairs.back().value == remote::PlayerCountList(configuration.player_counts));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view payload = kvo::fuzz::Bytes(data, size);

  const std::vector<std::string> fields = remote::SplitFields(payload);
  KVO_FUZZ_CHECK(remote::JoinFields(fields) == payload);
  for (const std::string& field : fields) KVO_FUZZ_CHECK(field.find(remote::kEOT) == std::string::npos);
  remote::ClassifyAtServer(fields.size());
  const remote::ClientMessageKind at_client = remote::ClassifyAtClient(fields.size());
  if (at_client == remote::ClientMessageKind::kReply) {
    // What the server would send back for this reply's fields.
    const std::string frame = remote::ReplyFrame(fields[0], fields[1], fields[2], fields[3]);
    KVO_FUZZ_CHECK(frame == remote::Frame(payload));
  }

  // A received configuration: every pair is a key and, but for a last key
  // alone, its value.
  const std::vector<remote::ConfigurationPair> pairs = remote::ConfigurationPairs(fields);
  KVO_FUZZ_CHECK(pairs.size() == fields.size() / 2);
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    KVO_FUZZ_CHECK(pairs[i].key == fields[1 + 2 * i]);
    KVO_FUZZ_CHECK(pairs[i].value.has_value() == (2 + 2 * i < fields.size()));
  }

  CheckConfiguration(payload);
  return 0;
}
