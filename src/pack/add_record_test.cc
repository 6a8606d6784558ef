/*
 * Tests that a record written to disk reads back with every field, an empty flow file included.
 * Records cut at several lengths and a missing file must read as no record. Record names must give
 * their process back and refuse each malformed form.
 */
#include "pack/add_record.h"

#include <gtest/gtest.h>

#include <string>

#include "support/paths.h"
#include "testing/test_util.h"

namespace bundor {
namespace {

using testing::ScopedTempDir;
using testing::WriteFile;

TEST(AddRecordTest, WrittenRecordReadsBackWhole) {
  ScopedTempDir dir;
  AddRecord record;
  record.bundle = dir.Sub("out/b09d72d7.mo0");
  record.work = dir.Sub("out/.bundor-12/b09d72d7.mo0");
  record.flow_file = dir.Sub("out/139c0002.flo");
  record.send_mark = 2;
  record.members = {"0000abcd.pkt", "m3k2a1b0.pkt"};
  record.packets = {dir.Sub("pkt/0000abcd.pkt"), dir.Sub("pkt/m3k2a1b0.pkt")};
  const std::string path = AddRecordPath(dir.path(), 12, 3);
  ASSERT_EQ(0, WriteAddRecord(path, record));
  AddRecord read;
  ASSERT_TRUE(ReadAddRecord(path, &read));
  EXPECT_EQ(read.bundle, record.bundle);
  EXPECT_EQ(read.work, record.work);
  EXPECT_EQ(read.flow_file, record.flow_file);
  EXPECT_EQ(read.send_mark, 2);
  EXPECT_EQ(read.members, record.members);
  EXPECT_EQ(read.packets, record.packets);
  // No flow file to list in (a box, or a bundle listed already).
  record.flow_file.clear();
  ASSERT_EQ(0, WriteAddRecord(path, record));
  ASSERT_TRUE(ReadAddRecord(path, &read));
  EXPECT_EQ(read.flow_file, "");
}

// A record cut short by a kill before it was on disk is no record.
TEST(AddRecordTest, CutRecordIsNoRecord) {
  ScopedTempDir dir;
  AddRecord record;
  record.bundle = "/o/b.mo0";
  record.work = "/o/.bundor-1/b.mo0";
  record.members = {"a.pkt"};
  record.packets = {"/p/a.pkt"};
  const std::string path = dir.Sub("r.add");
  ASSERT_EQ(0, WriteAddRecord(path, record));
  const std::string whole = testing::ReadFile(path);
  // The sizes are empty, five bytes, half, and one byte short; the last drops only the final NUL,
  // so the end field is never closed.
  for (size_t size : {size_t{0}, size_t{5}, whole.size() / 2,
                      whole.size() - 1}) {
    WriteFile(path, whole.substr(0, size));
    AddRecord read;
    EXPECT_FALSE(ReadAddRecord(path, &read)) << size;
  }
  AddRecord read;
  // A file that cannot be opened gives false, not an empty record.
  EXPECT_FALSE(ReadAddRecord(dir.Sub("missing.add"), &read));
}

TEST(AddRecordTest, NamesSayTheirProcess) {
  // The directory goes through AddBackslash, so the expected path has whatever separator it adds.
  EXPECT_EQ(AddRecordPath("o", 123, 4), AddBackslash("o") + ".bundor-123-4.add");
  // ".bundor-123.add" has no dash, ".bundor-123-" and ".bundor-123" lack the suffix, and
  // "bundor-123-4.add" lacks the leading dot.
  const struct {
    const char* name;
    bool is_record;
    int pid;
  } cases[] = {
      {".bundor-123-4.add", true, 123},
      {".bundor-7-100.add", true, 7},
      {".bundor-123.add", false, 0},
      {".bundor-123-4.tmp", false, 0},
      {".bundor-12a-4.add", false, 0},
      {".bundor--4.add", false, 0},
      {".bundor-123-", false, 0},
      {"bundor-123-4.add", false, 0},
      {".bundor-123", false, 0},
  };
  for (const auto& c : cases) {
    int pid = 0;
    // The process is compared only for names that are accepted, because a refused name leaves
    // `pid` as it was.
    EXPECT_EQ(IsAddRecordName(c.name, &pid), c.is_record) << c.name;
    if (c.is_record) {
      EXPECT_EQ(pid, c.pid) << c.name;
    }
  }
}

}  // namespace
}  // namespace bundor
