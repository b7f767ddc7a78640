/*
 * Pins down the text inside the frames: how fields are joined and split at EOT, how the number of
 * fields decides the kind of a message, and the exact bytes of commands, pings and replies.
 * Restore arguments and the configuration payload are layered on the same fields. A message starts
 * with its slot number, so the tests put that field in front before they count or pair the rest.
 */
#include "remote_protocol/messages.h"

#include <gtest/gtest.h>

#include "remote_protocol/framing.h"

namespace kvo::remote {
namespace {

// A string and not a char, so that a literal can stand on either side of + without turning into
// pointer arithmetic.
const std::string E(1, kEOT);

TEST(Fields, SplitAndJoin) {
  // Empty text has no fields at all, while a lone separator has two empty ones; a trailing
  // separator likewise adds an empty last field.
  EXPECT_TRUE(SplitFields("").empty());
  EXPECT_EQ(SplitFields("3"), (std::vector<std::string>{"3"}));
  EXPECT_EQ(SplitFields("2" + E + "PlayPlayer" + E), (std::vector<std::string>{"2", "PlayPlayer", ""}));
  EXPECT_EQ(SplitFields(E), (std::vector<std::string>{"", ""}));
  const std::vector<std::string> fields{"4", "LoadPlaylist", "rock.m3u"};
  EXPECT_EQ(SplitFields(JoinFields(fields)), fields);
}

// The two ends read the same count differently: 4 fields are a configuration at the server but a
// reply at the client. At the server 0 to 2 fields are an echo, 3 a command and 4 or more a
// configuration.
TEST(Messages, KindsByFieldCount) {
  struct Row {
    std::size_t count;
    ServerMessageKind server;
    ClientMessageKind client;
  };
  const Row rows[] = {
      {0, ServerMessageKind::kEcho, ClientMessageKind::kEmpty},
      {1, ServerMessageKind::kEcho, ClientMessageKind::kEmpty},
      {2, ServerMessageKind::kEcho, ClientMessageKind::kPingEcho},
      {3, ServerMessageKind::kCommand, ClientMessageKind::kOther},
      {4, ServerMessageKind::kConfiguration, ClientMessageKind::kReply},
      {5, ServerMessageKind::kConfiguration, ClientMessageKind::kOther},
      {13, ServerMessageKind::kConfiguration, ClientMessageKind::kOther},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ClassifyAtServer(row.count), row.server) << row.count;
    EXPECT_EQ(ClassifyAtClient(row.count), row.client) << row.count;
  }
}

TEST(Messages, CommandPingAndReplyBytes) {
  // Play on slot 2, and the reply when nothing was logged meanwhile.
  EXPECT_EQ(SlotFrame(2, CommandPayload("PlayPlayer")),
            "\x02"
            "2\x04PlayPlayer\x04\x03");
  // The empty log text still gets its separator. That makes four fields, "2", "PlayPlayer", "" and
  // "", the count by which the client knows a reply.
  EXPECT_EQ(ReplyFrame("2", "PlayPlayer", "", ""),
            "\x02"
            "2\x04PlayPlayer\x04\x04\x03");
  EXPECT_EQ(SlotFrame(4, CommandPayload("LoadPlaylist", "rock.m3u")),
            "\x02"
            "4\x04LoadPlaylist\x04rock.m3u\x03");
  EXPECT_EQ(SlotFrame(3, "17"),
            "\x02"
            "3\x04"
            "17\x03");
  using namespace std::string_literals;
  // The s suffix keeps the NUL bytes, where a plain literal would end at the first. The pieces are
  // split so that \0 followed by 3 is not read as one octal escape.
  EXPECT_EQ(ReplyFrame("3", "GetPlayerInfo",
                       "playing\0"
                       "3\0"
                       "245"s,
                       "[kvoMusic: x]"),
            "\x02"
            "3\x04GetPlayerInfo\x04playing\0"
            "3\0"
            "245\x04[kvoMusic: x]\x03"s);
}

// A restore carries where the slot was: the file, its item and its state;
// a restore of the file alone, or of a place that is none, carries no place.
TEST(Messages, ARestoreCarriesItsPlace) {
  EXPECT_EQ(RestoreArgument("Party.m3u", {2, "paused"}), "Party.m3u\t2\tpaused");
  using Read = std::pair<std::string, std::optional<RestorePlace>>;
  EXPECT_EQ(ReadRestoreArgument("Party.m3u\t2\tpaused"), (Read{"Party.m3u", RestorePlace{2, "paused"}}));
  EXPECT_EQ(ReadRestoreArgument("Party.m3u"), (Read{"Party.m3u", std::nullopt}));
  // Each of these breaks one part of the place: position zero, an unusable state, a position that
  // is no number, a missing state, a position too large, a part too many. The file name is still
  // returned, so the playlist can be loaded without a place.
  for (const char* none : {"Party.m3u\t0\tpaused", "Party.m3u\t2\tunloaded", "Party.m3u\tx\tpaused", "Party.m3u\t2",
                           "Party.m3u\t40000\tstopped", "Party.m3u\t2\tpaused\tmore"}) {
    EXPECT_EQ(ReadRestoreArgument(none), (Read{"Party.m3u", std::nullopt})) << none;
  }
  // The place is joined with tabs, not EOT. With the slot in front the message thus has three
  // fields and still counts as a command at the server.
  EXPECT_EQ(SplitFields(CommandPayload(kRestorePlaylist, RestoreArgument("Party.m3u", {3, "stopped"}))).size(), 2u)
      << "one argument field";
}

TEST(Configuration, PayloadOrderAndFieldCount) {
  Configuration configuration;
  configuration.library_database = "/srv/music/kvoMusic.db";
  configuration.playlist_path2 = "/srv/m3u/";
  configuration.cover_path = "/covers/";
  configuration.playlist_path = "/srv/pla/";
  configuration.homeseer_computer = "//hs/homeseer";
  configuration.executables = {"", "//den/apps/winamp", "//den/apps/wmp"};
  configuration.player_counts = {1, 0, 2, 0, 0, 0};
  const std::vector<std::string> fields = SplitFields("0" + E + ConfigurationPayload(configuration));
  // The slot, five fixed pairs and the player counts make 1 + 10 + 2 = 13 fields; each executable
  // adds a key and a value. The empty first one keeps its pair, so the numbers in gExe0 to gExe2
  // stay in step.
  ASSERT_EQ(fields.size(), 13u + 2 * 3);
  const std::vector<std::string> expected = {
      "0", "gLibraryDatabase", "/srv/music/kvoMusic.db", "PlaylistPath2", "/srv/m3u/", "coverPath",
      "/covers/", "PlaylistPath", "/srv/pla/", "gHomeseerComputer", "//hs/homeseer", "gExe0",
      "", "gExe1", "//den/apps/winamp", "gExe2", "//den/apps/wmp", "gPlayerCountList",
      "1|0|2|0|0|0"};
  EXPECT_EQ(fields, expected);

  // The slot field is skipped, which leaves 18 fields or 9 pairs.
  const std::vector<ConfigurationPair> pairs = ConfigurationPairs(fields);
  ASSERT_EQ(pairs.size(), 9u);
  EXPECT_EQ(pairs.front().key, "gLibraryDatabase");
  EXPECT_EQ(pairs.back().key, "gPlayerCountList");
  EXPECT_EQ(pairs.back().value, "1|0|2|0|0|0");
}

TEST(Configuration, NoPlayersGivesThirteenFields) {
  const std::vector<std::string> fields = SplitFields("5" + E + ConfigurationPayload(Configuration{}));
  EXPECT_EQ(fields.size(), 13u);
  EXPECT_EQ(fields.back(), "0|0|0|0|0|0");
}

TEST(Configuration, LastKeyWithoutValue) {
  // After the slot come three fields, so the last key has no partner. It is kept with no value,
  // which differs from an empty one.
  const std::vector<ConfigurationPair> pairs = ConfigurationPairs({"0", "coverPath", "/c", "gPlayerCountList"});
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0].value, "/c");
  EXPECT_FALSE(pairs[1].value.has_value());
}

}  // namespace
}  // namespace kvo::remote
