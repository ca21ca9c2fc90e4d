#include "accounts/accounts_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <set>
#include <unistd.h>

#include "support/file_text.h"
#include "support/temp_home.h"

using namespace orlenta;
namespace fs = std::filesystem;

namespace {

using orlenta::test::file_text;

void write_accounts_file(const std::string& text) {
  std::ofstream(accounts_file_path(), std::ios::binary) << text;
}

void expect_default(const AccountsFile& f, const std::string& why) {
  ASSERT_EQ(f.accounts.size(), 1u) << why;
  EXPECT_EQ(f.accounts[0].id, "default") << why;
  EXPECT_EQ(f.accounts[0].name, "WhatsApp") << why;
  EXPECT_EQ(f.accounts[0].order, 0u) << why;
  EXPECT_FALSE(f.accounts[0].store_uuid) << why;
  EXPECT_EQ(f.next_seq, 1u) << why;
}

const StoreUuid kUuid = {1, 2, 3, 4, 5, 6, 0x47, 8, 0x89, 10, 11, 12, 13, 14, 15, 255};

}  // namespace

TEST(AccountsFile, DefaultContentIsElevenExactLines) {
  EXPECT_EQ(serialize_accounts_file(default_accounts_file()),
            "{\n"
            "  \"accounts\": [\n"
            "    {\n"
            "      \"id\": \"default\",\n"
            "      \"name\": \"WhatsApp\",\n"
            "      \"order\": 0,\n"
            "      \"store_uuid\": null\n"
            "    }\n"
            "  ],\n"
            "  \"next_seq\": 1\n"
            "}");
}

