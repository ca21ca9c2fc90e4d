// Update download against a plain transfer, measured in the same run: a 100 MB signed
// package from a loopback HTTPS server, streamed into memory and verified (minisign,
// BLAKE2b-512 + Ed25519) by the updater, against the curl command writing the same bytes to
// /dev/null. Also the signature check that the install repeats over the held bytes, and the
// peak resident memory that one download-and-verify adds to the process.
// Usage: update_download_bench [rounds]
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/loopback_tls_server.h"
#include "support/temp_home.h"
#include "updates/signing.h"
#include "updates/manifest.h"
#include "updates/updater.h"

using namespace orlenta;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kPackageBytes = 100u * 1024 * 1024;

struct Stats {
  double min, median, max;
};

Stats stats(std::vector<double> v) {
  std::ranges::sort(v);
  return {v.front(), v[v.size() / 2], v.back()};
}

// VmHWM or VmRSS of this process, in MiB.
double memory_mib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::atof(line.c_str() + std::string(field).size()) / 1024.0;
  return 0;
}

// Starts counting the peak resident memory afresh from the current size.
void reset_peak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// Runs a program without a shell between (whose start would count against the floor) and
// answers whether it succeeded.
bool run_program(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  test::TempHome home;
  std::string package(kPackageBytes, '\0');
  for (std::size_t i = 0; i < package.size(); ++i) package[i] = static_cast<char>((i * 2654435761u) >> 13);
  const std::string signature = test::minisign_sign(home.root(), package, "version:0.2.0");

  test::LoopbackTlsServer server(home.root());
  server.server().Get("/pkg.tar.gz", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(package.size(), "application/octet-stream",
                             [&](size_t offset, size_t length, httplib::DataSink& sink) {
                               sink.write(package.data() + offset, std::min<size_t>(length, 1 << 20));
                               return true;
                             });
  });

  UpdaterConfig config{server.url("/latest.json"), test::test_public_key(), true, "0.1.1",
                       server.ca_file().string()};
  auto updater = make_network_updater(config, home.root(), "orlenta-archive");
  const Release release{"0.2.0", std::nullopt, server.url("/pkg.tar.gz"), signature, std::chrono::seconds(300)};
  const std::vector<std::string> curl = {"curl", "-s", "--fail", "-o", "/dev/null", "--cacert",
                                         server.ca_file().string(), release.download_url};

  std::vector<double> ours, floor, peaks, verify;
  const auto run_floor = [&] {
    const auto start = Clock::now();
    if (!run_program(curl)) {
      std::fprintf(stderr, "curl failed\n");
      std::exit(1);
    }
    floor.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  };
  const auto run_ours = [&] {
    reset_peak();
    const double before = memory_mib("VmRSS:");
    auto start = Clock::now();
    const std::string bytes = updater->download(release, {});
    ours.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    peaks.push_back(memory_mib("VmHWM:") - before);
    if (bytes.size() != package.size()) std::exit(1);

    start = Clock::now();
    verify_release_package(release, bytes, config);
    verify.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  };
  for (int i = 0; i < rounds; ++i) {
    // Alternate which goes first, so drift and a warm cache hit both alike.
    if (i % 2 == 0) {
      run_floor();
      run_ours();
    } else {
      run_ours();
      run_floor();
    }
  }

  const auto o = stats(ours), f = stats(floor), p = stats(peaks), v = stats(verify);
  std::printf("100 MiB package over loopback HTTPS, %d rounds (seconds: min / median / max)\n", rounds);
  std::printf("  download + verify (updater): %.3f / %.3f / %.3f  (%.0f MiB/s median)\n", o.min, o.median,
              o.max, 100 / o.median);
  std::printf("  plain transfer (curl):       %.3f / %.3f / %.3f  (%.0f MiB/s median)\n", f.min, f.median,
              f.max, 100 / f.median);
  std::printf("  signature check from the held bytes (as at install): %.3f / %.3f / %.3f\n", v.min, v.median,
              v.max);
  std::printf("  ratio of medians: %.2f\n", o.median / f.median);
  std::printf("  peak resident memory added by one download (MiB): %.0f / %.0f / %.0f\n", p.min, p.median,
              p.max);
  return 0;
}
