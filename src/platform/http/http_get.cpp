/*
 * Fetches a web address into a string with one libcurl transfer per call. Get checks the scheme,
 * sets up the transfer and blocks in curl_easy_perform, during which libcurl calls Append for
 * arriving data and Progress for the stop flag. Both callbacks can end the transfer early, and Get
 * then turns the outcome into an exception.
 */
#include "platform/http/http_get.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <stdexcept>

#include "common/text.h"

namespace kvo::http {
namespace {

struct CurlDeleter {
  void operator()(CURL* curl) const noexcept { curl_easy_cleanup(curl); }
};

struct Download {
  std::string body;
  std::size_t max_bytes = 0;
  bool too_large = false;
};

std::size_t Append(char* data, std::size_t size, std::size_t count, void* user) {
  auto& download = *static_cast<Download*>(user);
  const std::size_t bytes = size * count;
  // An answer of exactly max_bytes passes; the first piece that would go beyond it is dropped
  // whole.
  if (download.body.size() + bytes > download.max_bytes) {
    download.too_large = true;
    return 0;  // stops the transfer
  }
  download.body.append(data, bytes);
  return bytes;
}

// Stops the transfer once the stop flag is set.
int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::atomic<bool>*>(user)->load() ? 1 : 0;
}

// Get may run on several threads at once, and call_once makes the others wait until the global
// set-up is done.
void InitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

std::string Get(const std::string& url, const GetOptions& options) {
  const std::string lower = ToLowerAscii(url);
  if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0) {
    throw std::runtime_error("only http and https addresses are fetched: " + url);
  }
  InitOnce();
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) throw std::runtime_error("cannot start a download");
  Download download;
  download.max_bytes = options.max_bytes;
  char error[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // The check above sees only the first address; this holds redirects to the same two schemes.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
  // Keeps libcurl from using signals for time-outs, which would disturb a program with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Append);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &download);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "kvoMusic");
  if (options.stop != nullptr) {
    if (options.stop->load()) throw std::runtime_error("stopped before downloading " + url);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, options.stop);
    // libcurl leaves progress calls off by default, and without this line Progress would never
    // run.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  }
  const CURLcode result = curl_easy_perform(c);
  // Tested before the result code, which would report the refused piece as a mere write error.
  if (download.too_large) {
    throw std::runtime_error("the answer of " + url + " is larger than " + std::to_string(options.max_bytes) + " bytes");
  }
  if (result != CURLE_OK) {
    throw std::runtime_error("cannot download " + url + ": " + (error[0] != 0 ? error : curl_easy_strerror(result)));
  }
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 400) throw std::runtime_error(url + " answered HTTP " + std::to_string(status));
  return std::move(download.body);
}

}  // namespace kvo::http
