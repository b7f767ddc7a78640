// The xAP message object: composing, reading, items and comparisons.

#include <gtest/gtest.h>

#include "platform/xap/xap_message.h"

namespace kvo::xap {
namespace {

// The exact bytes that toXap must give: header items in this order, each line ended by LF, the
// last brace too. Changing the order in which a message is written breaks the comparisons against
// it.
constexpr const char* kPlayText =
    "xap-header\n{\nv=12\nhop=1\nuid=FF000C00\nclass=xAP-Audio.Playlist\nsource=kvo.kvoMusic.sliMP3.hspi\n"
    "target=KCSoft.SliMP3.den:kitchen\n}\nPlaylist.Track\n{\nCommand=Index\nTrack=4\n}\n";

// The order of calls matters. AddHeader writes the fields set before it into the first block, so
// the setters come first; Reset drops blocks but keeps those fields. A section must exist before
// AddItem can fill it, otherwise AddItem throws.
Message Composed() {
  Message message;
  message.init("");
  message.SetMsgClass("xAP-Audio.Playlist");
  message.SetMsgSource("kvo.kvoMusic.sliMP3.hspi");
  message.SetMsgTarget("KCSoft.SliMP3.den:kitchen");
  message.SetMsgUID("FF000C00");
  message.Reset();
  message.AddHeader();
  message.AddSection("Playlist.Track");
  message.AddItem("Playlist.Track", "Command", "Index");
  message.AddItem("Playlist.Track", "Track", "4");
  return message;
}

TEST(XapMessage, ComposesTheV12FormAndReadsItBack) {
  const Message composed = Composed();
  EXPECT_EQ(composed.toXap(), kPlayText);

  Message read;
  read.fromXap(composed.toXap());
  EXPECT_EQ(read.toXap(), kPlayText);
  EXPECT_EQ(read.msgClass(), "xAP-Audio.Playlist");
  EXPECT_EQ(read.msgSource(), "kvo.kvoMusic.sliMP3.hspi");
  EXPECT_EQ(read.msgTarget(), "KCSoft.SliMP3.den:kitchen");
  EXPECT_EQ(read.msgUID(), "FF000C00");
  // The header counts as a block: it is Blocks()[0] and Playlist.Track is Blocks()[1], with its
  // items in the order they were added.
  ASSERT_EQ(read.Blocks().size(), 2u);
  EXPECT_EQ(read.Blocks()[1].items[0].name, "Command");
  EXPECT_EQ(read.Blocks()[1].items[1].name, "Track");
}

TEST(XapMessage, ItemsAndComparisonsIgnoreLetterCaseButValuesAndBlanksStay) {
  Message message;
  // Lines here end in CRLF, and the CR must not end up in a value: "Artist" below has to match
  // exactly. Header names are in mixed case to show that class and source are still found.
  message.fromXap(
      "XAP-HEADER\r\n{\r\nv=12\r\nhop=1\r\nuid=FF0A0B00\r\nClass=XAP-AUDIO.QUERY\r\nSOURCE=kcsoft.slimp3.DEN:Kitchen\r\n}\r\n"
      "Playlist.Query\r\n{\r\nQuery=Artist\r\n Index=12\r\nPath=/m/a=b.mp3\r\n}\r\n");
  struct Case {
    const char* section;
    const char* name;
    const char* value;
  };
  const Case cases[] = {
      {"playlist.query", "QUERY", "Artist"},
      {"Playlist.Query", " Index", "12"},
      {"Playlist.Query", "Index", "Unknown"},    // the name keeps its blank
      {"Playlist.Query", "Path", "/m/a=b.mp3"},  // the value runs to the line's end
      {"Playlist.Query", "Missing", "Unknown"},
      {"Audio.Notification", "Query", "Unknown"},
  };
  // A missing item and a missing section give the same answer, "Unknown", so a caller cannot tell
  // them apart by it.
  for (const Case& c : cases) {
    EXPECT_EQ(message.GetItem(c.section, c.name), c.value) << c.section << "/" << c.name;
  }
  // Comparisons ignore case but take the whole text: a longer class or source with the same
  // beginning does not match.
  EXPECT_TRUE(message.CompareClass("xAP-Audio.Query"));
  EXPECT_FALSE(message.CompareClass("xAP-Audio.Query.Event"));
  EXPECT_TRUE(message.CompareSource("KCSoft.SliMP3.den:kitchen"));
  EXPECT_FALSE(message.CompareSource("KCSoft.SliMP3.den:kitchen2"));
  // A header without a target reads as an empty string, unlike the "Unknown" of GetItem.
  EXPECT_EQ(message.msgTarget(), "");
}

TEST(XapMessage, RefusesTextThatIsNoXapMessage) {
  // This header reads well alone, so each text built on it fails for the reason named beside it.
  const std::string header = "xap-header\n{\nv=12\nhop=1\nuid=1\nclass=c\nsource=s\n}\n";
  // The control character's literal is split because a hex escape takes every hex digit after it:
  // written in one piece, the "de" would become part of the escape. "6D6" leaves half a byte over,
  // and "6D00" decodes to "m" and a NUL.
  const struct Case {
    const char* why;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"no header first", "Audio.Query\n{\nQuery=mode\n}\n" + header},
      {"no source", "xap-header\n{\nv=12\nclass=c\n}\n"},
      {"no class", "xap-header\n{\nv=12\nsource=s\n}\n"},
      {"no opening brace", header + "Audio.Query\nQuery=mode\n}\n"},
      {"no closing brace", header + "Audio.Query\n{\nQuery=mode\n"},
      {"a line that is no item", header + "Audio.Query\n{\nQuery\n}\n"},
      {"an item without name", header + "Audio.Query\n{\n=mode\n}\n"},
      {"a control character", header + "Audio.Query\n{\nQuery=mo\x01"
                                       "de\n}\n"},
      {"a nested block", header + "Audio.Query\n{\n{\n}\n"},
      {"binary item of odd length", header + "Audio.Query\n{\nQuery!6D6\n}\n"},
      {"binary item holding NUL", header + "Audio.Query\n{\nQuery!6D00\n}\n"},
      {"over 1500 bytes", header + "Audio.Query\n{\nQuery=" + std::string(1500, 'x') + "\n}\n"},
  };
  for (const Case& c : cases) {
    Message message;
    EXPECT_THROW(message.fromXap(c.text), XapError) << c.why;
    // A refused text leaves no blocks behind, not even those read before the faulty line.
    EXPECT_TRUE(message.Blocks().empty()) << c.why;
  }
}

// The size limit holds for the text as it is written, with its last LF: a
// text that reads is one whose written form reads again.
TEST(XapMessage, SizeLimitCountsTheLastLineAsWritten) {
  const std::string header = "xap-header\n{\nv=12\nhop=1\nuid=1\nclass=c\nsource=s\n}\n";
  // Fills the value with as many x as the wanted size leaves. The text around it takes 72 bytes
  // with the last LF and 71 without, so 1500 with it gives 1428 x. The subtraction is unsigned: a
  // size below that would wrap round.
  const auto text_of = [&](std::size_t size, bool last_lf) {
    const std::string start = header + "Audio.Query\n{\nQuery=";
    const std::string end = last_lf ? "\n}\n" : "\n}";
    return start + std::string(size - start.size() - end.size(), 'x') + end;
  };
  // Without its last LF a text grows by one byte when written: 1499 becomes 1500 and reads, while
  // 1500 would become 1501 and is refused although it fits as received.
  const struct Case {
    std::size_t size;
    bool last_lf;
    bool reads;
  } cases[] = {
      {1500, true, true},
      {1499, false, true},
      {1500, false, false},
      {1501, true, false},
  };
  for (const Case& c : cases) {
    const std::string text = text_of(c.size, c.last_lf);
    ASSERT_EQ(text.size(), c.size);
    Message message;
    if (!c.reads) {
      EXPECT_THROW(message.fromXap(text), XapError) << c.size << " " << c.last_lf;
      continue;
    }
    message.fromXap(text);
    const std::string written = message.toXap();
    EXPECT_LE(written.size(), kMaxMessageSize) << c.size << " " << c.last_lf;
    Message again;
    EXPECT_NO_THROW(again.fromXap(written)) << c.size << " " << c.last_lf;
  }
}

// A heartbeat has the block xap-hbeat in place of the usual header, yet its class is compared in
// the same way and its header items are read by that block's name.
TEST(XapMessage, ReadsHeartbeatsAndBinaryItems) {
  Message heartbeat;
  heartbeat.fromXap(HeartbeatText("kvo.kvoMusic.sliMP3.hspi", "FF000C00", 30));
  EXPECT_TRUE(heartbeat.CompareClass("xap-hbeat.alive"));
  EXPECT_EQ(heartbeat.GetItem("xap-hbeat", "interval"), "30");
  EXPECT_EQ(heartbeat.GetItem("xap-hbeat", "v"), "12");

  Message binary;
  // The "!" after the name marks a value in hex digits of either case: 6d 6F 64 65 is "mode". The
  // item is then asked for without the mark. The last brace has no LF, which is accepted too.
  binary.fromXap("xap-header\n{\nclass=c\nsource=s\n}\nAudio.Query\n{\nQuery!6d6F6465\n}");
  EXPECT_EQ(binary.GetItem("Audio.Query", "Query"), "mode");
}

TEST(XapMessage, RefusesWhatCannotBeWritten) {
  Message message = Composed();
  // Written out, the line break would start a second item, b=c. In the next case "Tr=ack" would
  // read back as the item "Tr" with the value "ack=x".
  EXPECT_THROW(message.AddItem("Playlist.Track", "Track", "a\nb=c"), XapError);
  EXPECT_THROW(message.AddItem("Playlist.Track", "Tr=ack", "x"), XapError);
  EXPECT_THROW(message.AddItem("Playlist.Track", "", "x"), XapError);
  EXPECT_THROW(message.AddItem("No.Such.Section", "Track", "x"), XapError);
  EXPECT_THROW(message.AddSection("Bad}Name"), XapError);
  EXPECT_EQ(message.toXap(), kPlayText);  // nothing was added

  // The setter takes any text; the check comes when AddHeader writes the field. Otherwise this
  // target would put a second class line into the header.
  message.SetMsgTarget("a\nclass=forged");
  EXPECT_THROW(message.AddHeader(), XapError);
}

// Reset lets a caller build new blocks under the same class, source and target, while init also
// clears those fields and then reads the text given, if there is one.
TEST(XapMessage, InitEmptiesTheWholeMessageAndResetOnlyTheBlocks) {
  Message message = Composed();
  message.Reset();
  EXPECT_TRUE(message.Blocks().empty());
  EXPECT_EQ(message.msgClass(), "xAP-Audio.Playlist");
  message.init("");
  EXPECT_EQ(message.msgClass(), "");
  EXPECT_EQ(message.msgTarget(), "");
  message.init(kPlayText);
  EXPECT_EQ(message.GetItem("Playlist.Track", "Track"), "4");
}

}  // namespace
}  // namespace kvo::xap
