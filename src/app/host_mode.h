#pragma once
namespace orlenta {

// The first argument selects the native-messaging host mode when it is exactly the
// companion extension's origin.
bool is_native_messaging_host_mode(int argc, char** argv);
// Reads one framed message from standard input, hands the link to the application and
// writes the framed reply; the exit status is always 0.
int run_native_messaging_host();

}  // namespace orlenta
