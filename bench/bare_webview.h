#pragma once
// The benches' floors: bare WebKitGTK windows, with nothing of the application's (no user
// scripts, URI schemes or message handlers) beyond what a bench adds itself.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace orlenta::bench {

// An account window's size.
inline constexpr int kWindowWidth = 1100, kWindowHeight = 800;

// A web context with a website data store (data, cache and cookies) of its own in
// `folder`, as the application gives each account.
WebKitWebContext* context_with_store(const std::string& folder);

// A shown top-level window of an account window's size holding a new web view of
// `context`, with `content` as its user content manager and `settings` as its settings when
// given. The window owns the view; the caller keeps its own references to the others.
WebKitWebView* bare_window(WebKitWebContext* context, const char* title,
                           WebKitUserContentManager* content = nullptr, WebKitSettings* settings = nullptr);

}  // namespace orlenta::bench
