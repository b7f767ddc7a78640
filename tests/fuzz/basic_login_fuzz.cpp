// kvohost's site login: the "Authorization" header of a request. Only the
// listed user with the right password is let in, whatever the header holds;
// base64 decoding takes back what an encoder wrote.

#include <memory>
#include <string>

#include "common/event_loop.h"
#include "common/text.h"
#include "fuzz_target.h"
#include "kvohost/site/site_login.h"
#include "platform/host/local_host.h"

namespace host = kvo::host;

namespace {

constexpr std::string_view kUser = "alice";
constexpr std::string_view kPassword = "s3cret:pass";

std::string Base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    unsigned bits = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) bits |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) bits |= static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(bits >> 18) & 63];
    out += kAlphabet[(bits >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(bits >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[bits & 63] : '=';
  }
  return out;
}

struct Host {
  kvo::EventLoop loop;
  std::unique_ptr<host::LocalHost> local;
};

host::LocalHost& TheHost() {
  static const std::unique_ptr<Host> instance = [] {
    auto made = std::make_unique<Host>();
    const std::filesystem::path home = kvo::fuzz::ProcessFolder("basic_login") / "home";
    host::LocalHost::CreateHostFolder(home);
    made->loop.SentQueue().BindToCurrentThread();
    made->local = std::make_unique<host::LocalHost>(home, made->loop, host::LocalHost::Options{false});
    made->local->SaveINISetting("Users", std::string(kUser), host::HashPassword(kPassword), host::kWebUsersFile);
    made->local->SaveINISetting("Users", "bob", "not a hash", host::kWebUsersFile);
    return made;
  }();
  return *instance->local;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  host::LocalHost& local = TheHost();
  const std::string_view input = kvo::fuzz::Bytes(data, size);

  KVO_FUZZ_CHECK(host::DecodeBase64(Base64(input)) == std::string(input));

  // The input as the header, and as the login text a browser would encode.
  const std::string encoded = "Basic " + Base64(input);
  for (const std::string& header : {std::string(input), encoded}) {
    const auto user = host::CheckBasicLogin(local, header);
    if (!user) continue;
    KVO_FUZZ_CHECK(*user == kUser);  // spelt as listed, whatever the case typed
    const std::string_view value = kvo::Trim(header);
    const auto decoded = host::DecodeBase64(kvo::Trim(value.substr(6)));
    KVO_FUZZ_CHECK(decoded && decoded->size() == kUser.size() + 1 + kPassword.size());
    KVO_FUZZ_CHECK(kvo::EqualsNoCase(decoded->substr(0, kUser.size()), kUser));
    KVO_FUZZ_CHECK(decoded->substr(kUser.size()) == ":" + std::string(kPassword));
  }
  return 0;
}
