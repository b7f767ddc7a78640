// kvohost's decoding of a request: the target's path and query, and the
// fields of a form body. A text escaped and decoded is the same text; query
// pairs built from the input's texts decode to those texts.

#include <string>
#include <utility>
#include <vector>

#include "fuzz_target.h"
#include "kvohost/http/http_message.h"

namespace host = kvo::host;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The input: target, "\n", content type, "\n", body.
  kvo::fuzz::Pieces pieces(kvo::fuzz::Bytes(data, size), '\n');
  host::HttpRequest request;
  request.method = "GET";
  request.target = std::string(pieces.Next());
  request.headers["content-type"] = std::string(pieces.Next());
  request.body = std::string(pieces.Rest());
  host::DecodeTarget(request);

  const std::size_t question = request.target.find('?');
  KVO_FUZZ_CHECK(request.path.size() <= request.target.substr(0, question).size());
  KVO_FUZZ_CHECK(request.query_string ==
                 (question == std::string::npos ? std::string() : request.target.substr(question + 1)));
  const auto from_url = host::ParseQuery(request.query_string);
  KVO_FUZZ_CHECK(request.query.size() >= from_url.size());
  KVO_FUZZ_CHECK(std::equal(from_url.begin(), from_url.end(), request.query.begin()));

  // Escaping: every text survives, with and without "+" as a blank.
  const std::string text(kvo::fuzz::Bytes(data, size));
  const std::string encoded = host::UrlEncode(text);
  KVO_FUZZ_CHECK(host::UrlDecode(encoded, true) == text);
  KVO_FUZZ_CHECK(host::UrlDecode(encoded, false) == text);
  KVO_FUZZ_CHECK(encoded.find_first_of("&=+?# /") == std::string::npos);

  // Pairs of the input's lines, escaped and joined, decode to the same pairs.
  std::vector<std::pair<std::string, std::string>> pairs;
  kvo::fuzz::Pieces lines(text, '\n');
  std::string query;
  while (!lines.Rest().empty() && pairs.size() < 16) {
    std::string name(lines.Next());
    if (name.empty()) continue;  // an empty item is skipped by the reader
    std::string value(lines.Next());
    if (!query.empty()) query += '&';
    query += host::UrlEncode(name) + "=" + host::UrlEncode(value);
    pairs.emplace_back(std::move(name), std::move(value));
  }
  KVO_FUZZ_CHECK(host::ParseQuery(query) == pairs);
  return 0;
}
