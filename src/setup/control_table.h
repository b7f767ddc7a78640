#pragma once

// The setting controls of the setup window: where each stands, its label,
// its settings key and the default shown when the key is missing. One table
// serves the load, the save and the page.

#include <span>
#include <string_view>

namespace kvo::setup {

enum class ControlKind {
  kText,
  kCheck,
  kOption
};

struct ControlRow {
  std::string_view name;  // the control's (and the page field's) name
  ControlKind kind;
  std::string_view key;  // settings key in section "Corvane"
  std::string_view default_value;
  std::string_view tab;
  std::string_view group;
  std::string_view label;  // text beside the box, a check box's caption
  std::string_view tooltip;
  // Option groups: the buttons' captions, joined by "|".
  std::string_view options = {};
};

// Every text box, check box and option group stored under one key of its own.
std::span<const ControlRow> SettingControls() noexcept;

// The entry of `name`, or nullptr.
const ControlRow* FindControl(std::string_view name) noexcept;
// The entry stored under `key`, or nullptr.
const ControlRow* FindByKey(std::string_view key) noexcept;

// The tabs in their order.
std::span<const std::string_view> Tabs() noexcept;

// Labels of the sixteen role-device boxes and the fourteen voice phrase boxes.
std::span<const std::string_view> RoleDeviceLabels() noexcept;
std::span<const std::string_view> VoicePhraseLabels() noexcept;

}  // namespace kvo::setup
