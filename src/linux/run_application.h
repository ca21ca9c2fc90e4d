#pragma once
namespace orlenta::linux_platform {

// Assembles the application on GTK and WebKitGTK and runs its event loop; does not return.
[[noreturn]] void run_application(int argc, char** argv);

}  // namespace orlenta::linux_platform
