#pragma once

// An xAP v1.2 message: a header block ("xap-header", or "xap-hbeat" for a
// heartbeat) and any number of sections, each a named block of name=value
// items in order. The text form, one line each, lines ended by LF:
//
//   xap-header
//   {
//   v=12
//   hop=1
//   uid=FF000C00
//   class=xAP-Audio.Transport
//   source=kvo.kvoMusic.sliMP3.hspi
//   target=KCSoft.SliMP3.den:kitchen
//   }
//   Audio.Transport
//   {
//   Command=play
//   }
//
// Block names, item names, classes and addresses compare without regard to
// ASCII letter case; values are kept exactly. A message text is at most 1500
// bytes, counted with the LF that ends its last line (a text read without
// it is counted as written). Items are kept as written: an item name keeps its blanks.
//
// Not thread-safe; one object is used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kvo::xap {

inline constexpr std::size_t kMaxMessageSize = 1500;
inline constexpr std::string_view kHeaderBlock = "xap-header";
inline constexpr std::string_view kHeartbeatBlock = "xap-hbeat";
inline constexpr std::string_view kHeartbeatClass = "xap-hbeat.alive";
// What GetItem answers for a section or item the message lacks.
inline constexpr std::string_view kUnknown = "Unknown";

// A text that is no xAP message, or a name or value that cannot be written
// into one.
class XapError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Item {
  std::string name;
  std::string value;
};

struct Block {
  std::string name;
  std::vector<Item> items;
};

class Message {
 public:
  // ---- Header properties: what AddHeader writes and fromXap reads.
  const std::string& msgClass() const noexcept { return class_; }
  void SetMsgClass(std::string value) { class_ = std::move(value); }
  const std::string& msgSource() const noexcept { return source_; }
  void SetMsgSource(std::string value) { source_ = std::move(value); }
  const std::string& msgTarget() const noexcept { return target_; }
  void SetMsgTarget(std::string value) { target_ = std::move(value); }
  const std::string& msgUID() const noexcept { return uid_; }
  void SetMsgUID(std::string value) { uid_ = std::move(value); }

  // Empties the whole message, header properties included; a non-empty text
  // is then read as by fromXap. Throws XapError as fromXap.
  void init(std::string_view text);
  // Removes every block; the header properties stay.
  void Reset() noexcept;
  // Reads a message text: its blocks replace this message's, and the header
  // properties are taken from its header block. Throws XapError when the text
  // is longer than 1500 bytes, its first block is neither "xap-header" nor
  // "xap-hbeat", the header lacks a class or a source, or a block is broken
  // (no "{" line, no "}" line, a line that is no item, a control character);
  // the message is then left empty.
  void fromXap(std::string_view text);

  // Adds the header block from the properties: v=12, hop=1, uid, class,
  // source, and target when it is not empty. Throws XapError when a property
  // holds a line break or another control character.
  void AddHeader();
  // Adds an empty section. Throws XapError for a name that is empty, holds a
  // control character or a brace.
  void AddSection(std::string name);
  // Adds one item to the last section of that name, after its other items.
  // Throws XapError when there is no such section, when the name is empty or
  // holds "=", "!", a brace or a control character, or when the value holds a
  // control character.
  void AddItem(std::string_view section, std::string name, std::string value);

  // The message text, blocks in order.
  std::string toXap() const;

  // The value of the first item of that name in the first section of that
  // name; "Unknown" when there is none.
  std::string GetItem(std::string_view section, std::string_view name) const;

  bool CompareClass(std::string_view message_class) const noexcept;
  bool CompareSource(std::string_view address) const noexcept;

  const std::vector<Block>& Blocks() const noexcept { return blocks_; }

 private:
  std::string class_;
  std::string source_;
  std::string target_;
  std::string uid_;
  std::vector<Block> blocks_;
};

// The text of a v1.2 heartbeat: block "xap-hbeat" with v=12, hop=1, the uid,
// class "xap-hbeat.alive", the source, the interval in seconds and, unless
// `port` is 0, the port the program listens on ("port=", by which a hub on
// the xAP port forwards the messages it hears to a program that could not
// share that port). Throws XapError as AddHeader.
std::string HeartbeatText(std::string_view source, std::string_view uid, std::int32_t interval_seconds,
                          std::uint16_t port = 0);

}  // namespace kvo::xap
