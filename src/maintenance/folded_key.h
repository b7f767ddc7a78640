#pragma once

// A map key of several names compared as the library database compares text
// (letter case ignored): each part folded, the parts joined by a NUL.

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/db/fold_case.h"

namespace kvo::maintenance {

inline std::string FoldedKey(std::initializer_list<std::string_view> parts) {
  std::string key;
  bool first = true;
  for (const std::string_view part : parts) {
    if (!first) key += '\0';
    first = false;
    key += db::FoldCase(part);
  }
  return key;
}

}  // namespace kvo::maintenance
