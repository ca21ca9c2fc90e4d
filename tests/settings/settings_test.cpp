/*
 * Unit tests for the settings record on its own: its defaults and their exact file text, the
 * serializer's number and string output, and clamping of zoom and retention days. They also cover
 * the decoder's accepted shapes and error messages, and load_settings and save_settings against a
 * temporary home folder. Loading is expected to fall back to all defaults when anything in the
 * file is wrong, rather than keep the good fields, and never to change the file. Saving is
 * expected to clamp first and to leave the old file intact when a write fails.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <fstream>
#include <limits>
#include <unistd.h>

#include "support/file_text.h"
#include "support/temp_home.h"

using namespace orlenta;
namespace fs = std::filesystem;

namespace {

// Writes the given bytes to the settings path, creating its folder first; binary mode keeps the
// text exactly as given.
void write_settings_file(const std::string& text) {
  fs::create_directories(settings_path().parent_path());
  std::ofstream(settings_path(), std::ios::binary) << text;
}

using orlenta::test::file_text;

// The exact text expected for default settings: two-space indent, keys in this fixed order, zoom
// with a decimal point and no trailing newline.
const char* kDefaultFile =
    "{\n"
    "  \"close_to_tray\": true,\n"
    "  \"start_minimized\": false,\n"
    "  \"autostart\": false,\n"
    "  \"hotkey_enabled\": false,\n"
    "  \"hotkey\": \"CmdOrCtrl+Shift+W\",\n"
    "  \"notifications\": true,\n"
    "  \"archive_enabled\": false,\n"
    "  \"archive_retention_days\": 30,\n"
    "  \"zoom\": 1.0\n"
    "}";

}  // namespace

TEST(Settings, DefaultsAndTheirExactFile) {
  const Settings d = default_settings();
  EXPECT_TRUE(d.close_to_tray);
  EXPECT_FALSE(d.start_minimized || d.autostart || d.hotkey_enabled || d.archive_enabled);
  EXPECT_EQ(d.hotkey, "CmdOrCtrl+Shift+W");
  EXPECT_TRUE(d.notifications);
  EXPECT_EQ(d.archive_retention_days, 30u);
  EXPECT_EQ(d.zoom, 1.0);
  // serialize_settings gives the text and settings_to_json the same content as a Json value.
  EXPECT_EQ(serialize_settings(d), kDefaultFile);
  EXPECT_EQ(settings_to_json(d), Json::parse(kDefaultFile));
}

TEST(Settings, SerializedZoomAndTextsReadBackExactly) {
  Settings s;
  s.zoom = 0.925;
  // Quote, backslash and newline are escaped in the output, while the non-ASCII letter is written
  // as is.
  s.hotkey = "Ctrl+\"Q\"\\ ж\n";
  const std::string text = serialize_settings(s);
  EXPECT_NE(text.find("  \"zoom\": 0.925\n}"), std::string::npos);
  EXPECT_NE(text.find(R"("hotkey": "Ctrl+\"Q\"\\ ж\n",)"), std::string::npos);
  // Each zoom must decode to exactly the same double after a serialize and parse, so enough digits
  // must be printed.
  for (double z : {0.5, 1.15, 2.0, 1.1000000000000001, 0.6666666666666666}) {
    s.zoom = z;
    EXPECT_EQ(decode_settings(Json::parse(serialize_settings(s))).zoom, z);
  }
}

// Clamping keeps zoom within 0.5 to 2.0 and days within 1 to 3650; NaN and either infinity become
// 1.0 rather than a bound, while too many days, even the u32 maximum, become 3650.
TEST(Settings, ClampKeepsZoomAndRetentionInRange) {
  struct Case {
    double zoom;
    std::uint32_t days;
    double want_zoom;
    std::uint32_t want_days;
  } cases[] = {
      {1.0, 30, 1.0, 30},
      {0.1, 0, 0.5, 1},
      {5, 99999, 2.0, 3650},
      {std::numeric_limits<double>::quiet_NaN(), 3650, 1.0, 3650},
      {std::numeric_limits<double>::infinity(), 1, 1.0, 1},
      {-std::numeric_limits<double>::infinity(), 4294967295u, 1.0, 3650},
  };
  for (const auto& c : cases) {
    Settings s;
    s.zoom = c.zoom;
    s.archive_retention_days = c.days;
    const Settings out = clamp_settings(s);
    EXPECT_EQ(out.zoom, c.want_zoom) << c.zoom;
    EXPECT_EQ(out.archive_retention_days, c.want_days) << c.days;
  }
}

// decode_settings throws std::invalid_argument naming what it found and what it expected; an array
// of ten is refused by its length alone.
TEST(Settings, DecoderErrors) {
  struct Case {
    Json value;
    std::string error;
  } cases[] = {
      {"x", "invalid type: string \"x\", expected struct Settings"},
      {5, "invalid type: integer `5`, expected struct Settings"},
      {nullptr, "invalid type: null, expected struct Settings"},
      {{{"zoom", "big"}}, "invalid type: string \"big\", expected f64"},
      {{{"zoom", nullptr}}, "invalid type: null, expected f64"},
      {{{"close_to_tray", 1}}, "invalid type: integer `1`, expected a boolean"},
      {{{"hotkey", false}}, "invalid type: boolean `false`, expected a string"},
      {{{"archive_retention_days", -1}}, "invalid value: integer `-1`, expected u32"},
      {{{"archive_retention_days", 30.5}}, "invalid type: floating point `30.5`, expected u32"},
      {Json::array({true, false, false, false, "k", true, false, 30, 1.0, 1}),
       "invalid length 10, expected fewer elements in array"},
      {Json::array({"yes"}), "invalid type: string \"yes\", expected a boolean"},
  };
  for (const auto& c : cases) {
    try {
      decode_settings(c.value);
      // Reaching here means a bad value was decoded.
      ADD_FAILURE() << "accepted " << c.value.dump();
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(e.what(), c.error);
    }
  }
}

TEST(Settings, DecoderShapes) {
  // Absent fields take their defaults; unknown keys are skipped; integers are numbers too.
  Settings s = decode_settings({{"zoom", 1}, {"extra", {1, 2}}, {"autostart", true}});
  EXPECT_EQ(s.zoom, 1.0);
  EXPECT_TRUE(s.autostart);
  EXPECT_TRUE(s.close_to_tray);
  // A nine-element array is the fields in order; a short one leaves the rest at their defaults.
  s = decode_settings(Json::array({false, true, true, true, "Alt+K", false, true, 7, 1.5}));
  EXPECT_FALSE(s.close_to_tray);
  EXPECT_EQ(s.hotkey, "Alt+K");
  EXPECT_EQ(s.archive_retention_days, 7u);
  EXPECT_EQ(s.zoom, 1.5);
  s = decode_settings(Json::array({false}));
  EXPECT_FALSE(s.close_to_tray);
  EXPECT_EQ(s.zoom, 1.0);
  EXPECT_EQ(s.hotkey, "CmdOrCtrl+Shift+W");
}

TEST(Settings, LoadReadsAFileAndFallsBackToDefaultsWholesale) {
  test::TempHome home;
  // No file: defaults, the folder exists, no file is written.
  const Settings none = load_settings();
  EXPECT_EQ(serialize_settings(none), kDefaultFile);
  EXPECT_TRUE(fs::is_directory(home.data_dir()));
  EXPECT_FALSE(fs::exists(home.data_dir() / "settings.json"));

  // Any single bad field turns the whole record into defaults, as the "big" zoom with autostart
  // true shows. Trailing whitespace, unknown keys, duplicates nested inside an unknown key and a
  // short array still load. Duplicate top-level keys, trailing text, bytes before the brace, the
  // raw-byte hotkey, an out-of-range number, an empty file and null all read as defaults.
  struct Case {
    std::string file;
    double zoom;
    std::uint32_t days;
    bool autostart;
  } cases[] = {
      {R"({"zoom": 5})", 2.0, 30, false},
      {R"({"zoom": "big", "autostart": true})", 1.0, 30, false},
      {R"({"archive_retention_days": 0})", 1.0, 1, false},
      {R"({"archive_retention_days": 99999})", 1.0, 3650, false},
      {R"({"archive_retention_days": -1, "autostart": true})", 1.0, 30, false},
      {R"({"archive_retention_days": 30.5, "autostart": true})", 1.0, 30, false},
      {R"({"autostart": true, "unknown": {"a": [1]}})", 1.0, 30, true},
      {R"({"autostart": true, "autostart": true})", 1.0, 30, false},
      {R"({"autostart": true, "x": 1, "x": {"zoom": 1, "zoom": 2}})", 1.0, 30, true},
      {R"({"autostart": true} trailing)", 1.0, 30, false},
      {R"({"autostart": true}   )" "\n", 1.0, 30, true},
      {"\xEF\xBB\xBF{\"autostart\": true}", 1.0, 30, false},
      {"{\"autostart\": true, \"hotkey\": \"\xff\"}", 1.0, 30, false},
      {R"([true, false, true])", 1.0, 30, true},
      {R"({"zoom": 1e400, "autostart": true})", 1.0, 30, false},
      {"", 1.0, 30, false},
      {"null", 1.0, 30, false},
  };
  for (const auto& c : cases) {
    write_settings_file(c.file);
    const Settings s = load_settings();
    EXPECT_EQ(s.zoom, c.zoom) << c.file;
    EXPECT_EQ(s.archive_retention_days, c.days) << c.file;
    EXPECT_EQ(s.autostart, c.autostart) << c.file;
    // Loading never rewrites the file, even when it clamps or falls back.
    EXPECT_EQ(file_text(settings_path()), c.file) << "reading must not touch the file";
  }
}

TEST(Settings, DeepNestingReadsAsDefaults) {
  test::TempHome home;
  // A million nested arrays inside an unknown key; the expected result is the defaults, so
  // autostart true must not come through.
  write_settings_file(R"({"autostart": true, "x": )" + std::string(1'000'000, '[') +
                      std::string(1'000'000, ']') + "}");
  EXPECT_FALSE(load_settings().autostart);
}

TEST(Settings, SaveReplacesTheFileAndAFailedWriteKeepsTheOldOne) {
  test::TempHome home;
  Settings s;
  s.autostart = true;
  s.zoom = 0.1;
  // Zoom 0.1 goes in; the file must hold 0.5.
  save_settings(s);
  const std::string saved = file_text(settings_path());
  EXPECT_NE(saved.find("\"autostart\": true"), std::string::npos);
  EXPECT_NE(saved.find("\"zoom\": 0.5\n}"), std::string::npos);  // clamped before writing

  // A write function that writes half the bytes to the descriptor, sets errno to ENOSPC and
  // reports failure.
  auto half_then_disk_full = [](int fd, std::string_view bytes) {
    (void)!::write(fd, bytes.data(), bytes.size() / 2);
    errno = ENOSPC;
    return false;
  };
  s.autostart = false;
  try {
    save_settings(s, half_then_disk_full);
    ADD_FAILURE() << "the failed write was reported as success";
  } catch (const std::runtime_error& e) {
    // The error text comes from errno, with its number.
    EXPECT_EQ(std::string(e.what()), "No space left on device (os error 28)");
  }
  // The previous file is byte for byte unchanged, so it still loads with autostart true.
  EXPECT_EQ(file_text(settings_path()), saved);
  EXPECT_TRUE(load_settings().autostart);
  // Only settings.json remains in the data folder, so whatever file took the half write is gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(home.data_dir()), fs::directory_iterator()), 1);
}
