#pragma once

// The one argument of ScaleImage: "source;target;width;height;caption",
// the caption being all that follows the fourth ";".

#include <string>
#include <string_view>

namespace kvo::scale_image {

struct ScaleRequest {
  std::string source;
  std::string target;
  int width = 0;
  int height = 0;
  std::string caption;
};

// Throws std::invalid_argument naming what is wrong: fewer than five fields,
// an empty source or target, a size that is not a whole number from 1 to 4096.
ScaleRequest ParseScaleRequest(std::string_view argument);

}  // namespace kvo::scale_image
