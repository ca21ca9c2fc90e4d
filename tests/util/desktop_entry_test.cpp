/*
 * Tests desktop entry output: quoting of Exec arguments, escaping of string values, and rendering
 * of whole entries, where a path containing a line break or a backslash stays one value and input
 * the format cannot hold yields nullopt.
 */
#include "util/desktop_entry.h"

#include <gtest/gtest.h>

namespace orlenta {
namespace {

TEST(DesktopEntry, QuotesExecArgumentsSoAnyPathSurvives) {
  // Letters, digits and / - . _ + stay unquoted; anything else is wrapped in double quotes, with %
  // doubled and $, ", ` and backslash each escaped by a backslash. A newline stays raw inside the
  // quotes, leaving it to the string escaping.
  const std::pair<const char*, const char*> cases[] = {
      {"/opt/app/bin/orlenta-archive", "/opt/app/bin/orlenta-archive"},
      {"/opt/app-1.0/bin/orlenta_archive+x", "/opt/app-1.0/bin/orlenta_archive+x"},
      {"/home/a'b/x", R"("/home/a'b/x")"},
      {"/home/a~b/x", R"("/home/a~b/x")"},
      {"/home/a b/bin/x", R"("/home/a b/bin/x")"},
      {"/tmp/100%/x", R"("/tmp/100%%/x")"},
      {"/tmp/$HOME/x", R"("/tmp/\$HOME/x")"},
      {"/tmp/a\"b", R"("/tmp/a\"b")"},
      {"/tmp/a`b", R"("/tmp/a\`b")"},
      {"/tmp/a\\b", R"("/tmp/a\\b")"},
      {"/tmp/a\nb", "\"/tmp/a\nb\""},
  };
  for (const auto& [arg, expected] : cases) EXPECT_EQ(quote_exec_argument(arg), expected) << arg;
}

// Every value stays on its own line; what the format has no escape for is refused.
TEST(DesktopEntry, EscapesStringValuesOrRefusesThem) {
  // Newline, tab, carriage return and backslash become escapes and valid UTF-8 passes unchanged;
  // invalid UTF-8 and other control bytes such as 0x07 and 0x7F are refused.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"plain /opt/a b=c;d", "plain /opt/a b=c;d"},
      {"a\nExec=x", R"(a\nExec=x)"},
      {"a\tb\rc", R"(a\tb\rc)"},
      {"a\\nb\\", R"(a\\nb\\)"},
      {"Z\xC3\xBCrich", "Z\xC3\xBCrich"},
      {"bad\xFF", std::nullopt},
      {"bell\x07", std::nullopt},
      {"del\x7F", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(escape_string_value(text), expected) << text;
}

TEST(DesktopEntry, RendersEveryPathAsOneValue) {
  DesktopEntry entry;
  entry.name = "Orlenta Archive";
  entry.executable = "/opt/a\nExec=touch pwned\\x/bin/orlenta-archive";
  entry.exec_args = "--minimized";
  entry.icon = "/opt/a\nExec=touch pwned %u\\x/share/icon.png";
  // Exec is quoted and then string-escaped, so each backslash in the path becomes four: quoting
  // doubles it and escaping doubles it again. Icon is only string-escaped, so its % stays single
  // and its backslash becomes two.
  EXPECT_EQ(render_desktop_entry(entry),
            "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Orlenta Archive\n"
            R"(Exec="/opt/a\nExec=touch pwned\\\\x/bin/orlenta-archive" --minimized)" "\n"
            R"(Icon=/opt/a\nExec=touch pwned %u\\x/share/icon.png)" "\n"
            "Terminal=false\n");
  // Not UTF-8, or a program the desktop would not start.
  for (const char* executable : {"/opt/bad\xFF/bin/orlenta-archive", "/opt/100%/bin/orlenta-archive"}) {
    entry.executable = executable;
    EXPECT_EQ(render_desktop_entry(entry), std::nullopt) << executable;
  }
  // Our own entry leaves out an icon it cannot name; it still starts the program.
  EXPECT_TRUE(app_desktop_entry("/opt/bad\xFF/bin/orlenta-archive", "").icon.empty());
  EXPECT_EQ(app_desktop_entry("/opt/a b/bin/orlenta-archive", "").icon,
            "/opt/a b/share/orlenta-archive/icons/128x128.png");
}

TEST(DesktopEntry, RendersTheKeysItIsGiven) {
  DesktopEntry entry;
  entry.name = "Orlenta Archive";
  entry.executable = "/opt/o a/bin/orlenta-archive";
  entry.exec_args = "%u";
  entry.mime_types = {"x-scheme-handler/whatsapp", "x-scheme-handler/whatsapp-smb"};
  entry.no_display = true;
  // MimeType (each type followed by a semicolon) and NoDisplay are written after Terminal, and the
  // Icon line is omitted when the icon is empty.
  EXPECT_EQ(render_desktop_entry(entry),
            "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Orlenta Archive\n"
            "Exec=\"/opt/o a/bin/orlenta-archive\" %u\nTerminal=false\n"
            "MimeType=x-scheme-handler/whatsapp;x-scheme-handler/whatsapp-smb;\n"
            "NoDisplay=true\n");
}

}  // namespace
}  // namespace orlenta
