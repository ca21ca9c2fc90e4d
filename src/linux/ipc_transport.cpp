#include "linux/ipc_transport.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "linux/main_thread_release.h"
#include "util/json_nesting.h"

namespace orlenta::linux_platform {
namespace {

// Header names are lowered so that lookups such as "origin" and "content-type" match however the
// sender spelled them.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Reads at most `limit` + 1 bytes, so an oversized body is noticed without reading it all.
bool read_body(GInputStream* stream, std::size_t limit, std::string& out) {
  // A request without a body stream counts as an empty body, not as a failure.
  if (!stream) return true;
  char buffer[64 * 1024];
  while (true) {
    gssize n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr);
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buffer, static_cast<std::size_t>(n));
    // Reading stops once the limit is crossed. `out` may then hold up to one buffer past it, so a
    // true return alone does not mean the body fits.
    if (out.size() > limit) return true;
  }
}

void finish(WebKitURISchemeRequest* request, int status, const std::string& origin,
            const std::string& body, const char* content_type) {
  // g_bytes_new copies the body, so the response stream does not depend on `body` after this
  // returns.
  auto* bytes = g_bytes_new(body.data(), body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, content_type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Every answer needs this, the application's own pages included.
  soup_message_headers_append(headers, "Access-Control-Allow-Origin",
                              origin.empty() ? "*" : origin.c_str());
  soup_message_headers_append(headers, "Access-Control-Allow-Methods", "POST, OPTIONS");
  soup_message_headers_append(headers, "Access-Control-Allow-Headers", "*");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

// Turns the request path into a command name by dropping leading slashes and decoding percent
// escapes: "/save%20note" becomes "save note". A null from g_uri_unescape_string yields an empty
// command.
std::string command_of_path(const char* path) {
  std::string p = path ? path : "";
  while (!p.empty() && p.front() == '/') p.erase(0, 1);
  char* decoded = g_uri_unescape_string(p.c_str(), nullptr);
  std::string out = decoded ? decoded : "";
  g_free(decoded);
  return out;
}

}  // namespace

IpcTransport::IpcTransport(platform::MainThread& main_thread, LabelOf label_of)
    : main_thread_(main_thread), label_of_(std::move(label_of)) {}

void IpcTransport::handle_scheme_request(WebKitURISchemeRequest* request) {
  SoupMessageHeaders* soup_headers = webkit_uri_scheme_request_get_http_headers(request);
  BridgeRequest bridge;
  if (soup_headers) {
    soup_message_headers_foreach(
        soup_headers,
        [](const char* name, const char* value, gpointer data) {
          (*static_cast<std::map<std::string, std::string>*>(data))[lower(name)] = value;
        },
        &bridge.headers);
  }
  // Header names were lowered above. An absent Origin leaves this empty, which finish answers with
  // "*".
  const std::string origin = bridge.headers.count("origin") ? bridge.headers["origin"] : "";
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  // A CORS preflight gets 204 with the allow headers and an empty body, before any method check.
  if (method && g_ascii_strcasecmp(method, "OPTIONS") == 0) {
    finish(request, 204, origin, "", "text/plain");
    return;
  }
  if (!method || g_ascii_strcasecmp(method, "POST") != 0) {
    finish(request, 405, origin, "invalid command request: use POST", "text/plain;charset=utf-8");
    return;
  }
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  // Without a view, or for a view label_of_ does not know, the label is empty.
  bridge.label = view ? label_of_(view) : "";
  bridge.command = command_of_path(webkit_uri_scheme_request_get_path(request));
  bridge.frame_origin = origin;
  const char* view_uri = view ? webkit_web_view_get_uri(view) : nullptr;
  bridge.view_url = view_uri ? view_uri : "";
  if (!read_body(webkit_uri_scheme_request_get_http_body(request), kMaxCommandBody, bridge.body)) {
    finish(request, 400, origin, "invalid command request: the body could not be read",
           "text/plain;charset=utf-8");
    return;
  }
  auto type = bridge.headers.find("content-type");
  // An rfind at position 0 is a prefix test, so "application/octet-stream; charset=x" also marks a
  // binary body.
  bridge.bytes_payload =
      type != bridge.headers.end() && type->second.rfind("application/octet-stream", 0) == 0;
  if (bridge.label.empty()) bridge.frame_origin.clear();  // not one of our windows: refused

  // The request gets its own reference, because the responder may answer after this method has
  // returned.
  auto held = released_on_main_thread(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)),
                                      +[](WebKitURISchemeRequest* r) { g_object_unref(r); });
  platform::MainThread* main = &main_thread_;
  // The held request and the origin are captured by value, so the answer needs nothing from this
  // call's frame. finish runs only inside the posted task.
  Responder responder([held, origin, main](bool ok, const std::string& text) {
    main->post([held, origin, ok, text] {
      finish(held.get(), ok ? 200 : 400, origin, text,
             ok ? "application/json" : "text/plain;charset=utf-8");
    });
  });
  route_command(route_, std::move(bridge), responder);
}

