#include "util/desktop_entry.h"

#include <gtest/gtest.h>

namespace orlenta {
namespace {

TEST(DesktopEntry, QuotesExecArgumentsSoAnyPathSurvives) {
  const std::pair<const char*, const char*> cases[] = {
      {"/opt/app/bin/orlenta-archive", "/opt/app/bin/orlenta-archive"},
      {"/opt/app-1.0/bin/orlenta_archive+x", "/opt/app-1.0/bin/orlenta_archive+x"},
      {"/home/a'b/x", R"("/home/a'b/x")"},
      {"/home/a~b/x", R"("/home/a~b/x")"},
      {"/home/a b/bin/x", R"("/home/a b/bin/x")"},
      {"/tmp/100%/x", R"("/tmp/100%%/x")"},
      {"/tmp/$HOME/x", R"("/tmp/\\$HOME/x")"},
      {"/tmp/a\"b", R"("/tmp/a\\"b")"},
      {"/tmp/a`b", R"("/tmp/a\\`b")"},
      {"/tmp/a\\b", R"("/tmp/a\\\\b")"},
  };
  for (const auto& [arg, expected] : cases) EXPECT_EQ(quote_exec_argument(arg), expected) << arg;
}

TEST(DesktopEntry, RendersTheKeysItIsGiven) {
  DesktopEntry entry;
  entry.name = "Orlenta Archive";
  entry.executable = "/opt/o a/bin/orlenta-archive";
  entry.exec_args = "%u";
  entry.mime_types = {"x-scheme-handler/whatsapp", "x-scheme-handler/whatsapp-smb"};
  entry.no_display = true;
  EXPECT_EQ(render_desktop_entry(entry),
            "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Orlenta Archive\n"
            "Exec=\"/opt/o a/bin/orlenta-archive\" %u\nTerminal=false\n"
            "MimeType=x-scheme-handler/whatsapp;x-scheme-handler/whatsapp-smb;\n"
            "NoDisplay=true\n");
}

}  // namespace
}  // namespace orlenta
