#pragma once

// The xAP layer: the message object (xap_message.h), the link (xap_link.h),
// its UDP backing (udp_link.h, the one file that needs Asio) and a fake link
// for tests (fake_link.h).

#include "platform/xap/xap_link.h"
#include "platform/xap/xap_message.h"
