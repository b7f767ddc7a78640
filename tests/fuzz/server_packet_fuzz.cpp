// kvoMusicServer's handling of a connection's bytes: frames cut by the
// receiver and handed to ProcessPacket, as the server does, without sockets.
// Echoes come back unchanged, configurations get no answer, and a command's
// answer is one well-formed reply frame for the slot and member asked.
//
// The players' program paths must name this computer to be hosted; this
// target's computer is "FUZZHOST", and no folder of that name exists at the
// root, so a hosted player's start of its program always fails.

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_target.h"
#include "remote_protocol/framing.h"
#include "remote_protocol/messages.h"
#include "server/message_processor.h"

namespace remote = kvo::remote;
namespace server = kvo::server;

namespace {

class Channel final : public server::ReplyChannel {
 public:
  void Send(std::string bytes) noexcept override { sent += bytes; }
  const std::string& RemoteAddress() const noexcept override { return address_; }
  std::string sent;

 private:
  std::string address_ = "127.0.0.1";
};

void PrepareOnce() {
  static const bool prepared = [] {
    // Window lookups of the players stay in a private, empty folder.
    const std::filesystem::path windows = kvo::fuzz::ProcessFolder("server") / "windows";
    std::filesystem::create_directories(windows);
    ::setenv("KVO_WINDOWS_DIR", windows.c_str(), 1);
    for (const char* root : {"/FUZZHOST", "/fuzzhost", "/FuzzHost", "/Fuzzhost"}) {
      if (::access(root, F_OK) == 0) {
        std::fprintf(stderr, "%s exists: programs could be started from it\n", root);
        std::abort();
      }
    }
    return true;
  }();
  (void)prepared;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  PrepareOnce();
  server::ServerState state;
  state.gThisComputer = "FUZZHOST";
  int exits = 0;
  server::MessageProcessor processor(state, [&exits] { ++exits; });
  Channel channel;

  remote::FrameReceiver receiver;
  receiver.Append(kvo::fuzz::Bytes(data, size));
  int payloads = 0;
  while (const auto payload = receiver.Next()) {
    if (++payloads > 64) break;
    channel.sent.clear();
    const int exits_before = exits;
    processor.ProcessPacket(channel, *payload);

    const std::vector<std::string> fields = remote::SplitFields(*payload);
    switch (remote::ClassifyAtServer(fields.size())) {
      case remote::ServerMessageKind::kEcho:
        KVO_FUZZ_CHECK(channel.sent == remote::Frame(*payload));
        break;
      case remote::ServerMessageKind::kConfiguration:
        KVO_FUZZ_CHECK(channel.sent.empty());
        break;
      case remote::ServerMessageKind::kCommand: {
        if (channel.sent.empty()) break;  // not hosted here, or ServerExit
        KVO_FUZZ_CHECK(exits == exits_before);
        // One frame, whose payload the plug-in reads as a reply to this command.
        remote::FrameReceiver reply_receiver;
        reply_receiver.Append(channel.sent);
        const auto reply = reply_receiver.Next();
        KVO_FUZZ_CHECK(reply.has_value());
        KVO_FUZZ_CHECK(remote::Frame(*reply) == channel.sent);
        const std::vector<std::string> reply_fields = remote::SplitFields(*reply);
        KVO_FUZZ_CHECK(remote::ClassifyAtClient(reply_fields.size()) == remote::ClientMessageKind::kReply);
        KVO_FUZZ_CHECK(reply_fields[0] == fields[0] && reply_fields[1] == fields[1]);
        KVO_FUZZ_CHECK(state.pending.Text().empty());  // the notes went out with the reply
        break;
      }
    }
  }
  return 0;
}
