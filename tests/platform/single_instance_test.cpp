// The single-instance lock and socket, the launch message, and link arguments.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "linux/launch_arguments.h"
#include "linux/single_instance.h"
#include "linux/window_state.h"
#include "support/temp_home.h"

namespace orlenta::linux_platform {
namespace {

TEST(SingleInstance, SecondClaimForwardsItsLaunchToTheFirst) {
  test::TempHome home;
  auto first = SingleInstance::claim(home.data_dir());
  ASSERT_TRUE(first);
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> got_args;
  std::string got_cwd;
  first->listen([&](std::vector<std::string> args, std::string cwd) {
    std::lock_guard g(m);
    got_args = std::move(args);
    got_cwd = std::move(cwd);
    cv.notify_all();
  });
  EXPECT_FALSE(SingleInstance::claim(home.data_dir()));
  // The arguments include an empty string and non-ASCII text, so forwarding must keep empty
  // entries and multibyte characters intact in order.
  auto second = SingleInstance::claim_or_forward(home.data_dir(), "/work dir",
                                                 {"/bin/app", "--settings", "", "ünï"},
                                                 std::chrono::seconds(5));
  // claim_or_forward returns an empty result when it hands the launch to the running holder; the
  // listener runs on another thread, so the result is awaited through the mutex and condition
  // variable.
  EXPECT_FALSE(second);  // forwarded
  std::unique_lock lock(m);
  ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return !got_args.empty(); }));
  EXPECT_EQ(got_args, (std::vector<std::string>{"/bin/app", "--settings", "", "ünï"}));
  EXPECT_EQ(got_cwd, "/work dir");
}

TEST(SingleInstance, FolderIsFreeAgainWhenTheHolderEnds) {
  test::TempHome home;
  { auto first = SingleInstance::claim(home.data_dir()); ASSERT_TRUE(first); }
  // This claim is a temporary destroyed at the end of the statement, so by the next line nothing
  // holds the folder and forward has no one to reach.
  EXPECT_TRUE(SingleInstance::claim(home.data_dir()));
  EXPECT_FALSE(SingleInstance::forward(home.data_dir(), "/", {"x"}));
}

// Waits for launches handed to an instance.
struct Launches {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::vector<std::string>> got;
  void listen_on(SingleInstance& instance) {
    instance.listen([this](std::vector<std::string> args, std::string) {
      std::lock_guard g(m);
      got.push_back(std::move(args));
      cv.notify_all();
    });
  }
  // Returns false if fewer than count launches arrive within 5 s; readers of got outside this
  // method must lock m themselves.
  bool wait_for(std::size_t count) {
    std::unique_lock lock(m);
    return cv.wait_for(lock, std::chrono::seconds(5), [&] { return got.size() >= count; });
  }
};

TEST(SingleInstance, LongFoldersUseAShortSocketInAPrivateFolder) {
  test::TempHome home;
  const auto runtime = home.root() / "run";
  std::filesystem::create_directories(runtime);
  // Mode 0700 makes this a runtime folder of the user's own; adding others' execute further down
  // makes socket_address refuse it.
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::optional<std::string> saved_runtime = saved ? std::optional<std::string>(saved) : std::nullopt;
  std::string deep = home.root().string();
  deep += '/';
  // Pads with 'd' until the path is exactly 200 characters, too long for a Unix socket path, so
  // the socket must live elsewhere.
  deep.append(200 - deep.size(), 'd');
  ASSERT_EQ(deep.size(), 200u);

  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  // With a usable XDG_RUNTIME_DIR the long folder's socket goes directly inside that folder.
  const std::string address = SingleInstance::socket_address(deep);
  EXPECT_EQ(std::filesystem::path(address).parent_path(), runtime);
  {
    auto first = SingleInstance::claim(deep);
    ASSERT_TRUE(first);
    EXPECT_TRUE(std::filesystem::is_socket(address));
    Launches launches;
    launches.listen_on(*first);
    EXPECT_FALSE(SingleInstance::claim_or_forward(deep, "/", {"/bin/app", "--archive"}, std::chrono::seconds(5)));
    ASSERT_TRUE(launches.wait_for(1));
    EXPECT_EQ(launches.got[0], (std::vector<std::string>{"/bin/app", "--archive"}));
  }
  // Destroying the holder removes the socket file from the runtime folder.
  EXPECT_FALSE(std::filesystem::exists(address));

  // Without a runtime folder of the user's own: a private folder under /tmp.
  std::filesystem::permissions(runtime, std::filesystem::perms::others_exec, std::filesystem::perm_options::add);
  const auto fallback = "/tmp/orlenta-archive-" + std::to_string(::getuid());
  // The fallback is used both when the runtime folder is open to others and when XDG_RUNTIME_DIR
  // is unset.
  EXPECT_EQ(std::filesystem::path(SingleInstance::socket_address(deep)).parent_path(), fallback);
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(std::filesystem::path(SingleInstance::socket_address(deep)).parent_path(), fallback);
  EXPECT_TRUE(SingleInstance::claim(deep));
  // Claiming creates or tightens the fallback folder to owner-only access.
  EXPECT_EQ(std::filesystem::status(fallback).permissions(), std::filesystem::perms::owner_all);
  // Restores the caller's XDG_RUNTIME_DIR so later tests see the original environment; when it was
  // unset before, it stays unset.
  if (saved_runtime) ::setenv("XDG_RUNTIME_DIR", saved_runtime->c_str(), 1);
  // A short folder keeps its socket inside itself, named .instance.sock.
  EXPECT_EQ(SingleInstance::socket_address("/tmp/short"), "/tmp/short/.instance.sock");
}

