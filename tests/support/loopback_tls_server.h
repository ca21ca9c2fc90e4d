#pragma once
// An HTTPS server on 127.0.0.1 with a self-signed certificate made at test time, standing
// in for a web service. Tests point their client and CA file at it.
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <chrono>
#include <thread>

namespace orlenta::test {

class LoopbackTlsServer {
 public:
  explicit LoopbackTlsServer(const std::filesystem::path& dir) {
    cert_ = dir / "server.crt";
    key_ = dir / "server.key";
    std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1"
                      " -addext subjectAltName=IP:127.0.0.1 -keyout '" + key_.string() +
                      "' -out '" + cert_.string() + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("openssl could not make a certificate");
    server_ = std::make_unique<httplib::SSLServer>(cert_.c_str(), key_.c_str());
    server_->set_keep_alive_max_count(1);  // no idle connections to wait for at the end
    port_ = server_->bind_to_any_port("127.0.0.1");
    // bind_to_any_port already listens, so clients can connect before the loop starts.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() only ends a loop that is already running, so wait for it to run.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server_->is_running() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
  }
  ~LoopbackTlsServer() {
    server_->stop();
    thread_.join();
  }
  httplib::SSLServer& server() { return *server_; }
  std::string url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
  }
  const std::filesystem::path& ca_file() const { return cert_; }

 private:
  std::filesystem::path cert_, key_;
  std::unique_ptr<httplib::SSLServer> server_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace orlenta::test
