#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "drops/drop_vetting.h"
#include "drops/page_send.h"

namespace orlenta::drops {

enum class StreamOutcome {
  Streamed,
  Unreadable,   // open, status or read failed
  NotRegular,   // something other than a regular file was found at the path
  Changed,      // the size differs from the vetted one
  EvalFailed,   // the page did not take a message: the drop cannot go on
};

struct StreamResult {
  StreamOutcome outcome = StreamOutcome::Streamed;
  bool begun = false;   // a begin message was sent (an abort followed unless the page failed)
  std::string error;    // the system's or the page's error text
};

// Sends one vetted file to the page as begin, its chunk messages and end. Each message is
// posted once the page has run the one before it, and the next parts are read and encoded
// meanwhile, so a window holds at most two encoded parts and one chunk script whatever the
// file's size. A page that fails a message or does not run it within its wait stops the
// file (EvalFailed); a file that fails after its begin is aborted.
StreamResult stream_file(std::uint64_t drop, std::size_t index, const DroppedFile& file, const PageSend& send,
                         const PageWaits& waits = {});

}  // namespace orlenta::drops
