/*
 * Writes the record of an add as a run of NUL-ended text fields, reads it back and removes it. It
 * also names record files by process and serial. Fields builds the bytes that WriteAddRecord
 * stores. ReadAddRecord reads at most kMaxRecord bytes, SplitFields cuts them at each NUL, and
 * ParseFields accepts only a list that opens with the magic field, closes with the end field and
 * holds exactly two fields per member. A record cut short fails the end check or the count check.
 * IsAddRecordName gets back the process number from a name that AddRecordPath made.
 */
#include "pack/add_record.h"

#include "support/files.h"
#include "support/paths.h"
#include "support/platform/platform.h"

namespace bundor {

namespace {

constexpr char kPrefix[] = ".bundor-";
constexpr size_t kPrefixSize = sizeof kPrefix - 1;
constexpr char kSuffix[] = ".add";
constexpr size_t kSuffixSize = sizeof kSuffix - 1;
constexpr char kMagic[] = "bundor add 1";
constexpr char kEnd[] = "end";
// Room for the paths of a batch of packets.
constexpr int32_t kMaxRecord = 1 << 20;

// Empty text and text longer than `most` are refused, which keeps the later std::stoi and
// std::stoul in range: nine digits always fit an int.
bool AllDigits(const std::string& text, size_t most) {
  return !text.empty() && text.size() <= most &&
         text.find_first_not_of("0123456789") == std::string::npos;
}

// The fields of the record, each ended by a NUL; no field holds one.
std::string Fields(const AddRecord& record) {
  // The order is magic, bundle, work, flow_file, send_mark, count, then one member and packet pair
  // per member, then the end field; two members give 7 + 4 = 11 fields. packets must hold at least
  // as many entries as members.
  std::string text = std::string(kMagic) + '\0' + record.bundle + '\0' +
                     record.work + '\0' + record.flow_file + '\0' +
                     std::to_string(record.send_mark) + '\0' +
                     std::to_string(record.members.size()) + '\0';
  for (size_t i = 0; i < record.members.size(); ++i) {
    text += record.members[i] + '\0' + record.packets[i] + '\0';
  }
  return text + kEnd + '\0';
}

std::vector<std::string> SplitFields(const std::vector<char>& bytes,
                                     int32_t size) {
  std::vector<std::string> fields;
  std::string field;
  // Bytes after the last NUL make no field and are dropped, so a trailing field cut short never
  // reaches ParseFields.
  for (int32_t i = 0; i < size; ++i) {
    if (bytes[i] == '\0') {
      fields.push_back(field);
      field.clear();
    } else {
      field += bytes[i];
    }
  }
  return fields;
}

bool ParseFields(const std::vector<std::string>& f, AddRecord* record) {
  // send_mark must be a single digit and the count at most six digits; bundle and work must not be
  // empty, while flow_file may be.
  if (f.size() < 7 || f[0] != kMagic || f.back() != kEnd || f[1].empty() ||
      f[2].empty() || !AllDigits(f[4], 1) || !AllDigits(f[5], 6)) {
    return false;
  }
  const size_t count = std::stoul(f[5]);
  // With a count of 2 the list must hold exactly 11 fields; a list cut short or padded is refused.
  if (f.size() != 7 + 2 * count) return false;
  record->bundle = f[1];
  record->work = f[2];
  record->flow_file = f[3];
  record->send_mark = static_cast<uint8_t>(std::stoi(f[4]));
  // Both lists are cleared so that a record read a second time holds only this file's members.
  record->members.clear();
  record->packets.clear();
  for (size_t i = 0; i < count; ++i) {
    record->members.push_back(f[6 + 2 * i]);
    record->packets.push_back(f[7 + 2 * i]);
  }
  return true;
}

}  // namespace

std::string AddRecordPath(const std::string& directory, int pid, int serial) {
  return AddBackslash(directory) + kPrefix + std::to_string(pid) + "-" +
         std::to_string(serial) + kSuffix;
}

bool IsAddRecordName(const std::string& name, int* pid) {
  // The `<=` demands at least one character between the prefix and the suffix.
  if (name.size() <= kPrefixSize + kSuffixSize ||
      name.compare(0, kPrefixSize, kPrefix) != 0 ||
      name.compare(name.size() - kSuffixSize, kSuffixSize, kSuffix) != 0) {
    return false;
  }
  const std::string middle =
      name.substr(kPrefixSize, name.size() - kPrefixSize - kSuffixSize);
  // The first dash splits the process from the serial, and each side must be 1 to 9 digits, so
  // ".bundor--4.add" fails on its empty process.
  const size_t dash = middle.find('-');
  if (dash == std::string::npos || !AllDigits(middle.substr(0, dash), 9) ||
      !AllDigits(middle.substr(dash + 1), 9)) {
    return false;
  }
  *pid = std::stoi(middle.substr(0, dash));
  return true;
}

int WriteAddRecord(const std::string& path, const AddRecord& record,
                   bool sync) {
  TextFileWriter writer;
  int rc = writer.Create(path);
  if (rc != 0) return rc;
  rc = writer.Write(Fields(record));
  if (rc == 0 && sync) rc = writer.Sync();
  const int closed = writer.Close();
  // Close runs even after a failed write or sync, and the earlier error is the one returned.
  return rc != 0 ? rc : closed;
}

bool ReadAddRecord(const std::string& path, AddRecord* record) {
  ByteFile file;
  if (file.Open(path, ByteFile::Mode::kReadShared) != 0) return false;
  // A longer file is read only up to this size, so its end field is missing and it is refused.
  std::vector<char> bytes(kMaxRecord);
  int32_t got = 0;
  if (file.ReadAt(0, bytes.data(), kMaxRecord, &got) != 0) return false;
  return ParseFields(SplitFields(bytes, got), record);
}

std::string RemoveAddRecord(const std::string& path) {
  return RemovedAddRecord(path, RemoveFile(path));
}

std::string RemovedAddRecord(const std::string& path, int rc) {
  // A failed removal still counts as done when the file is gone all the same.
  if (rc == 0 || !FileExists(path)) return "";
  return "Unable to remove " + path + ", rc=#" + std::to_string(rc);
}

}  // namespace bundor
