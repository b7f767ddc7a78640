/*
 * Reads request values through one checked access, RequestOf, so that use outside a request raises
 * a VbError instead of following a null pointer.
 */
#include "web/request_context.h"

#include "common/vb_error.h"
#include "platform/host/web_request.h"
#include "runtime/host_log.h"

namespace kvo::web {

const host::WebRequest& RequestOf(const RequestContext& r) {
  // ProcessASP sets gRequest back to null in its last step.
  if (r.gRequest == nullptr) throw VbError(kErrObjectNotSet, "Object variable or With block variable not set");
  return *r.gRequest;
}

std::string ServerVariable(const RequestContext& r, std::string_view name) {
  return RequestOf(r).ServerVariables(name);
}

std::string Query(const RequestContext& r, std::string_view name) {
  return runtime::QueryItem(RequestOf(r), name);
}

}  // namespace kvo::web
