// ScaleImage "source;target;width;height;caption": writes the source image
// fitted into width × height, with the caption at its foot, as a JPEG at
// target. Exit 0 on success; otherwise one line on stderr and exit 1.

#include <cstring>
#include <iostream>

#include "cover_scaler.h"
#include "scale_request.h"

namespace {

constexpr const char* kUsage =
    "usage: ScaleImage \"source;target;width;height;caption\"\n"
    "  Reads a JPEG, PNG, GIF or BMP image, fits it into width x height keeping its\n"
    "  aspect, draws the caption at its foot (\"<br>\" starts a new line) and writes\n"
    "  a JPEG to target, replacing it in one step.\n";

}  // namespace

int main(int argc, char** argv) try {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::cout << kUsage;
    return 0;
  }
  if (argc != 2) {
    std::cerr << "ScaleImage: expected one argument \"source;target;width;height;caption\" (see --help)\n";
    return 1;
  }
  kvo::scale_image::ScaleCover(kvo::scale_image::ParseScaleRequest(argv[1]));
  return 0;
} catch (const std::exception& error) {
  std::cerr << "ScaleImage: " << error.what() << '\n';
  return 1;
}
