/*
 * Serves registered pages over HTTP on a free IPv4 loopback port picked at construction, answering
 * through one libsoup handler for every path. Tests register pages with add, build addresses with
 * url, and afterwards read requested to see which paths were fetched. Each request goes through
 * handle, which logs its path and then answers 404 for an unregistered path or replies with the
 * page's headers, status, content type and body.
 */
#pragma once
// A loopback HTTP server on the GTK main loop (libsoup) serving fixed pages.
#include <libsoup/soup.h>

#include <map>
#include <string>
#include <vector>

namespace orlenta::test {

class LoopbackServer {
 public:
  struct Page {
    std::string body;
    std::map<std::string, std::string> headers;
    std::string type = "text/html";
    int status = 200;  // with a "Location" header, a redirect
  };

  LoopbackServer() {
    server_ = soup_server_new(nullptr, nullptr);
    soup_server_add_handler(server_, nullptr, &LoopbackServer::handle, this, nullptr);
    GError* error = nullptr;
    // Port 0 lets the system pick a free port; a failure is dropped, no URI is found, and port_
    // stays 0.
    soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error);
    g_clear_error(&error);
    GSList* uris = soup_server_get_uris(server_);
    if (uris) port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  }
  ~LoopbackServer() {
    soup_server_disconnect(server_);
    g_object_unref(server_);
  }
  // A second add for the same path replaces the earlier page.
  void add(const std::string& path, Page page) { pages_[path] = std::move(page); }
  int port() const { return port_; }
  // Every path asked for, in order, answered or not.
  const std::vector<std::string>& requested() const { return requested_; }
  // The same server under two origins: 127.0.0.1 and localhost.
  std::string url(const std::string& path, const char* host = "127.0.0.1") const {
    return std::string("http://") + host + ":" + std::to_string(port_) + path;
  }

 private:
  static void handle(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer self) {
    auto* me = static_cast<LoopbackServer*>(self);
    // The path is logged before the lookup, so paths answered with 404 appear in requested too.
    me->requested_.push_back(path);
    auto it = me->pages_.find(path);
    if (it == me->pages_.end()) {
      soup_server_message_set_status(msg, 404, nullptr);
      return;
    }
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
    for (const auto& [k, v] : it->second.headers) soup_message_headers_append(headers, k.c_str(), v.c_str());
    soup_server_message_set_status(msg, it->second.status, nullptr);
    // SOUP_MEMORY_COPY copies the body into the message, so the reply does not depend on the
    // stored page staying alive.
    soup_server_message_set_response(msg, it->second.type.c_str(), SOUP_MEMORY_COPY,
                                     it->second.body.data(), it->second.body.size());
  }

  SoupServer* server_ = nullptr;
  int port_ = 0;
  std::map<std::string, Page> pages_;
  std::vector<std::string> requested_;
};

}  // namespace orlenta::test
