#include "web/web_trap.h"

#include "common/vb.h"
#include "common/vb_error.h"
#include "platform/host/web_request.h"
#include "players/player.h"
#include "runtime/host_log.h"

namespace kvo::web {

const host::WebRequest& RequestOf(const RuntimeState& state) {
  if (state.gRequest == nullptr) throw VbError(kErrObjectNotSet, "Object variable or With block variable not set");
  return *state.gRequest;
}

std::string ServerVariable(const RuntimeState& state, std::string_view name) {
  return RequestOf(state).ServerVariables(name);
}

std::string Query(const RuntimeState& state, std::string_view name) {
  return runtime::QueryItem(RequestOf(state), name);
}

std::int16_t ToInt16(double value) {
  const double rounded = BankersRound(value);
  if (!(rounded > -40000.0 && rounded < 40000.0)) throw VbError(kErrOverflow, "Overflow");
  return CheckedInteger(static_cast<long long>(rounded));
}

}  // namespace kvo::web
