/*
 * Implements Updater over HTTP. check fetches and vets the manifest, download streams the package
 * into a PackageBuffer under size limits, and install checks the package again before swapping it
 * into the install root. Each step builds its own HttpRequest and lets its callbacks record why
 * they ended the request. It then turns that reason, the status and the outcome into an
 * UpdateError in a fixed order, so the most specific message wins.
 */
#include <chrono>

#include "updates/package_buffer.h"
#include "updates/http_status.h"
#include "updates/http_stream.h"
#include "updates/manifest.h"
#include "updates/minisign.h"
#include "updates/package_install.h"
#include "updates/update_error.h"
#include "updates/updater.h"

namespace orlenta {
namespace {

constexpr std::chrono::seconds kManifestTimeout{15};

class NetworkUpdater final : public Updater {
 public:
  NetworkUpdater(UpdaterConfig config, std::filesystem::path root, std::string exe)
      : config_(std::move(config)), root_(std::move(root)), exe_(std::move(exe)) {
    (void)parse_configured_key(config_.public_key);  // an unusable key fails here, not later
  }

  std::optional<Release> check() override {
    std::string body;
    bool too_large = false;
    HttpRequest request;
    request.url = config_.endpoint;
    request.accept = "application/json";
    request.ca_file = config_.ca_file;
    request.total_timeout = kManifestTimeout;
    request.on_body = [&](std::string_view chunk) {
      // Setting too_large and returning false in one expression ends the request once the manifest
      // would exceed 64 KiB (65536 bytes).
      if (body.size() + chunk.size() > kMaxManifestBytes) return !(too_large = true);
      body.append(chunk);
      return true;
    };
    const HttpOutcome outcome = http_get(request);
    // This comes before the outcome checks, because a refused body leaves the transfer incomplete
    // with an empty error.
    if (too_large) throw UpdateError("The update manifest is larger than 64 KiB");
    if (!outcome.head) throw UpdateError("Could not fetch the update manifest: " + outcome.error);
    const long status = outcome.head->status;
    // 204 No Content means the endpoint offers no update, and no manifest is parsed.
    if (status == 204) return std::nullopt;
    if (status < 200 || status > 299)
      throw UpdateError("Update manifest request failed with status: " + status_text(status));
    // A 2xx status whose body stopped short is a failed fetch, not an empty manifest.
    if (!outcome.complete) throw UpdateError("Could not fetch the update manifest: " + outcome.error);
    return release_from_manifest(body, config_);
  }

  std::string download(const Release& release, const DownloadProgress& progress) override {
    PackageBuffer package;
    std::optional<std::uint64_t> announced;
    std::optional<std::string> refused;
    HttpRequest request;
    request.url = release.download_url;
    request.accept = "application/octet-stream";
    request.ca_file = config_.ca_file;
    request.total_timeout = release.timeout;
    request.low_speed_bytes = config_.download_stall.bytes_per_second;
    request.low_speed_time = config_.download_stall.time;
    request.on_head = [&](const HttpHead& head) {
      // A non-2xx head is refused without a reason, so the status check after http_get reports it.
      if (head.status < 200 || head.status > 299) return false;
      announced = head.content_length;
      if (announced && *announced > kMaxPackageBytes) {
        refused = "The update package is larger than the update size limit";
        return false;
      }
      if (announced) package.reserve(*announced);
      return true;
    };
    request.on_body = [&](std::string_view chunk) {
      const std::uint64_t size = package.size() + chunk.size();
      // The announced Content-Length caps the bytes kept, or the package limit does when no length
      // was sent.
      if (size > announced.value_or(kMaxPackageBytes)) {
        refused = announced ? "The update package is longer than its announced size"
                            : "The update package is larger than the update size limit";
        return false;
      }
      package.append(chunk);
      if (progress) progress(chunk.size(), announced);
      return true;
    };
    const HttpOutcome outcome = http_get(request);
    if (refused) throw UpdateError(*refused);
    if (outcome.head && (outcome.head->status < 200 || outcome.head->status > 299))
      throw UpdateError("Download request failed with status: " + status_text(outcome.head->status));
    if (!outcome.complete) throw UpdateError("Download request failed: " + outcome.error);
    // A longer body was already stopped in on_body, so only a shorter one reaches this check.
    if (announced && package.size() != *announced)
      throw UpdateError("The update package is shorter than its announced size");
    // Passes the hash computed during the download, so the prehashed check does not read the whole
    // package again; only a verified package is taken out of the buffer.
    verify_release_package(release, package.bytes(), config_, package.hash());
    return package.take();
  }

  void install(const Release& release, std::string_view package) override {
    // The package is verified again here, without a prehash, because install gets its bytes from
    // the caller rather than from this object's download.
    verify_release_package(release, package, config_);
    install_package(package, root_, exe_);
  }

 private:
  UpdaterConfig config_;
  std::filesystem::path root_;
  std::string exe_;
};

}  // namespace

std::unique_ptr<Updater> make_network_updater(UpdaterConfig config,
                                              std::filesystem::path install_root,
                                              std::string executable_name) {
  return std::make_unique<NetworkUpdater>(std::move(config), std::move(install_root),
                                          std::move(executable_name));
}

}  // namespace orlenta
