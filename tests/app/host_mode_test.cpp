#include "app/host_mode.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/mman.h>
#include <unistd.h>

#include "support/file_text.h"

namespace fs = std::filesystem;
using namespace orlenta;
using namespace orlenta::host_mode;

namespace {

// A descriptor reading the given bytes; large bodies would not fit a pipe's buffer.
class InputFd {
 public:
  explicit InputFd(std::string_view bytes) : fd_(::memfd_create("host-input", 0)) {
    EXPECT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::lseek(fd_, 0, SEEK_SET);
  }
  ~InputFd() { ::close(fd_); }
  int fd() const { return fd_; }
  off_t position() const { return ::lseek(fd_, 0, SEEK_CUR); }

 private:
  int fd_;
};

std::string frame(std::uint32_t length, std::string_view body) {
  std::string out(reinterpret_cast<const char*>(&length), 4);
  out += body;
  return out;
}
std::string frame(std::string_view body) { return frame(static_cast<std::uint32_t>(body.size()), body); }

using orlenta::test::file_text;

// A throwaway install tree whose bin/orlenta-archive records its argument and exits with
// the given status.
class InstallTree {
 public:
  explicit InstallTree(int exit_status = 0) {
    char tmpl[] = "/tmp/orlenta-host-XXXXXX";
    root_ = ::mkdtemp(tmpl);
    fs::create_directories(root_ / "bin");
    fs::create_directories(root_ / "share/orlenta-archive");
    std::ofstream(root_ / "bin/orlenta-archive")
        << "#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/../handed-over\"\n"
        << "echo \"$$ $(cut -d' ' -f6 /proc/$$/stat)\" > \"$(dirname \"$0\")/../pid-and-session\"\n"
        << "echo noise\nexit " << exit_status << "\n";
    fs::permissions(root_ / "bin/orlenta-archive", fs::perms::owner_all);
  }
  ~InstallTree() { fs::remove_all(root_); }
  const fs::path& root() const { return root_; }
  fs::path exe() const { return root_ / "bin/host-under-test"; }
  std::optional<std::string> handed_over() const {
    if (!fs::exists(root_ / "handed-over")) return std::nullopt;
    return file_text(root_ / "handed-over");
  }

 private:
  fs::path root_;
};

}  // namespace

