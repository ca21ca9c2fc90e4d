#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "links/companion_origin.h"

namespace orlenta {

// The first argument selects the native-messaging host mode when it is exactly the
// companion extension's origin.
bool is_native_messaging_host_mode(int argc, char** argv);
// Reads one framed message from standard input, hands the link to the application and
// writes the framed reply; the exit status is always 0.
int run_native_messaging_host();

// The steps of the host mode, separated so tests can drive them over their own descriptors.
namespace host_mode {

inline constexpr std::uint32_t kMaxMessageBytes = 65536;

// One message: a 4-byte length in native byte order, then that many bytes of body. None on
// a short read, a read error, or a length above kMaxMessageBytes (whose body is left unread).
std::optional<std::string> read_message(int fd);

// The serialized link in a message body when the body is one JSON object whose "url" is a
// string holding a web link of the service no longer than the link limit; none otherwise.
std::optional<std::string> link_of_message(std::string_view body);

// Runs <bundle>/bin/orlenta-archive <link> with standard input and output on /dev/null (they
// are the browser's channel) and waits; true when it started and exited with status 0.
bool hand_over_link(const std::filesystem::path& bundle, const std::string& link);

// Reads one message from `in_fd` and hands its link over to the bundle around `exe`;
// answers whether the link was handled.
bool serve_message(int in_fd, const std::optional<std::filesystem::path>& exe);

// The reply frame: a 4-byte length in native byte order and {"handled":true|false}.
std::string reply_frame(bool handled);
// Writes the reply frame to `fd`; write errors are ignored.
void write_reply(int fd, bool handled);

}  // namespace host_mode
}  // namespace orlenta
