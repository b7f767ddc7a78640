/*
 * Gathers a page in memory and touches the disk only in Close, which first tries to hard-link an
 * identical kept page and otherwise writes the whole text at once. Failure builds its exception
 * from errno, so the code around it sets or clears errno first.
 */
#include "maintenance/picker/picker_page_file.h"

#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "common/replaced_file.h"

namespace kvo::maintenance {
namespace {

// The failure of a page's file, by the system's reason (a write error where it gives none).
std::system_error Failure(const char* what, const std::filesystem::path& file) {
  return {errno != 0 ? errno : EIO, std::generic_category(), std::string(what) + " " + file.string()};
}

}  // namespace

PickerPageFile::PickerPageFile(std::filesystem::path file, std::filesystem::path kept)
    : file_(std::move(file)), kept_(std::move(kept)) {
  if (file_.filename().native().size() > NAME_MAX) {
    // No system call has failed here, so the reason is set by hand for Failure to read.
    errno = ENAMETOOLONG;
    throw Failure("cannot create", file_);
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
    // A link that fails, for instance across file systems, is no error: the page is then written
    // below.
    if (FileHolds(kept, text_) && ::link(kept.c_str(), file_.c_str()) == 0) return;
  }
  // Drops the reason a failed comparison or link may have left, so that Failure does not report it
  // for the stream.
  errno = 0;
  std::ofstream out(file_, std::ios::binary | std::ios::trunc);
  if (!out) throw Failure("cannot create", file_);
  out.write(text_.data(), static_cast<std::streamsize>(text_.size()));
  out.close();
  if (!out) throw Failure("cannot write", file_);
}

}  // namespace kvo::maintenance
