/*
 * Reads an archive's member list by choosing a reader from its first two bytes. ReadMemberList
 * opens the file shared and treats an empty file as incomplete. It sends ARJ, ARC and zip heads to
 * Bundor's own readers through FileSource, which adapts an open ByteFile to ByteSource. Any other
 * head closes the file and hands the path to libarchive. TextSource serves the same readers from
 * memory, and LhaFileReachesItsEnd lets the libarchive path check an LHA end marker on a fresh
 * open.
 */
#include "archivers/member_list.h"

#include <cstdint>
#include <string>

#include "archivers/header_bytes.h"
#include "support/platform/platform.h"

namespace bundor {

namespace {

// The bytes of an open file.
class FileSource : public ByteSource {
 public:
  explicit FileSource(ByteFile* file) : file_(file) {}
  int64_t Size() override { return file_->Size(); }
  // The buffer is filled with count zero bytes for ReadAt and then cut to what was got. A read
  // past the end gives fewer bytes, not false, and ReadExactly callers check the size.
  bool Read(int64_t position, int32_t count, std::string* out) override {
    out->assign(static_cast<size_t>(count), '\0');
    int32_t got = 0;
    if (file_->ReadAt(position, out->data(), count, &got) != 0) return false;
    out->resize(static_cast<size_t>(got));
    return true;
  }

 private:
  ByteFile* file_;
};

constexpr char kArjFirst = '\x60';
constexpr char kArjSecond = '\xEA';
constexpr char kArcMark = '\x1A';

// The reader of Bundor's own for an archive that begins with `head`, or
// none.
MemberList (*OwnReaderFor(const std::string& head))(ByteSource*) {
  // ARJ is recognised by its two-byte header mark, while ARC needs only its first byte.
  if (head.size() >= 2 && head[0] == kArjFirst && head[1] == kArjSecond) {
    return ReadArjMembers;
  }
  if (!head.empty() && head[0] == kArcMark) return ReadArcMembers;
  // The central directory, whose end record tells a whole archive.
  if (head == "PK") return ReadZipMembers;
  return nullptr;
}

}  // namespace

bool TextSource::Read(int64_t position, int32_t count, std::string* out) {
  if (position < 0 || count < 0) return false;
  // At or past the end the result is empty and true, like a file read there. A negative position
  // or count gives false.
  if (position >= Size()) {
    out->clear();
    return true;
  }
  *out = text_.substr(static_cast<size_t>(position), static_cast<size_t>(count));
  return true;
}

bool LhaFileReachesItsEnd(const std::string& path) {
  ByteFile file;
  if (file.Open(path, ByteFile::Mode::kReadShared) != 0) return false;
  FileSource source(&file);
  return LhaReachesItsEnd(&source);
}

MemberList ReadMemberList(const std::string& path) {
  ByteFile file;
  if (const int rc = file.Open(path, ByteFile::Mode::kReadShared)) {
    return NotComplete(MemberListKind::kUnreadable,
                       "unable to open, rc=#" + std::to_string(rc));
  }
  FileSource source(&file);
  // An empty file is incomplete, not unreadable, since it may still be being written.
  if (source.Size() == 0) {
    return NotComplete(MemberListKind::kIncomplete, "empty file");
  }
  std::string head;
  if (!source.Read(0, 2, &head)) {
    return NotComplete(MemberListKind::kUnreadable, "unable to read");
  }
  if (const auto reader = OwnReaderFor(head)) return reader(&source);
  // The file is closed before libarchive opens the same path by itself.
  file.Close();
  return ReadMembersWithLibrary(path);
}

// The last four bytes are folded to lower case and compared, so ".pkt" alone matches but "a.pkt/"
// does not.
bool IsPacketMemberName(const std::string& name) {
  static const char kEnd[] = ".pkt";
  if (name.size() < 4) return false;
  for (size_t i = 0; i < 4; ++i) {
    char c = name[name.size() - 4 + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kEnd[i]) return false;
  }
  return true;
}

}  // namespace bundor