TEST(HostMode, ChosenOnlyByTheExactOriginAsFirstArgument) {
  struct Case {
    std::vector<std::string> args;
    bool host;
  };
  for (const auto& c : std::vector<Case>{
           {{"orlenta-archive", "chrome-extension://pacmlnoehgkdbfiajhlpcnedmbokafgi/"}, true},
           {{"orlenta-archive", "chrome-extension://pacmlnoehgkdbfiajhlpcnedmbokafgi/", "--parent-window=0"}, true},
           {{"orlenta-archive", "chrome-extension://pacmlnoehgkdbfiajhlpcnedmbokafgi"}, false},
           {{"orlenta-archive", "chrome-extension://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/"}, false},
           {{"orlenta-archive", "CHROME-EXTENSION://pacmlnoehgkdbfiajhlpcnedmbokafgi/"}, false},
           {{"orlenta-archive", "--minimized", "chrome-extension://pacmlnoehgkdbfiajhlpcnedmbokafgi/"}, false},
           {{"orlenta-archive"}, false},
       }) {
    std::vector<char*> argv;
    for (const auto& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    EXPECT_EQ(is_native_messaging_host_mode(static_cast<int>(c.args.size()), argv.data()), c.host)
        << c.args.back();
  }
  EXPECT_EQ(kCompanionOrigin.size(), 52u);
}

TEST(HostFrame, ReadsOneMessageWithinTheLimit) {
  std::string max_body(kMaxMessageBytes, ' ');
  struct Case {
    std::string name;
    std::string input;
    std::optional<std::string> body;
    off_t left_at;  // where reading stopped
  };
  for (const auto& c : std::vector<Case>{
           {"small", frame("{}") + "next", "{}", 6},
           {"empty body", frame(""), "", 4},
           {"at the limit", frame(max_body), max_body, 4 + 65536},
           {"one above the limit", frame(65537, std::string(65537, ' ')), std::nullopt, 4},
           {"huge length", frame(0xFFFFFFFF, "{}"), std::nullopt, 4},
           {"short body", frame(10, "{}"), std::nullopt, 6},
           {"short length", std::string("\x02\x00", 2), std::nullopt, 2},
           {"nothing", "", std::nullopt, 0},
       }) {
    InputFd in(c.input);
    EXPECT_EQ(read_message(in.fd()), c.body) << c.name;
    EXPECT_EQ(in.position(), c.left_at) << c.name;
  }
  EXPECT_EQ(read_message(-1), std::nullopt);
}

TEST(HostMessage, TakesTheNormalisedWebLinkOfAnObject) {
  std::string long_text(11000, '"');  // each '"' serializes as %22
  struct Case {
    std::string body;
    std::optional<std::string> link;
  };
  for (const auto& c : std::vector<Case>{
           {R"({"url":"https://web.whatsapp.com/send?phone=1"})", "https://web.whatsapp.com/send?phone=1"},
           {R"( {"other":1, "url":"HTTPS://WEB.WhatsApp.COM:443/send"} )", "https://web.whatsapp.com/send"},
           {R"({"url":"https://wa.me/15551234?text=a b"})", "https://wa.me/15551234?text=a%20b"},
           {R"({"url":"https://chat.whatsapp.com/AbC"})", "https://chat.whatsapp.com/AbC"},
           {"", std::nullopt},
           {"null", std::nullopt},
           {R"(["https://web.whatsapp.com/"])", std::nullopt},
           {R"("https://web.whatsapp.com/")", std::nullopt},
           {R"({"url":42})", std::nullopt},
           {R"({"url":null})", std::nullopt},
           {R"({"url":["https://web.whatsapp.com/"]})", std::nullopt},
           {R"({"link":"https://web.whatsapp.com/"})", std::nullopt},
           {R"({"url":"https://web.whatsapp.com/"} x)", std::nullopt},
           {R"({"url":"https://web.whatsapp.com/"}{})", std::nullopt},
           {R"({"url":"https://web.whatsapp.com/",})", std::nullopt},
           {"{\"url\":\"https://web.whatsapp.com/\xff\"}", std::nullopt},
           {R"({"url":"not a url"})", std::nullopt},
           {R"({"url":"https://example.com/send"})", std::nullopt},
           {R"({"url":"whatsapp://send?phone=1"})", std::nullopt},
           {R"({"url":"https://web.whatsapp.com:8443/"})", std::nullopt},
           {R"({"url":"https://user@web.whatsapp.com/"})", std::nullopt},
           {R"({"url":"https://web.whatsapp.com/settings"})", std::nullopt},
           {R"({"url":"https://web.whatsapp.com/send?text=)" + long_text + R"("})", std::nullopt},
       }) {
    EXPECT_EQ(link_of_message(c.body), c.link) << c.body.substr(0, 80);
  }
}

TEST(HostMessage, DeepNestingIsRefused) {
  const std::string link = R"("https://web.whatsapp.com/")";
  std::string nested_url;
  for (int i = 0; i < 1'000'000; ++i) nested_url += R"({"url":)";
  nested_url += link + std::string(1'000'000, '}');
  for (const std::string& body : {std::string(kMaxMessageBytes, '['), std::string(1'000'000, '['), nested_url})
    EXPECT_EQ(link_of_message(body), std::nullopt);
  InputFd in(frame(std::string(kMaxMessageBytes, '[')));
  EXPECT_FALSE(serve_message(in.fd(), std::nullopt));
}

TEST(HostMessage, LinkLimitIsCountedOnTheSerializedLink) {
  const std::string prefix = "https://web.whatsapp.com/send?text=";
  auto body_for = [&](std::size_t href_size) {
    return R"({"url":")" + prefix + std::string(href_size - prefix.size(), 'a') + R"("})";
  };
  EXPECT_TRUE(link_of_message(body_for(32768)));
  EXPECT_FALSE(link_of_message(body_for(32769)));
}

TEST(HostHandOver, RunsTheApplicationWithTheNormalisedLink) {
  InstallTree tree(0);
  InputFd in(frame(R"({"url":"HTTPS://Web.WhatsApp.com/send?phone=1&text=hi there"})"));
  EXPECT_TRUE(serve_message(in.fd(), tree.exe()));
  EXPECT_EQ(tree.handed_over(), "https://web.whatsapp.com/send?phone=1&text=hi%20there");
}

TEST(HostHandOver, TheApplicationLeavesTheBrowsersSessionAndChannel) {
  InstallTree tree(0);
  ASSERT_TRUE(hand_over_link(tree.root(), "https://web.whatsapp.com/"));
  std::istringstream ids(file_text(tree.root() / "pid-and-session"));
  long pid = 0, session = 0;
  ids >> pid >> session;
  EXPECT_GT(pid, 0);
  EXPECT_EQ(session, pid);  // a session leader
}

TEST(HostHandOver, ANonZeroExitIsNotHandled) {
  InstallTree tree(3);
  InputFd in(frame(R"({"url":"https://web.whatsapp.com/"})"));
  EXPECT_FALSE(serve_message(in.fd(), tree.exe()));
  EXPECT_EQ(tree.handed_over(), "https://web.whatsapp.com/");
}

TEST(HostHandOver, NothingRunsForARefusedLinkOrWithoutABundle) {
  InstallTree tree(0);
  InputFd refused(frame(R"({"url":"whatsapp://send?phone=1"})"));
  EXPECT_FALSE(serve_message(refused.fd(), tree.exe()));
  InputFd no_exe(frame(R"({"url":"https://web.whatsapp.com/"})"));
  EXPECT_FALSE(serve_message(no_exe.fd(), std::nullopt));
  InputFd outside(frame(R"({"url":"https://web.whatsapp.com/"})"));
  EXPECT_FALSE(serve_message(outside.fd(), tree.root() / "elsewhere/orlenta-archive"));
  EXPECT_EQ(tree.handed_over(), std::nullopt);
}

TEST(HostHandOver, AMissingOrUnstartableProgramIsNotHandled) {
  InstallTree tree(0);
  fs::permissions(tree.root() / "bin/orlenta-archive", fs::perms::owner_read);
  EXPECT_FALSE(hand_over_link(tree.root(), "https://web.whatsapp.com/"));
  fs::remove(tree.root() / "bin/orlenta-archive");
  EXPECT_FALSE(hand_over_link(tree.root(), "https://web.whatsapp.com/"));
}

TEST(HostReply, LengthPrefixThenCompactJson) {
  EXPECT_EQ(reply_frame(true), frame(R"({"handled":true})"));
  EXPECT_EQ(reply_frame(false), frame(R"({"handled":false})"));
  EXPECT_EQ(reply_frame(true).size(), 4u + 16u);
  EXPECT_EQ(reply_frame(false).size(), 4u + 17u);
}
