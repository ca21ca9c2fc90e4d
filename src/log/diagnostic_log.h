#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace orlenta {

// $XDG_DATA_HOME (or ~/.local/share)/Orlenta Archive/logs/orlenta-archive.log, creating the
// folder; none when it cannot be formed.
std::optional<std::filesystem::path> log_file_path();
// Appends "[{seconds}] {message}\n"; never fails. Any thread.
void append_log_line(const std::string& message);
// Empties the log (start of a session).
void reset_log();

}  // namespace orlenta
