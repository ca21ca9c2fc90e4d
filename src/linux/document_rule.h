#pragma once
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <string>

namespace orlenta::linux_platform {

// The content rule that keeps a web view's own documents on one origin. The engine applies
// it before a request is made, and only to the top frame: a navigation of the whole view to
// another http(s) address fails at once (load-failed with `is_blocked_by_document_rule`),
// while frames keep loading what they like. A navigation's policy decision cannot do this:
// it does not tell which frame a navigation is for.
std::string document_rule_source(const std::string& origin);

// Compiles the rule for `origin` into the store at `folder` and hands it to `ready` on the
// main thread (nullptr and the reason when it could not be made). Nothing is called once
// `cancellable` is cancelled.
using DocumentRuleReady = std::function<void(WebKitUserContentFilter* rule, const std::string& error)>;
void compile_document_rule(const std::filesystem::path& folder, const std::string& origin,
                           GCancellable* cancellable, DocumentRuleReady ready);

// The load failure that the rule causes.
bool is_blocked_by_document_rule(const GError* error);

}  // namespace orlenta::linux_platform
