// Process entry: the native-messaging host mode or the application.
#include "app/host_mode.h"
#include "linux/run_application.h"

int main(int argc, char** argv) {
  if (orlenta::is_native_messaging_host_mode(argc, argv)) return orlenta::run_native_messaging_host();
  orlenta::linux_platform::run_application(argc, argv);
}
