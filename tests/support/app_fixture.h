/*
 * Bundles a temporary home, the fake platform and an App wired to them, plus a helper that builds
 * a Call as if sent from a window with a given label.
 */
#pragma once
// An App over the fake platform, in a throwaway home folder.
#include "core/app.h"
#include "support/fake_platform.h"
#include "support/temp_home.h"

namespace orlenta::test {

struct AppFixture {
  TempHome home;
  FakePlatform fake;
  Runtime runtime{2};
  BlockingPool blocking;
  // Declared last, so the home, fakes, runtime and pool it uses are built before it and destroyed
  // after it.
  App app{fake.bundle(), runtime, blocking};

  Call call_from(const std::string& label, const std::string& command, Json args = Json::object()) {
    Call c;
    c.command = command;
    c.caller.label = label;
    // Labels starting with "wa-" are marked remote and given the web page address; every other
    // label is a local app page.
    c.caller.local_page = label.rfind("wa-", 0) != 0;
    c.caller.page_url = c.caller.local_page ? "app://localhost/index.html" : "https://web.whatsapp.com/";
    c.args = std::move(args);
    return c;
  }
};

}  // namespace orlenta::test
