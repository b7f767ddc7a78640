/*
 * Reads three settings as text through the host, each with a default, and converts them into the
 * shared state.
 */
#include "runtime/settings/get_ini.h"

#include "common/vb.h"
#include "platform/host/host_application.h"

namespace kvo::runtime {

std::string ReadSetting(RuntimeState& state, std::string_view key, std::string_view default_value) {
  return state.hs->GetINISetting(kIniSection, key, default_value, kIniFile);
}

void GetIni(RuntimeState& state) {
  state.gDebugMode = ToBoolean(Variant(ReadSetting(state, "debugMode", "0")));
  // Without the key the text "0" is converted, so scripting stays off.
  state.gScriptEnable = ToBoolean(Variant(ReadSetting(state, "ScriptEnable", "0")));
  state.gPollForStateChangeTime = ToDouble(Variant(ReadSetting(state, "PollForStateChangeTime", "5")));
}

}  // namespace kvo::runtime
