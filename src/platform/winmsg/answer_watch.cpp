// Waiting for a sent message's answer on an io_context, without blocking it.

#include <fcntl.h>

#include "common/asio.h"
#include "platform/winmsg/winmsg.h"

namespace kvo::winmsg {

struct AnswerWatch::Impl {
  explicit Impl(boost::asio::io_context& context) : descriptor(context) {}
  // A copy of the answer's connection: the answer itself reads the original.
  boost::asio::posix::stream_descriptor descriptor;
  std::function<void()> ready;
  bool cancelled = false;
};

AnswerWatch::AnswerWatch(boost::asio::io_context& context, const PendingAnswer& answer, std::function<void()> ready)
    : impl_(std::make_shared<Impl>(context)) {
  impl_->ready = std::move(ready);
  const int copy = answer.Descriptor() >= 0 ? ::fcntl(answer.Descriptor(), F_DUPFD_CLOEXEC, 0) : -1;
  if (copy < 0) {
    // Settled already (or no descriptor to spare): what arrived is taken at once.
    boost::asio::post(context, [impl = impl_] {
      if (!impl->cancelled) impl->ready();
    });
    return;
  }
  impl_->descriptor.assign(copy);
  impl_->descriptor.async_wait(boost::asio::posix::stream_descriptor::wait_read,
                               [impl = impl_](const boost::system::error_code& error) {
                                 if (error == boost::asio::error::operation_aborted || impl->cancelled) return;
                                 impl->ready();
                               });
}

AnswerWatch::~AnswerWatch() {
  impl_->cancelled = true;
  boost::system::error_code ignored;
  impl_->descriptor.close(ignored);
}

}  // namespace kvo::winmsg
