#pragma once

#include <map>
#include <string>
#include <string_view>

#include "setup/setup_session.h"

namespace kvo::setup {

// A post made of the fields the test puts in; the others are absent.
class MapFields : public PostedFields {
 public:
  std::map<std::string, std::string, std::less<>> fields;
  std::string Field(std::string_view name) const override {
    const auto found = fields.find(name);
    return found == fields.end() ? std::string() : found->second;
  }
  bool Has(std::string_view name) const override { return fields.contains(name); }
};

}  // namespace kvo::setup
