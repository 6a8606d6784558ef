// What a bundle holds, read from the bundle itself: the names and sizes of
// its members, and whether its list reads to the format's proper end.
#ifndef BUNDOR_ARCHIVERS_MEMBER_LIST_H_
#define BUNDOR_ARCHIVERS_MEMBER_LIST_H_

#include <cstdint>
#include <string>
#include <vector>

namespace bundor {

struct ArchiveMember {
  std::string name;   // as stored in the archive: may hold directories, any case, any bytes
  int64_t size = -1;  // uncompressed size; -1 when the format does not say
};

enum class MemberListKind {
  kComplete,    // read to its proper end (zip central directory, ARJ/ARC end markers, ...)
  kIncomplete,  // does not read to its proper end: cut, damaged, or still being written
  kUnreadable,  // cannot be opened, or no reader knows the format
};

struct MemberList {
  MemberListKind kind = MemberListKind::kUnreadable;
  std::vector<ArchiveMember> members;
  std::string reason;  // words for a log line when not complete
};

// Reads the list of members of the archive at `path` (libarchive for the formats it
// reads; Bundor's own readers for ARJ and ARC headers).
MemberList ReadMemberList(const std::string& path);

// Bytes of an archive at given positions: an open file, or a text in
// memory for tests and fuzzing.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual int64_t Size() = 0;
  // Up to `count` bytes at `position` into *out; false on a read error.
  virtual bool Read(int64_t position, int32_t count, std::string* out) = 0;
};

class TextSource : public ByteSource {
 public:
  explicit TextSource(const std::string& text) : text_(text) {}
  int64_t Size() override { return static_cast<int64_t>(text_.size()); }
  bool Read(int64_t position, int32_t count, std::string* out) override;

 private:
  const std::string& text_;
};

// Bundor's own readers. Each gives the regular-file members in archive
// order; directories and labels are left out.
MemberList ReadArjMembers(ByteSource* source);
MemberList ReadArcMembers(ByteSource* source);
MemberList ReadZipMembers(ByteSource* source);

// True when the LHA archive's headers lead to its end marker (a header
// size of 0), or use a header level this check does not know.
bool LhaReachesItsEnd(ByteSource* source);
// The same for the file at `path`; false when it cannot be read.
bool LhaFileReachesItsEnd(const std::string& path);

// The list by libarchive, for every format it reads.
MemberList ReadMembersWithLibrary(const std::string& path);

// True when a member name ends in ".pkt" in any letter case, at any depth.
bool IsPacketMemberName(const std::string& name);

}  // namespace bundor

#endif  // BUNDOR_ARCHIVERS_MEMBER_LIST_H_