TEST(AccountsFile, StoreIdentifiersOneByteALineAndEmptyLists) {
  const std::string text = serialize_accounts_file({{{"acct-1", "Wörk \"1\"", 4294967295u, kUuid}}, 2});
  std::string expected_uuid = "      \"store_uuid\": [\n";
  for (std::size_t i = 0; i < kUuid.size(); ++i)
    expected_uuid += "        " + std::to_string(kUuid[i]) + (i + 1 < kUuid.size() ? ",\n" : "\n");
  expected_uuid += "      ]\n";
  EXPECT_NE(text.find(expected_uuid), std::string::npos) << text;
  EXPECT_NE(text.find(R"("name": "Wörk \"1\"",)"), std::string::npos);
  EXPECT_NE(text.find(R"("order": 4294967295,)"), std::string::npos);

  EXPECT_EQ(serialize_accounts_file({{}, 5}), "{\n  \"accounts\": [],\n  \"next_seq\": 5\n}");
}

TEST(AccountsFile, WhatIsWrittenReadsBackTheSame) {
  const AccountsFile original{{{"default", "WhatsApp", 0, std::nullopt},
                               {"acct-1", "Work", 1, kUuid},
                               {"acct-1", "Duplicate ids are the writers' business", 0, std::nullopt}},
                              9};
  const AccountsFile back = parse_accounts_file(serialize_accounts_file(original));
  ASSERT_EQ(back.accounts.size(), 3u);
  EXPECT_EQ(back.next_seq, 9u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(back.accounts[i].id, original.accounts[i].id);
    EXPECT_EQ(back.accounts[i].name, original.accounts[i].name);
    EXPECT_EQ(back.accounts[i].order, original.accounts[i].order);
    EXPECT_EQ(back.accounts[i].store_uuid, original.accounts[i].store_uuid);
  }
}

TEST(AccountsFile, ReaderShapesThatAreAccepted) {
  AccountsFile f = parse_accounts_file(R"({"accounts": []})");
  EXPECT_TRUE(f.accounts.empty());
  EXPECT_EQ(f.next_seq, 1u);

  f = parse_accounts_file(R"({"next_seq": 9})");
  EXPECT_EQ(f.accounts.size(), 1u);
  EXPECT_EQ(f.accounts[0].id, "default");
  EXPECT_EQ(f.next_seq, 9u);

  f = parse_accounts_file(
      R"({"x": {"y": 1, "y": 2}, "x": 0, "accounts": [{"id": "a", "name": "A", "order": 3, "extra": [1],)"
      R"( "extra": {"id": 1, "id": 2}, "store_uuid": null},)"
      R"( {"id": "b", "name": "B", "order": 1}], "next_seq": 4} )" "\n");
  ASSERT_EQ(f.accounts.size(), 2u);
  EXPECT_EQ(f.accounts[0].order, 3u);
  EXPECT_FALSE(f.accounts[0].store_uuid);
  EXPECT_FALSE(f.accounts[1].store_uuid);

  f = parse_accounts_file(R"([[["a", "A", 1, [0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,255]], ["b", "B", 2]], 3])");
  ASSERT_EQ(f.accounts.size(), 2u);
  EXPECT_EQ((*f.accounts[0].store_uuid)[15], 255);
  EXPECT_EQ(f.next_seq, 3u);
}

TEST(AccountsFile, AnyDamageGivesTheDefaultContentWithoutPartialRecovery) {
  test::TempHome home;
  const std::string good = R"({"id": "ok", "name": "Fine", "order": 1})";
  const std::string uuid15 = "[0,1,2,3,4,5,6,7,8,9,10,11,12,13,14]";
  const std::pair<std::string, std::string> damaged[] = {
      {"syntax error", R"({"accounts": [)"},
      {"trailing text", R"({"next_seq": 3} x)"},
      {"empty file", ""},
      {"byte-order mark", "\xEF\xBB\xBF{\"next_seq\": 3}"},
      {"ill-formed UTF-8", "{\"accounts\": [{\"id\": \"a\", \"name\": \"\xC3\", \"order\": 1}]}"},
      {"top value a string", R"("accounts")"},
      {"top value null", "null"},
      {"accounts not a list", R"({"accounts": {"id": "a"}})"},
      {"missing order", R"({"accounts": [)" + good + R"(, {"id": "a", "name": "A"}]})"},
      {"missing id", R"({"accounts": [{"name": "A", "order": 1}]})"},
      {"missing name", R"({"accounts": [{"id": "a", "order": 1}]})"},
      {"order negative", R"({"accounts": [{"id": "a", "name": "A", "order": -1}]})"},
      {"order too large", R"({"accounts": [{"id": "a", "name": "A", "order": 4294967296}]})"},
      {"order fractional", R"({"accounts": [{"id": "a", "name": "A", "order": 1.0}]})"},
      {"id a number", R"({"accounts": [{"id": 7, "name": "A", "order": 1}]})"},
      {"name null", R"({"accounts": [{"id": "a", "name": null, "order": 1}]})"},
      {"duplicate key in account", R"({"accounts": [{"id": "a", "id": "b", "name": "A", "order": 1}]})"},
      {"duplicate top key", R"({"next_seq": 2, "next_seq": 3})"},
      {"duplicate key in an account of the array form", R"([[{"id": "a", "name": "A", "order": 1, "order": 2}]])"},
      {"next_seq negative", R"({"next_seq": -1})"},
      {"next_seq a string", R"({"next_seq": "2"})"},
      {"uuid as text", R"({"accounts": [{"id": "a", "name": "A", "order": 1, "store_uuid": "0102"}]})"},
      {"uuid too short", R"({"accounts": [{"id": "a", "name": "A", "order": 1, "store_uuid": )" + uuid15 + "}]}"},
      {"uuid too long",
       R"({"accounts": [{"id": "a", "name": "A", "order": 1, "store_uuid": [0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16]}]})"},
      {"uuid byte 256",
       R"({"accounts": [{"id": "a", "name": "A", "order": 1, "store_uuid": [0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,256]}]})"},
      {"uuid byte negative",
       R"({"accounts": [{"id": "a", "name": "A", "order": 1, "store_uuid": [0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,-1]}]})"},
      {"uuid byte fractional",
       R"({"accounts": [{"id": "a", "name": "A", "order": 1, "store_uuid": [0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,1.5]}]})"},
      {"array form too long", R"([[], 1, 2])"},
      {"account array too short", R"([[["a", "A"]]])"},
  };
  for (const auto& [why, text] : damaged) {
    write_accounts_file(text);
    expect_default(load_accounts_file(), why);
    EXPECT_EQ(file_text(accounts_file_path()), text) << "reading must not touch the file: " << why;
  }
}

TEST(AccountsFile, NoFileMeansTheDefaultAndReadingCreatesNothing) {
  test::TempHome home;
  expect_default(load_accounts_file(), "no file");
  EXPECT_TRUE(fs::is_directory(home.data_dir()));
  EXPECT_FALSE(fs::exists(home.data_dir() / "accounts.json"));
}

TEST(AccountsFile, SaveWritesTheExactBytesAndAFailedWriteKeepsTheOldFile) {
  test::TempHome home;
  AccountsFile file = default_accounts_file();
  file.accounts.push_back({"acct-1", "Work", 1, kUuid});
  file.next_seq = 2;
  save_accounts_file(file);
  const std::string saved = file_text(home.data_dir() / "accounts.json");
  EXPECT_EQ(saved, serialize_accounts_file(file));

  auto fail_half_way = [](int fd, std::string_view bytes) {
    (void)!::write(fd, bytes.data(), bytes.size() / 2);
    errno = EIO;
    return false;
  };
  file.accounts.clear();
  try {
    save_accounts_file(file, fail_half_way);
    ADD_FAILURE() << "the failed write was reported as success";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Input/output error (os error 5)");
  }
  EXPECT_EQ(file_text(home.data_dir() / "accounts.json"), saved);
  EXPECT_EQ(load_accounts_file().accounts.size(), 2u);
  EXPECT_EQ(std::distance(fs::directory_iterator(home.data_dir()), fs::directory_iterator()), 1);
}

TEST(StoreUuid, BitLayoutFromCounterAndTime) {
  // Worked by hand from the mixing rule: counter 0 leaves only the time's part.
  const std::uint64_t t = 0x0123456789ABCDEFull;
  const std::uint64_t hi = (std::rotl(t, 17) & 0xFF0FFFFFFFFFFFFFull) | 0x0040000000000000ull;
  const std::uint64_t lo = ((t * 0xD6E8FEB86659FD93ull) & ~0xC0ull) | 0x80ull;
  const StoreUuid first = store_uuid_from(0, t);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(first[i], static_cast<std::uint8_t>(hi >> (8 * i))) << i;
    EXPECT_EQ(first[8 + i], static_cast<std::uint8_t>(lo >> (8 * i))) << i;
  }
  // Fixed vectors (computed independently) guard the constants and the rotations.
  EXPECT_EQ(store_uuid_text(store_uuid_from(0, 0)), "00000000-0000-4000-8000-000000000000");
  EXPECT_EQ(store_uuid_text(store_uuid_from(1, 0)), "157c4a7f-b979-479e-8000-008000000000");
  EXPECT_EQ(store_uuid_text(store_uuid_from(0, 1)), "00000200-0000-4000-93fd-5966b8fee8d6");
}

TEST(StoreUuid, FreshIdentifiersAreDistinctAndVersionFourShaped) {
  std::set<StoreUuid> seen;
  for (int i = 0; i < 1000; ++i) {
    const StoreUuid u = new_store_uuid();
    EXPECT_EQ(u[6] >> 4, 4);
    EXPECT_EQ(u[8] >> 6, 2);
    seen.insert(u);
  }
  EXPECT_EQ(seen.size(), 1000u);
  const std::string text = store_uuid_text(kUuid);
  EXPECT_EQ(text, "01020304-0506-4708-890a-0b0c0d0e0fff");
}
