/*
 * Turns xAP text into blocks of name and value items and back. Reading goes from lines to blocks
 * to items, throwing XapError at the first broken rule; Message::fromXap then takes class, source,
 * target and UID from the first block. Building goes the other way: the caller adds the header
 * first, then sections, then their items, and toXap writes the blocks in the order they were
 * added. Names and values are checked on the way in, since a stray line break would change the
 * line structure.
 */
#include "platform/xap/xap_message.h"

#include <optional>

#include "common/text.h"

namespace kvo::xap {
namespace {

constexpr std::string_view kVersion = "12";
constexpr std::string_view kHop = "1";

bool IsControl(char c) noexcept {
  const auto byte = static_cast<unsigned char>(c);
  return (byte < 0x20 && c != '\t') || byte == 0x7f;
}

bool HasControl(std::string_view text) noexcept {
  for (const char c : text) {
    if (IsControl(c)) return true;
  }
  return false;
}

bool IsBlockName(std::string_view name) noexcept {
  // Braces are kept out because lone brace lines mark where a block opens and closes.
  return !name.empty() && !HasControl(name) && name.find_first_of("{}") == std::string_view::npos;
}

bool IsItemName(std::string_view name) noexcept {
  return !name.empty() && !HasControl(name) && name.find_first_of("=!{}") == std::string_view::npos;
}

int HexDigit(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  const char lower = LowerAscii(c);
  if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  return -1;
}

// A binary item's value: pairs of hex digits.
std::optional<std::string> DecodeHex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  for (std::size_t at = 0; at < hex.size(); at += 2) {
    const int high = HexDigit(hex[at]);
    const int low = HexDigit(hex[at + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // Example: "4A" gives 4 * 16 + 10 = 74, the letter J.
    bytes.push_back(static_cast<char>(high * 16 + low));
  }
  return bytes;
}

// One item line: "name=value" or, for binary data, "name!hex".
Item ParseItem(std::string_view line) {
  // The first separator wins, so "a=b=c" is the item a with value "b=c"; a later '=' or '!'
  // belongs to the value.
  const std::size_t at = line.find_first_of("=!");
  if (at == std::string_view::npos || at == 0) throw XapError("a block line is no item");
  Item item{std::string(line.substr(0, at)), std::string(line.substr(at + 1))};
  if (line[at] == '!') {
    std::optional<std::string> bytes = DecodeHex(item.value);
    // The raw line was already checked, but hex can bring in new control bytes: "0A" decodes to a
    // line feed, which would split the item when AppendBlock writes it as plain text.
    if (!bytes || HasControl(*bytes)) throw XapError("a binary item is not readable text");
    item.value = std::move(*bytes);
  }
  if (!IsItemName(item.name)) throw XapError("an item name is not allowed");
  return item;
}

// The text's lines, LF-ended (a CR before the LF is dropped; the last line
// needs no LF).
std::vector<std::string_view> Lines(std::string_view text) {
  // The views point into `text`, whose characters must outlive them. Blank lines are kept as empty
  // views.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The size of the text as a message is written: its last line LF-ended.
std::size_t WrittenSize(std::string_view text) noexcept {
  // Example: 1500 bytes without a final LF count as 1501 and are refused by ParseBlocks; with the
  // LF among the 1500 they pass.
  return text.empty() || text.back() == '\n' ? text.size() : text.size() + 1;
}

std::vector<Block> ParseBlocks(std::string_view text) {
  if (WrittenSize(text) > kMaxMessageSize) throw XapError("the message is longer than 1500 bytes");
  std::vector<Block> blocks;
  const std::vector<std::string_view> lines = Lines(text);
  std::size_t at = 0;
  while (at < lines.size()) {
    const std::string_view name = lines[at];
    ++at;
    if (name.empty()) continue;  // blank lines between blocks
    if (!IsBlockName(name)) throw XapError("a block name is not allowed");
    if (at >= lines.size() || lines[at] != "{") throw XapError("a block does not open with \"{\"");
    ++at;
    Block block{std::string(name), {}};
    for (;; ++at) {
      if (at >= lines.size()) throw XapError("a block does not close with \"}\"");
      if (lines[at] == "}") break;
      if (HasControl(lines[at])) throw XapError("a block line holds a control character");
      block.items.push_back(ParseItem(lines[at]));
    }
    ++at;
    blocks.push_back(std::move(block));
  }
  return blocks;
}

const Item* FindItem(const Block& block, std::string_view name) noexcept {
  for (const Item& item : block.items) {
    // Names match in any letter case and the first match wins; the pointer is valid only while the
    // block's items stay unchanged.
    if (EqualsNoCase(item.name, name)) return &item;
  }
  return nullptr;
}

// Writes every item as name=value, including those read from the binary form, so toXap does not
// restore their hex text.
void AppendBlock(std::string& text, const Block& block) {
  text += block.name;
  text += "\n{\n";
  for (const Item& item : block.items) {
    text += item.name;
    text += '=';
    text += item.value;
    text += '\n';
  }
  text += "}\n";
}

void CheckHeaderValue(std::string_view value) {
  if (HasControl(value)) throw XapError("a header value holds a control character");
}

}  // namespace

void Message::init(std::string_view text) {
  class_.clear();
  source_.clear();
  target_.clear();
  uid_.clear();
  blocks_.clear();
  if (!text.empty()) fromXap(text);
}

// Keeps class, source, target and UID, so the next AddHeader can reuse them.
void Message::Reset() noexcept { blocks_.clear(); }

void Message::fromXap(std::string_view text) {
  // Clearing first means a throw below leaves an empty message, not a mix of old and new. init
  // calls back here only for non-empty text, so this does not loop.
  init({});
  std::vector<Block> blocks = ParseBlocks(text);
  if (blocks.empty()) throw XapError("the text holds no block");
  const Block& header = blocks.front();
  if (!EqualsNoCase(header.name, kHeaderBlock) && !EqualsNoCase(header.name, kHeartbeatBlock)) {
    throw XapError("the first block is no xAP header");
  }
  const Item* message_class = FindItem(header, "class");
  const Item* source = FindItem(header, "source");
  if (message_class == nullptr || source == nullptr) throw XapError("the header lacks class or source");
  const Item* target = FindItem(header, "target");
  const Item* uid = FindItem(header, "uid");
  class_ = message_class->value;
  source_ = source->value;
  target_ = target != nullptr ? target->value : std::string();
  uid_ = uid != nullptr ? uid->value : std::string();
  blocks_ = std::move(blocks);
}

void Message::AddHeader() {
  for (const std::string* value : {&class_, &source_, &target_, &uid_}) CheckHeaderValue(*value);
  Block header{std::string(kHeaderBlock),
               {{"v", std::string(kVersion)}, {"hop", std::string(kHop)}, {"uid", uid_}, {"class", class_}, {"source", source_}}};
  if (!target_.empty()) header.items.push_back({"target", target_});
  // Appended with the values held now; later changes to them do not reach it. It has to come
  // before the sections, as fromXap accepts a header only as the first block.
  blocks_.push_back(std::move(header));
}

void Message::AddSection(std::string name) {
  if (!IsBlockName(name)) throw XapError("the section name \"" + name + "\" is not allowed");
  blocks_.push_back({std::move(name), {}});
}

void Message::AddItem(std::string_view section, std::string name, std::string value) {
  if (!IsItemName(name)) throw XapError("the item name \"" + name + "\" is not allowed");
  if (HasControl(value)) throw XapError("the value of item \"" + name + "\" holds a control character");
  // Searched from the back so that, of several sections with one name, the latest added receives
  // the item.
  for (auto block = blocks_.rbegin(); block != blocks_.rend(); ++block) {
    if (EqualsNoCase(block->name, section)) {
      block->items.push_back({std::move(name), std::move(value)});
      return;
    }
  }
  throw XapError("the message has no section \"" + std::string(section) + "\"");
}

std::string Message::toXap() const {
  std::string text;
  for (const Block& block : blocks_) AppendBlock(text, block);
  return text;
}

std::string Message::GetItem(std::string_view section, std::string_view name) const {
  for (const Block& block : blocks_) {
    if (!EqualsNoCase(block.name, section)) continue;
    const Item* item = FindItem(block, name);
    // The first section of that name decides: when it lacks the item, later sections of the same
    // name are not searched.
    return item != nullptr ? item->value : std::string(kUnknown);
  }
  return std::string(kUnknown);
}

bool Message::CompareClass(std::string_view message_class) const noexcept {
  return EqualsNoCase(class_, message_class);
}

bool Message::CompareSource(std::string_view address) const noexcept { return EqualsNoCase(source_, address); }

std::string HeartbeatText(std::string_view source, std::string_view uid, std::int32_t interval_seconds,
                          std::uint16_t port) {
  // Both values become lines of the block, so a line break inside one would add a line of its own.
  CheckHeaderValue(source);
  CheckHeaderValue(uid);
  Block heartbeat{std::string(kHeartbeatBlock),
                  {{"v", std::string(kVersion)},
                   {"hop", std::string(kHop)},
                   {"uid", std::string(uid)},
                   {"class", std::string(kHeartbeatClass)},
                   {"source", std::string(source)},
                   {"interval", std::to_string(interval_seconds)}}};
  if (port != 0) heartbeat.items.push_back({"port", std::to_string(port)});
  std::string text;
  AppendBlock(text, heartbeat);
  return text;
}

}  // namespace kvo::xap
