#include "common/replaced_file.h"

#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace kvo {

namespace fs = std::filesystem;

void ReplaceFileContents(const fs::path& file, std::string_view text) {
  fs::path temporary = file;
  temporary += ".tmp" + std::to_string(::getpid());
  const auto fail = [&](const std::string& what) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    throw std::runtime_error(what);
  };
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) fail("cannot create " + file.string());
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) fail("cannot write " + file.string());
  }
  std::error_code error;
  fs::rename(temporary, file, error);
  if (error) fail("cannot replace " + file.string() + ": " + error.message());
}

}  // namespace kvo
