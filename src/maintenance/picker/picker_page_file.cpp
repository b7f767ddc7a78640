#include "maintenance/picker/picker_page_file.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace kvo::maintenance {
namespace {

std::string Reason() { return errno != 0 ? std::strerror(errno) : "write error"; }

}  // namespace

PickerPageFile::PickerPageFile(const std::filesystem::path& file) : file_(file) {
  errno = 0;
  out_.open(file, std::ios::binary | std::ios::trunc);
  if (!out_) throw std::runtime_error("cannot create " + file.filename().string() + ": " + Reason());
}

void PickerPageFile::Write(std::string_view text) {
  out_.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out_) throw std::runtime_error("cannot write " + file_.filename().string() + ": " + Reason());
}

void PickerPageFile::Line(std::string_view text) {
  Write(text);
  Write("\r\n");
}

void PickerPageFile::Close() {
  out_.close();
  if (!out_) throw std::runtime_error("cannot write " + file_.filename().string() + ": " + Reason());
}

}  // namespace kvo::maintenance
