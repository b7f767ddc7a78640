// kvohost's static files: the path of a request's target confined to the
// web folder. Whatever the target, the file answered lies inside the folder,
// links followed; a link that leads out is never followed out.

#include <string>

#include "fuzz_target.h"
#include "kvohost/http/http_message.h"
#include "kvohost/site/host_site.h"
#include "kvohost/site/static_files.h"

namespace fs = std::filesystem;

namespace {

struct Site {
  fs::path root;
  fs::path canonical_root;
};

// html/ with a folder, a file, a link inside and two links that lead out;
// outside/ beside it with a secret.
const Site& TheSite() {
  static const Site site = [] {
    const fs::path base = kvo::fuzz::ProcessFolder("static_path");
    const fs::path root = base / "html";
    fs::create_directories(root / "kvoMusic" / "covers");
    fs::create_directories(base / "outside");
    for (const fs::path& file :
         {root / "index.html", root / "kvoMusic" / "covers" / "a.jpg", base / "outside" / "secret"}) {
      std::FILE* f = std::fopen(file.c_str(), "w");
      if (f != nullptr) std::fclose(f);
    }
    fs::create_directory_symlink(base / "outside", root / "out");
    fs::create_symlink("../outside/secret", root / "kvoMusic" / "leak");
    fs::create_directory_symlink("covers", root / "kvoMusic" / "pictures");
    return Site{root, fs::canonical(root)};
  }();
  return site;
}

bool Inside(const fs::path& path, const fs::path& root) {
  const std::string text = path.native();
  return text == root.native() || text.starts_with(root.native() + "/");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Site& site = TheSite();
  kvo::host::HttpRequest request;
  request.target = std::string(kvo::fuzz::Bytes(data, size));
  kvo::host::DecodeTarget(request);

  const fs::path file = kvo::host::ConfinedPath(site.root, request.path);
  if (file.empty()) return 0;
  KVO_FUZZ_CHECK(Inside(file, site.canonical_root));
  std::error_code error;
  const fs::path resolved = fs::weakly_canonical(file, error);
  // A name longer than the file system takes names no file: nothing to open.
  if (error == std::errc::filename_too_long) return 0;
  KVO_FUZZ_CHECK(!error && Inside(resolved, site.canonical_root));
  return 0;
}
