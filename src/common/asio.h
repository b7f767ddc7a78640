#pragma once

// The one way into Boost.Asio. Boost 1.74's Asio misses an include of
// <utility> in C++20 mode with GCC 12; it must come first. Include this only
// in source files that need Asio, never in a widely included header.
#include <utility>  // for std::exchange, before Asio

#include <boost/asio.hpp>
