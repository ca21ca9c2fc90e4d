#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace orlenta::platform {

// Process-level services: quit, restart, and the application events.
class Application {
 public:
  virtual ~Application() = default;
  // Ends the event loop and the process with the exit code.
  virtual void quit(int code) = 0;
  // Starts the executable again with the same arguments, then ends this process.
  virtual void restart() = 0;

  using SecondInstanceHandler =
      std::function<void(const std::vector<std::string>& args, const std::filesystem::path& cwd)>;
  using OpenedUrlsHandler = std::function<void(const std::vector<std::string>& urls)>;
  using SimpleHandler = std::function<void()>;
  // A second launch's arguments (program path first), on the main thread.
  virtual void on_second_instance(SecondInstanceHandler handler) = 0;
  // Links handed to the application (on the main thread).
  virtual void on_opened_urls(OpenedUrlsHandler handler) = 0;
  virtual void on_reopen(SimpleHandler handler) = 0;
  virtual void on_resume(SimpleHandler handler) = 0;
};

}  // namespace orlenta::platform
