#pragma once

// One page file of the album picker. Its text is gathered as it is built and
// put in place when it is closed: a page of the same name and the same text
// in the folder of the pages the build replaces is linked into the new folder
// (the file is left as it is: a rebuild of an unchanged library writes no
// page again), any other is written. A page never closed is not put in place.
// Every failure throws.

#include <filesystem>
#include <string>
#include <string_view>

namespace kvo::maintenance {

class PickerPageFile {
 public:
  // The page `file`; `kept`: the folder of the pages the build replaces
  // (empty: none). Throws std::system_error "cannot create PATH: reason"
  // for a name no file can have.
  explicit PickerPageFile(std::filesystem::path file, std::filesystem::path kept = {});

  // Adds the text as it stands.
  void Write(std::string_view text);
  // Adds the text and CR LF.
  void Line(std::string_view text);
  // Puts the page in place. Throws std::system_error "cannot create PATH" or
  // "cannot write PATH" with its reason.
  void Close();

 private:
  std::filesystem::path file_;
  std::filesystem::path kept_;
  std::string text_;
};

}  // namespace kvo::maintenance
