#pragma once
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <string>

#include "drops/drop_limits.h"

namespace orlenta::drops {

// What the page made of one evaluated script: the JSON text of its completion value, or
// the evaluation's error text.
struct PageReply {
  bool ok = false;
  std::string text;
};

// Posts one script to the window's page; the reply comes once the page has run it.
using PageSend = std::function<std::future<PageReply>(std::string script)>;

// How long the drop worker waits for the page to run a message.
struct PageWaits {
  std::chrono::milliseconds message = kMessageReplyWait;
  std::chrono::milliseconds chunk = kChunkReplyWait;
};

// The page's reply, or none when it has not come within `bound`. A script the page dropped
// without running counts as an evaluation error.
std::optional<PageReply> await_reply(std::future<PageReply>& reply, std::chrono::milliseconds bound);

// The error text of a reply that did not come in time.
std::string no_reply_text(std::chrono::milliseconds bound);

}  // namespace orlenta::drops
