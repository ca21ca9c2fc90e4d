#pragma once
// The scripts the native side evaluates in an account window's page while files are
// dragged over it and streamed into it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/web_client_origin.h"
#include "drops/drop_target.h"

namespace orlenta::drops {

// Drop feedback at a point (x, y in physical pixels, w the logical inner width), and its removal.
std::string hover_script(double x, double y, double w);
std::string hover_end_script();
// Asks the page for the chat under the point; completes with a target, null or false.
std::string target_query_script(double x, double y, double w);

std::string begin_message(std::uint64_t drop, std::size_t file, std::string_view name,
                          std::string_view type, std::uint64_t size);
// One or two base64 parts of a file, in order.
std::string chunk_message(std::uint64_t drop, std::size_t file, const std::vector<std::string>& parts);
std::string end_message(std::uint64_t drop, std::size_t file);
std::string abort_message(std::uint64_t drop, std::size_t file);
// Completes with "QUEUED:n", "EMPTY", "ERR", or "NOHANDLER" when the page has no feed.
std::string commit_message(std::uint64_t drop, std::size_t files, const FileDropTarget& target);

}  // namespace orlenta::drops
