/*
 * Builds a JSON content rule that blocks top-frame http(s) documents and then lifts the block for
 * addresses under one origin, compiles it asynchronously into a WebKit filter store, and
 * recognises the load error it causes. The store identifier is the origin in hex, and the save
 * callback owns a heap copy of `ready`, freed when that callback runs.
 */
#include "linux/document_rule.h"

#include <memory>
#include <system_error>

#include "util/json.h"
#include "util/paths.h"

namespace orlenta::linux_platform {
namespace {

// WebKit's policy error for a load that a content rule stopped; the public enum lacks it.
constexpr int kBlockedByContentRule = 104;

// The rules' address patterns are regular expressions: the origin must match literally.
std::string literal_pattern(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::string_view(".*+?^$[](){}|\\").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// The store's file name is made of the identifier: hex keeps any origin a plain name.
std::string identifier_of(const std::string& origin) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out = "documents-";
  for (unsigned char c : origin) {
    // Two lowercase hex digits per byte, high nibble first: 'a' (0x61) gives "61".
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

}  // namespace

std::string document_rule_source(const std::string& origin) {
  const Json top_documents = {{"resource-type", {"document"}}, {"load-context", {"top-frame"}}};
  Json block = {{"trigger", top_documents}, {"action", {{"type", "block"}}}};
  block["trigger"]["url-filter"] = "^https?:";
  Json allow = {{"trigger", top_documents}, {"action", {{"type", "ignore-previous-rules"}}}};
  allow["trigger"]["url-filter"] = std::string("^").append(literal_pattern(origin)).append("/");
  return Json::array({block, allow}).dump();
}

void compile_document_rule(const std::filesystem::path& folder, const std::string& origin,
                           GCancellable* cancellable, DocumentRuleReady ready) {
  std::error_code ec;
  ensure_private_dir(folder, ec);
  WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(folder.c_str());
  const std::string source = document_rule_source(origin);
  GBytes* bytes = g_bytes_new(source.data(), source.size());
  webkit_user_content_filter_store_save(
      store, identifier_of(origin).c_str(), bytes, cancellable,
      [](GObject* store, GAsyncResult* result, gpointer data) {
        std::unique_ptr<DocumentRuleReady> ready(static_cast<DocumentRuleReady*>(data));
        GError* error = nullptr;
        WebKitUserContentFilter* rule =
            webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
        const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        // A cancelled save calls nothing; on any other error `rule` is null and the error's
        // message is passed on.
        if (!cancelled) (*ready)(rule, error ? error->message : "");
        if (error) g_error_free(error);
        if (rule) webkit_user_content_filter_unref(rule);
      },
      new DocumentRuleReady(std::move(ready)));
  g_bytes_unref(bytes);
  g_object_unref(store);
}

bool is_blocked_by_document_rule(const GError* error) {
  return error && error->domain == WEBKIT_POLICY_ERROR && error->code == kBlockedByContentRule;
}

}  // namespace orlenta::linux_platform
