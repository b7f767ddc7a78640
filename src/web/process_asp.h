#pragma once

#include <span>
#include <string_view>

#include "runtime/runtime_state.h"

namespace kvo::host {
class WebRequest;
class WebResponse;
}  // namespace kvo::host

namespace kvo::web {

using runtime::RuntimeState;

// One row of the frame table: the query value Frame and the name of the
// builder that answers it (a key of RuntimeState::frame_builders).
struct FrameRow {
  std::string_view frame;
  std::string_view builder;
};

// Every Frame value the plug-in answers, compared exactly (letter case included).
std::span<const FrameRow> FrameTable() noexcept;

// Makes the plug-in's web entry build pages with ProcessASP and registers
// the builders of this folder (the Monitor). Called once when the plug-in is created.
void InstallWebFramework(RuntimeState& state);

// Builds the answer to one browser request into gPageBuffer: the host web
// site's settings, user and touch-screen steps, the request state, and the
// one builder the query value Frame names. Each step is trapped and logged
// as "ProcessASP " and its step marker; never throws.
void ProcessASP(RuntimeState& state, host::WebRequest& request, host::WebResponse& response) noexcept;

// Appends "</HEAD><BODY " and the background attributes of the style
// settings to gPageBuffer, leaving the tag open for the caller's attributes.
void WriteBodyTag(RuntimeState& state);

}  // namespace kvo::web