TEST(SingleInstance, TheDataFolderIsTightenedToTheUser) {
  test::TempHome home;
  std::filesystem::create_directories(home.data_dir());
  std::filesystem::permissions(home.data_dir(), std::filesystem::perms::all);
  // Claiming tightens a data folder opened to everyone down to 0700.
  EXPECT_TRUE(SingleInstance::claim(home.data_dir()));
  EXPECT_EQ(std::filesystem::status(home.data_dir()).permissions(), std::filesystem::perms::owner_all);
}

TEST(SingleInstance, LaunchesFromAnotherUserAreDropped) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  test::TempHome home;
  auto first = SingleInstance::claim(home.data_dir());
  ASSERT_TRUE(first);
  Launches launches;
  launches.listen_on(*first);
  // A permissions mistake lets the other user reach the socket; the peer check still holds.
  for (const auto& p : {home.root(), home.root() / ".local", home.root() / ".local/share", home.data_dir(),
                        home.data_dir() / ".instance.sock"})
    std::filesystem::permissions(p, std::filesystem::perms::all);
  // The child switches to uid and gid 65534; exit code 2 means it could not change user and 3 that
  // it could not connect, and the parent asserts 0.
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(2);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = (home.data_dir() / ".instance.sock").string();
    // The copy includes the terminating NUL, so the path must fit in sun_path with one byte to
    // spare.
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(3);
    const std::string launch = encode_launch("/", {"/bin/app", "--settings"});
    (void)!::send(fd, launch.data(), launch.size(), MSG_NOSIGNAL);  // it may be dropped already
    ::shutdown(fd, SHUT_WR);
    char c;
    // Reads until the server closes or fails the connection, so the child ends only after the
    // server has finished with its launch.
    while (::read(fd, &c, 1) > 0) {
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the other user could not connect";
  // The user's own launch comes after it and is the only one handled.
  ASSERT_TRUE(SingleInstance::forward(home.data_dir(), "/", {"/bin/app", "--archive"}));
  ASSERT_TRUE(launches.wait_for(1));
  // got is read outside wait_for, so the mutex is taken here.
  std::lock_guard g(launches.m);
  EXPECT_EQ(launches.got, (std::vector<std::vector<std::string>>{{"/bin/app", "--archive"}}));
}

TEST(LaunchArguments, LinksAreTheWhatsAppSchemesAndWebAddresses) {
  std::vector<std::string> args{"/bin/app",        "--settings", "whatsapp://send?phone=1",
                                "WhatsApp-SMB:x", "https://wa.me/1", "http://x", "file:///etc/passwd",
                                "whatsapp",       "whatsapp-consumer:y"};
  // WhatsApp schemes are matched regardless of case and http or https addresses are kept; the
  // flag, the file URL and the bare word without a colon are dropped.
  EXPECT_EQ(link_arguments(args),
            (std::vector<std::string>{"whatsapp://send?phone=1", "WhatsApp-SMB:x", "https://wa.me/1",
                                      "http://x", "whatsapp-consumer:y"}));
  // The first argument is always the program path and is never taken as a link, even when it looks
  // like one.
  EXPECT_TRUE(link_arguments({"https://ignored-program-path"}).empty());
}

TEST(LaunchArguments, MessageRoundTripsAndRejectsTruncation) {
  std::string cwd;
  std::vector<std::string> args;
  ASSERT_TRUE(decode_launch(encode_launch("/home/u", {"/bin/app", "", "a b"}), cwd, args));
  EXPECT_EQ(cwd, "/home/u");
  EXPECT_EQ(args, (std::vector<std::string>{"/bin/app", "", "a b"}));
  // An empty message has no working folder and must be rejected.
  EXPECT_FALSE(decode_launch("", cwd, args));
  // Thirteen bytes: a working folder, a NUL, then an argument with no terminator, which decoding
  // must reject rather than accept as complete.
  EXPECT_FALSE(decode_launch(std::string("/home\0/bin/ap", 13), cwd, args));
}

TEST(WindowState, KeepsGeometryButNotVisibilityAndSurvivesBadFiles) {
  test::TempHome home;
  const auto file = home.data_dir() / ".window-state.json";
  {
    WindowStateFile state(file);
    WindowGeometry g;
    g.width = 900;
    g.height = 700;
    g.x = 10;
    g.y = 20;
    g.maximized = true;
    g.decorated = false;
    state.put("wa-default", g);
    // A default geometry has no size, so it is not kept and later reads find nothing.
    state.put("broken", WindowGeometry{});  // no size: not kept
    state.save();
  }
  WindowStateFile again(file);
  auto g = again.get("wa-default");
  ASSERT_TRUE(g);
  EXPECT_EQ(g->width, 900);
  EXPECT_EQ(g->x, 10);
  EXPECT_EQ(g->y, 20);
  EXPECT_TRUE(g->maximized);
  EXPECT_FALSE(g->decorated);
  // fullscreen was never set and must come back false.
  EXPECT_FALSE(g->fullscreen);
  EXPECT_FALSE(again.get("broken"));

  // An empty file, non-JSON text, a JSON array and an object with wrongly typed entries must each
  // load as no saved state, without throwing.
  for (const char* bad : {"", "not json", "[]", R"({"a": 5, "b": {"width": "x"}})"}) {
    std::filesystem::create_directories(file.parent_path());
    std::FILE* f = std::fopen(file.c_str(), "w");
    std::fputs(bad, f);
    std::fclose(f);
    WindowStateFile state(file);
    EXPECT_FALSE(state.get("a"));
    EXPECT_FALSE(state.get("b"));
  }
}

}  // namespace
}  // namespace orlenta::linux_platform
