#include <gtest/gtest.h>

#include <map>

#include "platform/host/web_request.h"
#include "plugin/frames.h"
#include "plugin/web_entry.h"

namespace kvo::plugin {

using namespace runtime;
namespace {

class QueryRequest : public host::WebRequest {
 public:
  explicit QueryRequest(std::map<std::string, std::string> query) : query_(std::move(query)) {}
  std::string QueryString(std::string_view name) const override {
    // The map is keyed by std::string and its default ordering cannot look up a string_view, hence
    // the conversion.
    const auto it = query_.find(std::string(name));
    return it == query_.end() ? std::string() : it->second;
  }
  std::string ServerVariables(std::string_view) const override { return "127.0.0.1"; }

 private:
  std::map<std::string, std::string> query_;
};

class NullResponse : public host::WebResponse {
 public:
  void SetContentType(std::string_view) override {}
  void AddHeader(std::string_view, std::string_view) override {}
};

// Puts the value in unescaped, so callers must pass it already escaped, as the "pla" field below
// does.
std::string Field(const char* name, const char* value) {
  return std::string("<input type='hidden' name='") + name + "' value='" + value + "'>";
}

TEST(RetryPage, ResendsTheSixValuesEscaped) {
  // Only three of the six fields are given; the others must still appear, with empty values.
  const QueryRequest request({{"Frame", "R2B"}, {"pla", "Rock'n<Roll>"}, {"cv.x", "3"}});
  const std::string expected =
      std::string(
          "<HTML><HEAD><SCRIPT LANGUAGE=\"JavaScript\">function TryLater() {"
          "setTimeout('document.hidden.submit()',500);};</SCRIPT></HEAD><BODY onLoad='TryLater()'>"
          "<form name='hidden' method='get' action='/kvoMusic/kvoMusic.asp'>") +
      Field("ClientAction", "") + Field("Frame", "R2B") + Field("pointer", "") +
      Field("pla", "Rock&#39;n&lt;Roll&gt;") + Field("burn", "") + Field("cv.x", "3") + "</form></BODY></HTML>";
  EXPECT_EQ(RetryPage(request), expected);
}

TEST(CorvaneAsp, BusyOrDisconnectedGetsTheRetryPageAndLeavesTheFlag) {
  RuntimeState state;
  const QueryRequest request({});
  QueryRequest mutable_request({});
  NullResponse response;

  state.gPageBusy = true;
  EXPECT_EQ(CorvaneAsp(state, mutable_request, response, Frames()), RetryPage(request));
  // A refused request must not lower the flag, which belongs to the page still being made.
  EXPECT_TRUE(state.gPageBusy);

  state.gPageBusy = false;
  state.gDBDisconnected = true;
  EXPECT_EQ(CorvaneAsp(state, mutable_request, response, Frames()), RetryPage(request));

  state.gDBDisconnected = false;
  const std::string page = CorvaneAsp(state, mutable_request, response, Frames());
  EXPECT_NE(page, RetryPage(request));
  // A served page leaves the flag down, so the next request is not turned away.
  EXPECT_FALSE(state.gPageBusy);
}

}  // namespace
}  // namespace kvo::plugin
