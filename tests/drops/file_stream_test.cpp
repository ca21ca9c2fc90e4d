// Reading one dropped file into the page: parts, chunk messages, and what the file did
// between vetting and reading.
#include "drops/file_stream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <random>

#include "drops/drop_limits.h"
#include "drops/drop_page_double.h"
#include "support/temp_home.h"

namespace orlenta::drops {
namespace {

using test::DropPage;
using test::read_message;

std::string random_bytes(std::size_t n) {
  // The generator is seeded with the length, so each size gets the same bytes on every run.
  std::mt19937 gen(static_cast<unsigned>(n));
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(gen());
  return out;
}

class FileStream : public ::testing::Test {
 protected:
  DroppedFile write(const std::string& name, const std::string& bytes) {
    const auto path = home_.root() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    // The recorded size is the length just written. stream_file checks the file it finds against
    // this size, as the changed-file tests show.
    return {path, name, "application/octet-stream", bytes.size()};
  }
  test::TempHome home_;
  DropPage page_;
};

TEST_F(FileStream, PartsAndChunksFollowTheFileSize) {
  constexpr std::size_t P = kPartSize;
  struct Case {
    std::size_t size;
    std::vector<std::vector<std::size_t>> chunks;  // encoded length of each part, per message
  };
  // Each inner vector is one chunk message, and each number is the base64 length of one part. An
  // empty file still sends one chunk with one empty part, and one byte encodes to 4 characters.
  // P+1 bytes give two parts in one message. 2P+1 bytes give two full parts, then a message with
  // the one-byte tail, so a message holds at most two parts.
  const Case cases[] = {
      {0, {{0}}},
      {1, {{4}}},
      {P, {{11'184'808}}},
      {P + 1, {{11'184'808, 4}}},
      {2 * P + 1, {{11'184'808, 11'184'808}, {4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    DropPage page;
    const std::string bytes = random_bytes(c.size);
    const StreamResult r = stream_file(7, 3, write("f.bin", bytes), page.window().send);
    EXPECT_EQ(r.outcome, StreamOutcome::Streamed);
    ASSERT_GE(page.scripts.size(), 2u);
    EXPECT_EQ(page.scripts.front(),
              "window.__orlentaDropFeed&&window.__orlentaDropFeed({op:\"begin\",drop:7,file:3,name:\"f.bin\","
              "type:\"application/octet-stream\",size:" + std::to_string(c.size) + "});");
    EXPECT_EQ(page.scripts.back(), "window.__orlentaDropFeed&&window.__orlentaDropFeed({op:\"end\",drop:7,file:3});");
    std::vector<std::vector<std::size_t>> chunks;
    // The first and last scripts, the begin and the end, are skipped here.
    for (std::size_t i = 1; i + 1 < page.scripts.size(); ++i) {
      EXPECT_EQ(page.scripts[i].rfind("window.__orlentaDropFeed&&window.__orlentaDropFeed({op:\"chunk\",drop:7,file:3,parts:[\"", 0), 0u);
      std::vector<std::size_t> lengths;
      for (const auto& part : read_message(page.scripts[i]).parts) lengths.push_back(part.size());
      chunks.push_back(lengths);
    }
    EXPECT_EQ(chunks, c.chunks);
    EXPECT_TRUE(page.received() == bytes);
  }
  // Only the last part of a file is padded.
  DropPage page;
  stream_file(1, 0, write("g.bin", random_bytes(2 * P + 1)), page.window().send);
  // scripts[2] is the second chunk, whose only part is the one-byte tail: two characters, then
  // "==". The full parts before it carry no padding, which needs kPartSize to be a multiple of
  // three.
  EXPECT_EQ(read_message(page.scripts[2]).parts[0].substr(2), "==");
}

// The file is swapped or changed after it was vetted: nothing half-sent stays in the page.
TEST_F(FileStream, WhatTheFileDidAfterVetting) {
  const std::string bytes = random_bytes(100'000);
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path&)> change;
    StreamOutcome outcome;
    std::vector<std::string> ops;
  };
  // Each change happens after the DroppedFile records its vetted size and before streaming starts.
  // Except under root, every case fails before the begin message, so nothing reaches the page and
  // there is nothing to abort.
  const Case cases[] = {
      {"removed", [](const auto& p) { std::filesystem::remove(p); }, StreamOutcome::Unreadable, {}},
      {"grown", [](const auto& p) { std::ofstream(p, std::ios::app) << "x"; }, StreamOutcome::Changed, {}},
      {"swapped for a pipe with no writer",
       [](const auto& p) {
         std::filesystem::remove(p);
         // Opening a pipe that has no writer can block. The expected NotRegular outcome means
         // stream_file returns instead of waiting on it.
         ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
       },
       StreamOutcome::NotRegular, {}},
      {"swapped for a device", [](const auto& p) {
         std::filesystem::remove(p);
         // The path keeps its vetted name but now leads to a device, which is rejected as not
         // regular instead of being read.
         std::filesystem::create_symlink("/dev/zero", p);
       }, StreamOutcome::NotRegular, {}},
      {"unreadable", [](const auto& p) { std::filesystem::permissions(p, std::filesystem::perms::none); },
       geteuid() == 0 ? StreamOutcome::Streamed : StreamOutcome::Unreadable,
       geteuid() == 0 ? std::vector<std::string>{"begin", "chunk", "end"} : std::vector<std::string>{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DropPage page;
    const DroppedFile file = write("f.bin", bytes);
    c.change(file.path);
    EXPECT_EQ(stream_file(1, 0, file, page.window().send).outcome, c.outcome);
    EXPECT_EQ(page.ops(), c.ops);
    // Removing the path after each case lets the next write create a fresh regular file, even
    // where a pipe or link replaced it.
    std::filesystem::remove(file.path);
  }
}

TEST_F(FileStream, AFileThatShrinksWhileReadIsAborted) {
  const DroppedFile file = write("f.bin", random_bytes(3 * kPartSize));
  DropPage page;
  const auto answer = page.answer;
  page.answer = [&](const std::string& script) {
    // Once the first chunk is in the page, the file loses its tail.
    if (read_message(script).op == "chunk" && !::truncate(file.path.c_str(), kPartSize)) {}
    return answer(script);
  };
  const StreamResult r = stream_file(1, 0, file, page.window().send);
  EXPECT_EQ(r.outcome, StreamOutcome::Changed);
  // begun reports that a begin message went out, which is why an abort follows instead of silence.
  EXPECT_TRUE(r.begun);
  EXPECT_EQ(page.ops(), (std::vector<std::string>{"begin", "chunk", "abort"}));
}

// Growth after the file was opened shows only in the read past its vetted size.
TEST_F(FileStream, AFileThatGrowsWhileReadIsAborted) {
  const DroppedFile file = write("f.bin", random_bytes(100'000));
  DropPage page;
  const auto answer = page.answer;
  page.answer = [&](const std::string& script) {
    // The bytes are appended after the begin is sent. The whole vetted 100 000 bytes fit in one
    // read, and the read after it finds the extra bytes, so the stream aborts before any chunk.
    if (read_message(script).op == "begin") std::ofstream(file.path, std::ios::app) << "more";
    return answer(script);
  };
  const StreamResult r = stream_file(1, 0, file, page.window().send);
  EXPECT_EQ(r.outcome, StreamOutcome::Changed);
  EXPECT_EQ(page.ops(), (std::vector<std::string>{"begin", "abort"}));
}

TEST_F(FileStream, APageThatRefusesAMessageStopsTheFile) {
  DropPage page;
  page.answer = [](const std::string& script) {
    return read_message(script).op == "chunk" ? PageReply{false, "the page is gone"} : PageReply{true, "\"OK\""};
  };
  const StreamResult r = stream_file(1, 0, write("f.bin", "abc"), page.window().send);
  EXPECT_EQ(r.outcome, StreamOutcome::EvalFailed);
  EXPECT_EQ(r.error, "the page is gone");
  // A refused chunk ends the stream at once. No end or abort follows, and the page's text comes
  // back as the error.
  EXPECT_EQ(page.ops(), (std::vector<std::string>{"begin", "chunk"}));
}

}  // namespace
}  // namespace orlenta::drops
