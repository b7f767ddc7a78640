/*
 * Reads values from the request held in a RequestContext and narrows numbers to 16 bits; both
 * lookups go through RequestOf, so a null request throws.
 */
#include "web/web_trap.h"

#include "common/vb.h"
#include "common/vb_error.h"
#include "platform/host/web_request.h"
#include "players/player.h"
#include "runtime/host_log.h"

namespace kvo::web {

const host::WebRequest& RequestOf(const RequestContext& r) {
  if (r.gRequest == nullptr) throw VbError(kErrObjectNotSet, "Object variable or With block variable not set");
  return *r.gRequest;
}

std::string ServerVariable(const RequestContext& r, std::string_view name) {
  return RequestOf(r).ServerVariables(name);
}

std::string Query(const RequestContext& r, std::string_view name) {
  return runtime::QueryItem(RequestOf(r), name);
}

std::int16_t ToInt16(double value) {
  const double rounded = BankersRound(value);
  // The negated test also catches NaN and keeps the cast in range: 40000 throws here, 35000 goes
  // on to CheckedInteger.
  if (!(rounded > -40000.0 && rounded < 40000.0)) throw VbError(kErrOverflow, "Overflow");
  return CheckedInteger(static_cast<long long>(rounded));
}

}  // namespace kvo::web
