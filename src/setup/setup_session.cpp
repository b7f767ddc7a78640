/*
 * Runs the setup window as a conversation of page requests around one form. Opening loads the form
 * and draws a token that goes into the page, and a post is applied only if it brings that token
 * back. Requests first close a window that has idled too long, then refresh the last-seen time.
 * Closing clears the token, so pages from an earlier window no longer match.
 */
#include "setup/setup_session.h"

#include <random>

#include "common/vb.h"

#include "setup/setup_page.h"

namespace kvo::setup {
namespace {

// 128 random bits as hexadecimal digits.
std::string NewToken() {
  std::random_device random;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  // Four draws of eight digits each give 32 characters, lowest digit first: a draw of 0x1A adds
  // "a1000000".
  for (int i = 0; i < 4; ++i) {
    std::uint32_t bits = random();
    for (int j = 0; j < 8; ++j, bits >>= 4) token += kHex[bits & 0xF];
  }
  return token;
}

}  // namespace

SetupSession::SetupSession(RuntimeState& state, SetupServices& services) : form_(state, services) {}

void SetupSession::Open(Clock::time_point now) {
  // A window already open keeps its token and its unsaved edits.
  if (!form_.IsOpen()) {
    token_ = NewToken();
    form_.Load();
  }
  last_seen_ = now;
}

void SetupSession::CloseIfIdle(Clock::time_point now) {
  if (form_.IsOpen() && now - last_seen_ >= kIdleLimit) {
    form_.Cancel();
    token_.clear();
  }
}

std::string SetupSession::Get(Clock::time_point now) {
  // Must precede Open, which renews last_seen_ and would hide that the limit had passed.
  CloseIfIdle(now);
  Open(now);
  return SetupPage(form_, token_, {});
}

bool SetupSession::KeepAlive(std::string_view token, Clock::time_point now) {
  CloseIfIdle(now);
  if (!form_.IsOpen() || token.empty() || token != token_) return false;
  last_seen_ = now;
  return true;
}

std::string SetupSession::Post(const PostedFields& fields, Clock::time_point now) {
  if (!KeepAlive(fields.Field("token"), now)) {
    Open(now);
    return SetupPage(form_, token_,
                     "This page was out of date (the window was closed or opened elsewhere); nothing was applied.");
  }
  // Fields go in before the event is dispatched, so its handler works on the posted values. Values
  // posted for disabled or hidden controls are ignored.
  for (const auto& [name, control] : form_.Controls()) {
    if (control.enabled && control.visible && fields.Has(name)) form_.SetField(name, fields.Field(name));
  }
  const std::string event = fields.Field("event");
  if (!event.empty()) form_.Dispatch(event);
  if (!form_.IsOpen()) {
    token_.clear();
    if (event != "aUpdate_Click") return ClosedPage("The setup window was closed; nothing was saved.");
    return ClosedPage(form_.Saved() ? "The settings were saved and the plug-in has read them again."
                                    : "The window had not loaded completely: nothing was saved.");
  }
  return SetupPage(form_, token_, form_.Notice(), static_cast<int>(Val(fields.Field("tabIndex"))));
}

}  // namespace kvo::setup
