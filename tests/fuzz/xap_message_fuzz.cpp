// The xAP message reader: datagrams as any program on the network sends
// them. A text either is refused with XapError and leaves the message empty,
// or reads into a message whose text reads back to the same message and
// whose first items of each name GetItem finds.

#include "common/text.h"
#include "fuzz_target.h"
#include "platform/xap/xap_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = kvo::fuzz::Bytes(data, size);
  kvo::xap::Message message;
  try {
    message.fromXap(text);
  } catch (const kvo::xap::XapError&) {
    KVO_FUZZ_CHECK(message.Blocks().empty());
    return 0;
  }
  KVO_FUZZ_CHECK(!message.Blocks().empty());
  const std::string written = message.toXap();
  kvo::xap::Message again;
  again.fromXap(written);  // throws (and fails the run) when the text does not read back
  KVO_FUZZ_CHECK(again.toXap() == written);
  KVO_FUZZ_CHECK(again.msgSource() == message.msgSource() && again.msgClass() == message.msgClass());
  const auto& blocks = message.Blocks();
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    bool first_block = true;
    for (std::size_t earlier = 0; earlier < b; ++earlier) {
      if (kvo::EqualsNoCase(blocks[earlier].name, blocks[b].name)) first_block = false;
    }
    if (!first_block) continue;
    const auto& items = blocks[b].items;
    for (std::size_t i = 0; i < items.size(); ++i) {
      bool first_item = true;
      for (std::size_t earlier = 0; earlier < i; ++earlier) {
        if (kvo::EqualsNoCase(items[earlier].name, items[i].name)) first_item = false;
      }
      if (first_item) KVO_FUZZ_CHECK(message.GetItem(blocks[b].name, items[i].name) == items[i].value);
    }
  }
  KVO_FUZZ_CHECK(message.GetItem("no such section {", "x") == kvo::xap::kUnknown);
  return 0;
}
