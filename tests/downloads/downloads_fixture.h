#pragma once
// An application over the fakes with a downloads state over a receipts database in memory,
// a Downloads folder in the throwaway home and an account window "wa-default".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "commands/command_runner.h"
#include "downloads/download_commands.h"
#include "downloads/download_events.h"
#include "downloads/downloads_state.h"
#include "lock/lock_state.h"
#include "support/app_fixture.h"

namespace orlenta::test {

struct DownloadsFixture : AppFixture {
  std::filesystem::path folder = home.root() / "Downloads";

  DownloadsFixture() {
    std::filesystem::create_directories(folder);
    fake.workspace.downloads = folder;
    app.downloads = init_downloads_store(sqlite::Connection::open(":memory:"));
    register_download_commands(app.commands);
    add_window("wa-default");
  }

  // The handlers the engine reports the default window's downloads to.
  platform::DownloadEvents& engine() {
    engine_spec.label = "wa-default";
    set_on_download(app, engine_spec);
    return *engine_spec.downloads;
  }
  platform::WindowSpec engine_spec;

  void lock() { app.lock = std::make_unique<LockState>(false); }

  void add_window(const std::string& label) {
    platform::WindowSpec spec;
    spec.label = label;
    fake.windows.create(spec);
  }

  // The destination the handler gives a download of `url` suggested as `name`.
  std::filesystem::path request(const std::string& url, const std::string& name,
                                const std::string& label = "wa-default") {
    DownloadEvent event{DownloadEvent::Kind::Requested, url, name, std::nullopt};
    EXPECT_TRUE(on_download_event(app, label, event));
    return event.destination;
  }

  // Writes the file the engine would have saved and reports the successful end.
  void finish_saved(const std::string& url, const std::filesystem::path& path, const std::string& bytes,
                    const std::string& label = "wa-default") {
    std::ofstream(path, std::ios::binary) << bytes;
    finish(url, path, true, label);
  }

  void finish(const std::string& url, std::optional<std::filesystem::path> path, bool success,
              const std::string& label = "wa-default") {
    DownloadEvent event{DownloadEvent::Kind::Finished, url, {}, std::move(path), success};
    EXPECT_TRUE(on_download_event(app, label, event));
  }

  const std::vector<std::string>& page_calls(const std::string& label = "wa-default") {
    return fake.windows.get(label).evaluated;
  }

  // Every receipt as "id account path".
  std::vector<std::string> receipts() {
    std::vector<std::string> out;
    sqlite::Statement select(app.downloads->db, "SELECT id,account,path FROM downloads ORDER BY id");
    while (select.step())
      out.push_back(std::to_string(select.column_int(0)) + " " + select.column_text(1) + " " +
                    select.column_text(2));
    return out;
  }

  // The page's answer, once it comes.
  Answer reveal(const std::string& label, std::int64_t id) {
    EXPECT_EQ(app.commands.find("reveal_download")->mode, CommandMode::Sync);
    return run_command(app, call_from(label, "reveal_download", {{"id", id}}));
  }
  std::string reveal_error(const std::string& label, std::int64_t id) {
    const Answer answer = reveal(label, id);
    return answer.ok ? "" : answer.text;
  }
};

}  // namespace orlenta::test
