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

// Sends one vetted file to the page as begin, its chunk messages and end, waiting for
// each message before reading on, so a window holds at most two encoded parts and one
// chunk script whatever the file's size. A file that fails after its begin is aborted.
StreamResult stream_file(std::uint64_t drop, std::size_t index, const DroppedFile& file, const PageSend& send);

}  // namespace orlenta::drops