void IpcTransport::handle_script_message(WebKitWebView* view, JSCValue* value,
                                         WebKitScriptMessageReply* reply) {
  auto held = released_on_main_thread(webkit_script_message_reply_ref(reply), webkit_script_message_reply_unref);
  // The JS context is kept too, because the string answer is created in it.
  auto held_context = released_on_main_thread(JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))),
                                              +[](JSCContext* c) { g_object_unref(c); });
  platform::MainThread* main = &main_thread_;
  Responder responder([held, held_context, main](bool ok, const std::string& text) {
    main->post([held, held_context, ok, text] {
      if (ok) {
        JSCValue* answer = jsc_value_new_string(held_context.get(), text.c_str());
        webkit_script_message_reply_return_value(held.get(), answer);
        g_object_unref(answer);
      } else {
        webkit_script_message_reply_return_error_message(held.get(), text.c_str());
      }
    });
  });

  BridgeRequest bridge;
  bridge.label = label_of_(view);
  // Read in place and moved on from here: a body can be 64 MiB, and this is the main thread.
  Json message;
  // A message that is not a string leaves `message` unset, so the object test below rejects it.
  if (jsc_value_is_string(value)) {
    char* s = jsc_value_to_string(value);
    message = parse_json_or_discarded(s ? s : "");
    g_free(s);
  }
  if (!message.is_object()) {
    responder.reject("invalid command request: the message is not a JSON object");
    return;
  }
  // A missing key, or one whose value is not a string, reads as an empty string.
  auto text_of = [&](const char* key) {
    auto it = message.find(key);
    return it != message.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  bridge.command = text_of("cmd");
  // The origin the page claims is kept only when the view belongs to a known window.
  bridge.frame_origin = bridge.label.empty() ? "" : text_of("origin");
  bridge.view_url = text_of("url");
  if (auto h = message.find("headers"); h != message.end() && h->is_object()) {
    for (auto& [k, v] : h->items()) {
      const std::string name = lower(k);
      // As with fetch, a page cannot set these; the caller comes from the frame itself.
      if (name == "origin" || name == "referer" || name == "host" || name == "cookie") continue;
      if (v.is_string()) bridge.headers[name] = v.get<std::string>();
    }
  }
  // Only a JSON true marks a binary body; the text "true" or the number 1 do not.
  auto bytes_flag = message.find("bytes");
  bridge.bytes_payload =
      bytes_flag != message.end() && bytes_flag->is_boolean() && bytes_flag->get<bool>();
  std::string body;
  if (auto it = message.find("body"); it != message.end() && it->is_string())
    body = std::move(it->get_ref<std::string&>());
  if (bridge.bytes_payload) {
    // Binary arrives as base64: typed arrays cross this channel very slowly.
    if (body.size() / 4 * 3 > kMaxCommandBody) {
      responder.reject(oversized_body_text());
      return;
    } else {
      gsize n = 0;
      guchar* decoded = g_base64_decode(body.c_str(), &n);
      bridge.body.assign(reinterpret_cast<const char*>(decoded), n);
      g_free(decoded);
    }
  } else {
    bridge.body = std::move(body);
  }
  route_command(route_, std::move(bridge), responder);
}

}  // namespace orlenta::linux_platform
