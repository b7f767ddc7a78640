/*
 * Makes the form's controls on first access and hands them out by number.
 */
#include "platform/media/wmp_form.h"

#include "common/vb_error.h"

namespace kvo::media {

void WMPForm::Load() {
  if (loaded_) return;
  for (auto& control : controls_) control = MakeSimulatedControl(clock_);
  loaded_ = true;
}

MediaControl& WMPForm::Control(std::int32_t k) {
  // Checked before loading, so a bad k makes nothing.
  if (k < 0 || k >= kControlCount) throw VbError(kErrSubscript, "Subscript out of range");
  Load();
  return *controls_[static_cast<std::size_t>(k)];
}

}  // namespace kvo::media
