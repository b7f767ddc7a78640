#include "maintenance/picker/album_picker.h"

#include <stdexcept>

#include "maintenance/picker/picker_listing.h"
#include "maintenance/run/library_form.h"
#include "platform/host/host_application.h"

namespace kvo::maintenance {

PickerFolders PickerFoldersFor(std::string_view app_path, std::string_view cover_path) {
  const std::filesystem::path web = std::filesystem::path(app_path) / "html";
  PickerFolders folders;
  folders.web_cover_folder = web / std::filesystem::path(cover_path).relative_path();
  folders.page_folder = web / "kvoMusic" / "AlbumPicker";
  return folders;
}

void BuildAlbumPicker(LibraryForm& form) {
  PickerFolders folders;
  LeavingTrap trap(form.Log(), "BuildAlbumPicker - Album Picker File may be open");
  const bool ready = trap.Run([&] {
    trap.At(10);
    folders = PickerFoldersFor(form.Host().GetAppPath(), form.Settings().gCoverPath);
    trap.At(20);
    form.Log().SetItem("1. Generating Album Picker Files");
    trap.At(30);
    const std::filesystem::path base = folders.page_folder.parent_path();
    if (std::filesystem::is_directory(base) && std::filesystem::exists(std::filesystem::symlink_status(folders.page_folder))) {
      std::filesystem::remove_all(folders.page_folder);
    }
    trap.At(40);
    if (!std::filesystem::create_directory(folders.page_folder)) {
      throw std::runtime_error("cannot create the folder " + folders.page_folder.string() + ": it exists");
    }
  });
  if (!ready) throw RunStopped("the album picker build stopped: " + form.Log().LastError());
  BuildcdjPages(form, folders);
}

}  // namespace kvo::maintenance
