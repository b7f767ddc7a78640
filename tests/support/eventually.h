#pragma once

#include <chrono>
#include <functional>

namespace kvo::test {

// Waits for what a test expects instead of sleeping a fixed time: asks
// `holds` at once and then every `interval` until it answers true (true),
// or until `limit` has passed (false, after a last asking at the limit).
// `holds` may do a step of its own before it answers (run an event loop,
// read what came).
bool Eventually(const std::function<bool()>& holds, std::chrono::steady_clock::duration limit,
                std::chrono::steady_clock::duration interval = std::chrono::milliseconds(10));

// Checks that what a test expects goes on holding: asks `holds` at once and
// then every `interval` until `period` has passed (a last asking at its
// end); false at the first answer false, without asking again. `holds` may
// do a step of its own before it answers, and keep what it saw for the
// test's message.
bool Throughout(const std::function<bool()>& holds, std::chrono::steady_clock::duration period,
                std::chrono::steady_clock::duration interval = std::chrono::milliseconds(10));

}  // namespace kvo::test
