/*
 * A settings step with an empty body: calling it changes nothing.
 */
#include "runtime/settings/later_steps.h"

namespace kvo::runtime {

void RegisterVoiceCommands(RuntimeState&) {}

}  // namespace kvo::runtime
