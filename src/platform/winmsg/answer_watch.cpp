// Waiting for a sent message's answer on an io_context, without blocking it.

#include "common/event_loop.h"
#include "platform/winmsg/winmsg.h"

namespace kvo::winmsg {

// The answer's connection is readable once the answer came or the window
// closed it; settled already, what arrived is taken at once.
AnswerWatch::AnswerWatch(boost::asio::io_context& context, const PendingAnswer& answer, std::function<void()> ready)
    : watch_(std::make_unique<ReadableWatch>(context, answer.Descriptor(), std::move(ready))) {}

AnswerWatch::~AnswerWatch() = default;

}  // namespace kvo::winmsg
