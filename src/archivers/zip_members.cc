// The member list of a zip archive from its central directory, found by the
// end-of-central-directory record that a zip writer puts last.
#include <algorithm>
#include <cstdint>
#include <string>

#include "archivers/header_bytes.h"
#include "archivers/member_list.h"

namespace bundor {

namespace {

constexpr int kEndRecord = 22;
constexpr int kMaxComment = 65535;
constexpr int kEntryHeader = 46;
constexpr int kZip64Locator = 20;
constexpr int kZip64Record = 56;
// A central directory beyond this is not read (a mail bundle holds far
// fewer members).
constexpr int64_t kMaxDirectory = 64 * 1024 * 1024;
constexpr uint32_t kNoValue32 = 0xFFFFFFFFu;
constexpr uint32_t kNoValue16 = 0xFFFFu;
// The host of "version made by" that keeps a Unix mode in the high half of
// the external attributes.
constexpr int kMadeByUnix = 3;
constexpr uint64_t kFileTypeMask = 0170000;
constexpr uint64_t kRegularFile = 0100000;

const char kEndSignature[] = "PK\x05\x06";
const char kEntrySignature[] = "PK\x01\x02";
const char kZip64LocatorSignature[] = "PK\x06\x07";
const char kZip64RecordSignature[] = "PK\x06\x06";

// Where the central directory is, and how many entries it holds.
struct Directory {
  int64_t start = 0;
  int64_t size = 0;
  uint64_t entries = 0;
  int64_t end = 0;  // the record that follows it
};

MemberList Damaged(const std::string& why) {
  return NotComplete(MemberListKind::kIncomplete, why);
}

// The position of the end record: the last one whose comment reaches
// exactly to the end of the file; -1 when there is none.
int64_t FindEndRecord(ByteSource* source) {
  const int64_t size = source->Size();
  const int64_t from = std::max<int64_t>(0, size - kEndRecord - kMaxComment);
  std::string tail;
  if (!ReadExactly(source, from, static_cast<int32_t>(size - from), &tail)) {
    return -1;
  }
  for (int64_t at = static_cast<int64_t>(tail.size()) - kEndRecord; at >= 0;
       --at) {
    if (tail.compare(at, 4, kEndSignature) != 0) continue;
    const int64_t comment = static_cast<int64_t>(LittleEndian(tail, at + 20, 2));
    if (at + kEndRecord + comment == static_cast<int64_t>(tail.size())) {
      return from + at;
    }
  }
  return -1;
}

// Fills the place of the central directory from the zip64 records before
// the end record at `end_at`.
bool ReadZip64Directory(ByteSource* source, int64_t end_at, Directory* dir) {
  std::string locator;
  if (!ReadExactly(source, end_at - kZip64Locator, kZip64Locator, &locator) ||
      locator.compare(0, 4, kZip64LocatorSignature) != 0) {
    return false;
  }
  const int64_t record_at = static_cast<int64_t>(LittleEndian(locator, 8, 8));
  std::string record;
  if (record_at < 0 || record_at > end_at ||
      !ReadExactly(source, record_at, kZip64Record, &record) ||
      record.compare(0, 4, kZip64RecordSignature) != 0) {
    return false;
  }
  dir->entries = LittleEndian(record, 32, 8);
  dir->size = static_cast<int64_t>(LittleEndian(record, 40, 8));
  dir->start = static_cast<int64_t>(LittleEndian(record, 48, 8));
  dir->end = record_at;
  return true;
}

bool ReadDirectoryPlace(ByteSource* source, int64_t end_at, Directory* dir) {
  std::string record;
  if (!ReadExactly(source, end_at, kEndRecord, &record)) return false;
  dir->entries = LittleEndian(record, 10, 2);
  dir->size = static_cast<int64_t>(LittleEndian(record, 12, 4));
  dir->start = static_cast<int64_t>(LittleEndian(record, 16, 4));
  dir->end = end_at;
  if (dir->entries == kNoValue16 || dir->size == kNoValue32 ||
      dir->start == kNoValue32) {
    if (!ReadZip64Directory(source, end_at, dir)) return false;
  }
  // Bytes before the archive (a self-extracting stub) move it as a whole.
  // Checked one by one, so that damaged fields cannot overflow the sum.
  if (dir->size < 0 || dir->start < 0 || dir->start > dir->end ||
      dir->size > dir->end - dir->start) {
    return false;
  }
  dir->start += dir->end - dir->start - dir->size;
  return true;
}

// A zip64 size that no file can have: the entry is damaged.
constexpr int64_t kImpossibleSize = -2;

// The uncompressed size of an entry that keeps it in the zip64 field; -1
// when the field is missing.
int64_t Zip64Size(const std::string& extra) {
  size_t at = 0;
  while (at + 4 <= extra.size()) {
    const uint64_t id = LittleEndian(extra, at, 2);
    const size_t length = LittleEndian(extra, at + 2, 2);
    if (id == 1 && length >= 8 && at + 4 + 8 <= extra.size()) {
      const uint64_t size = LittleEndian(extra, at + 4, 8);
      return size > static_cast<uint64_t>(INT64_MAX)
                 ? kImpossibleSize
                 : static_cast<int64_t>(size);
    }
    at += 4 + length;
  }
  return -1;
}

// An entry for a file: not a directory (a name ending in "/"), and, when a
// Unix system made it, of the regular file type (a link is no member).
bool IsFileEntry(const std::string& dir, size_t at, const std::string& name) {
  if (!name.empty() && name.back() == '/') return false;
  if (static_cast<unsigned char>(dir[at + 5]) != kMadeByUnix) return true;
  const uint64_t mode = LittleEndian(dir, at + 38, 4) >> 16;
  return (mode & kFileTypeMask) == 0 || (mode & kFileTypeMask) == kRegularFile;
}

// Reads the entry at *at of the directory text; false when it is damaged.
bool ReadEntry(const std::string& dir, size_t* at, MemberList* list) {
  if (*at + kEntryHeader > dir.size() ||
      dir.compare(*at, 4, kEntrySignature) != 0) {
    return false;
  }
  const size_t name_length = LittleEndian(dir, *at + 28, 2);
  const size_t extra_length = LittleEndian(dir, *at + 30, 2);
  const size_t comment_length = LittleEndian(dir, *at + 32, 2);
  const size_t name_at = *at + kEntryHeader;
  if (name_at + name_length + extra_length + comment_length > dir.size()) {
    return false;
  }
  // Up to a NUL, as the extracting programs and libarchive read it.
  std::string name = dir.substr(name_at, name_length);
  name.resize(std::min(name.size(), name.find('\0')));
  int64_t size = static_cast<int64_t>(LittleEndian(dir, *at + 24, 4));
  if (size == kNoValue32) {
    size = Zip64Size(dir.substr(name_at + name_length, extra_length));
    if (size == kImpossibleSize) return false;
  }
  if (IsFileEntry(dir, *at, name)) list->members.push_back({name, size});
  *at = name_at + name_length + extra_length + comment_length;
  return true;
}

}  // namespace

MemberList ReadZipMembers(ByteSource* source) {
  const int64_t end_at = FindEndRecord(source);
  if (end_at < 0) return Damaged("zip archive without its central directory");
  Directory place;
  if (!ReadDirectoryPlace(source, end_at, &place) ||
      place.size > kMaxDirectory) {
    return Damaged("damaged zip central directory");
  }
  std::string dir;
  if (!ReadExactly(source, place.start, static_cast<int32_t>(place.size),
                   &dir)) {
    return Damaged("damaged zip central directory");
  }
  MemberList list;
  size_t at = 0;
  uint64_t entries = 0;
  while (at < dir.size()) {
    if (!ReadEntry(dir, &at, &list)) {
      return Damaged("damaged zip central directory");
    }
    ++entries;
  }
  if (entries != place.entries) return Damaged("damaged zip central directory");
  list.kind = MemberListKind::kComplete;
  return list;
}

}  // namespace bundor
