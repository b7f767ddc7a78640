/*
 * Gives a fuzz process one temporary folder, made on first use and removed when static objects are
 * destroyed.
 */
#include "fuzz_target.h"

#include <unistd.h>

#include <random>
#include <system_error>

namespace kvo::fuzz {
namespace {

struct FolderRemover {
  std::filesystem::path folder;
  ~FolderRemover() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
};

}  // namespace

std::filesystem::path ProcessFolder(std::string_view target) {
  static FolderRemover remover;
  if (remover.folder.empty()) {
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("kvo-fuzz-" + std::string(target) + "-" + std::to_string(::getpid()) + "-" +
                                    std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder);
    // Stored only after creation succeeds; later calls return this folder whatever target they
    // name.
    remover.folder = std::move(folder);
  }
  return remover.folder;
}

}  // namespace kvo::fuzz
