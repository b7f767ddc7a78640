#pragma once

#include <string>

namespace kvo::server {

// `GetLocalComputerName`: this computer's host name; later calls return the
// first result. Throws std::runtime_error when the system gives none.
const std::string& GetLocalComputerName();

}  // namespace kvo::server
