/*
 * Gives one test its own home folder. The constructor makes a uniquely named folder under
 * `parent`, records the current HOME, XDG_DATA_HOME and XDG_CONFIG_HOME, then points all three
 * into that folder. The destructor puts each variable back, or unsets one that was unset at the
 * start, and then deletes the folder tree, ignoring any error.
 */
#pragma once
// A throwaway HOME and XDG_DATA_HOME for one test; restored and removed afterwards.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>
#include <unistd.h>

namespace orlenta::test {

class TempHome {
 public:
  // Made inside `parent`, so a caller can choose the file system underneath.
  explicit TempHome(const std::filesystem::path& parent = "/tmp") {
    std::string tmpl = (parent / "orlenta-test-XXXXXX").string();
    // mkdtemp fills in the six X's in place, so the template must be a writable buffer; root_
    // takes the finished name.
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a folder in " + parent.string());
    root_ = tmpl;
    save("HOME");
    save("XDG_DATA_HOME");
    save("XDG_CONFIG_HOME");
    ::setenv("HOME", root_.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root_ / ".local/share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ / ".config").c_str(), 1);
  }
  ~TempHome() {
    for (auto& [name, value] : saved_) {
      // A variable that was absent is unset again, not set to an empty value.
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path data_dir() const {
    return root_ / ".local/share/com.tovan.orlentaarchive";
  }

 private:
  void save(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
  }
  std::filesystem::path root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace orlenta::test
