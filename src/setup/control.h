#pragma once

#include <string>
#include <vector>

namespace kvo::setup {

// One control of the setup window as the page shows it. `value` is a text
// box's text, a check box's 0/1/2, an option group's selected index (-1:
// none) or a list's selected position.
struct Control {
  std::string value;
  std::string caption;
  std::string tooltip;
  bool enabled = true;
  bool visible = true;
  std::vector<std::string> items;  // list and drop-down entries
  // Option buttons that cannot be chosen.
  std::vector<int> disabled_items;
  // False for buttons and labels: a post does not set them.
  bool field = true;
};

}  // namespace kvo::setup
