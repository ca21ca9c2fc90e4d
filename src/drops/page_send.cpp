/*
 * Provides bounded waiting on a page's reply and the text used when no reply came.
 */
#include "drops/page_send.h"

namespace orlenta::drops {

std::optional<PageReply> await_reply(std::future<PageReply>& reply, std::chrono::milliseconds bound) {
  if (reply.wait_for(bound) != std::future_status::ready) return std::nullopt;
  try {
    return reply.get();
  } catch (const std::future_error&) {
    return PageReply{false, "the page dropped the script"};
  }
}

std::string no_reply_text(std::chrono::milliseconds bound) {
  return "the page did not answer within " + std::to_string(bound.count()) + " ms";
}

}  // namespace orlenta::drops
