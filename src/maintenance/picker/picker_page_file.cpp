#include "maintenance/picker/picker_page_file.h"

#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

#include "common/replaced_file.h"

namespace kvo::maintenance {
namespace {

std::string Reason() { return errno != 0 ? std::strerror(errno) : "write error"; }

}  // namespace

PickerPageFile::PickerPageFile(std::filesystem::path file, std::filesystem::path kept)
    : file_(std::move(file)), kept_(std::move(kept)) {
  if (file_.filename().native().size() > NAME_MAX) {
    throw std::runtime_error("cannot create " + file_.filename().string() + ": " + std::strerror(ENAMETOOLONG));
  }
}

void PickerPageFile::Write(std::string_view text) { text_ += text; }

void PickerPageFile::Line(std::string_view text) {
  text_ += text;
  text_ += "\r\n";
}

void PickerPageFile::Close() {
  if (!kept_.empty()) {
    const std::filesystem::path kept = kept_ / file_.filename();
    if (FileHolds(kept, text_) && ::link(kept.c_str(), file_.c_str()) == 0) return;
  }
  errno = 0;
  std::ofstream out(file_, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot create " + file_.filename().string() + ": " + Reason());
  out.write(text_.data(), static_cast<std::streamsize>(text_.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + file_.filename().string() + ": " + Reason());
}

}  // namespace kvo::maintenance
