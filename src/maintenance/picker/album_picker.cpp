#include "maintenance/picker/album_picker.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <system_error>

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

namespace {

namespace fs = std::filesystem;

// The folder a build writes its pages into, beside the page folder.
fs::path BuildingFolder(const fs::path& page_folder) {
  fs::path building = page_folder;
  building += ".building";
  return building;
}

// Puts the built pages in place of the page folder's in one step (the old
// pages go with it), or, where the file system cannot exchange two folders,
// in two steps. Throws when neither can be done; the old pages then stay.
void PutInPlace(const fs::path& built, const fs::path& page_folder) {
  std::error_code error;
  if (!fs::exists(fs::symlink_status(page_folder, error))) {
    fs::rename(built, page_folder);
    return;
  }
  if (::renameat2(AT_FDCWD, built.c_str(), AT_FDCWD, page_folder.c_str(), RENAME_EXCHANGE) == 0) {
    fs::remove_all(built);  // now the old pages
    return;
  }
  if (errno != EINVAL && errno != ENOSYS) throw fs::filesystem_error("cannot replace the pages", built, page_folder, std::error_code(errno, std::generic_category()));
  fs::path old = page_folder;
  old += ".old";
  fs::remove_all(old);
  fs::rename(page_folder, old);
  fs::rename(built, page_folder);
  fs::remove_all(old);
}

}  // namespace

void BuildAlbumPicker(LibraryForm& form) {
  PickerFolders folders;
  fs::path page_folder;
  LeavingTrap trap(form.Log(), "BuildAlbumPicker - Album Picker File may be open");
  const bool ready = trap.Run([&] {
    trap.At(10);
    folders = PickerFoldersFor(form.Host().GetAppPath(), form.Settings().gCoverPath);
    page_folder = folders.page_folder;
    folders.page_folder = BuildingFolder(page_folder);
    folders.kept_pages = page_folder;
    trap.At(20);
    form.Log().SetItem("1. Generating Album Picker Files");
    trap.At(30);
    // The pages are built beside the page folder, whose pages stay until the build is whole.
    const fs::path base = page_folder.parent_path();
    if (fs::is_directory(base) && fs::exists(fs::symlink_status(folders.page_folder))) fs::remove_all(folders.page_folder);
    trap.At(40);
    if (!fs::create_directory(folders.page_folder)) {
      throw std::runtime_error("cannot create the folder " + folders.page_folder.string() + ": it exists");
    }
  });
  if (!ready) throw RunStopped("the album picker build stopped: " + form.Log().LastError());
  const auto drop_build = [&] {
    std::error_code ignored;
    fs::remove_all(folders.page_folder, ignored);
  };
  try {
    BuildcdjPages(form, folders);
  } catch (const RunStopped&) {
    drop_build();  // the pages before the build stay
    throw;
  }
  const bool placed = trap.Run([&] {
    trap.At(50);
    PutInPlace(folders.page_folder, page_folder);
  });
  if (!placed) {
    drop_build();
    throw RunStopped("the album picker build stopped: " + form.Log().LastError());
  }
}

}  // namespace kvo::maintenance
