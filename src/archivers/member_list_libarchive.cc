// Member lists by libarchive, for every format it reads.
#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <string>

#include "archivers/member_list.h"

namespace bundor {

namespace {

// This is the block size passed to archive_read_open_filename for each read from the file.
constexpr size_t kBlockSize = 64 * 1024;

struct ArchiveFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveFree>;

std::string ErrorOf(archive* a, const std::string& otherwise) {
  const char* text = archive_error_string(a);
  // An empty error text also falls back to `otherwise`, so the reason is never empty.
  return text != nullptr && *text != '\0' ? text : otherwise;
}

std::string NameOf(archive_entry* entry) {
  // When the plain pathname is null the UTF-8 form is tried, and a name that neither gives becomes
  // "".
  if (const char* name = archive_entry_pathname(entry)) return name;
  if (const char* name = archive_entry_pathname_utf8(entry)) return name;
  return "";
}

MemberList Failed(archive* a, MemberList list) {
  // A format was recognised and then the archive ended early or broke.
  list.kind = archive_format(a) != 0 ? MemberListKind::kIncomplete
                                     : MemberListKind::kUnreadable;
  list.reason = ErrorOf(a, "archive cut short");
  return list;
}

}  // namespace

// Only the format readers are enabled: no decompression filter, some of
// which would start outside programs on received bytes.
MemberList ReadMembersWithLibrary(const std::string& path) {
  ArchiveReader reader(archive_read_new());
  archive* a = reader.get();
  MemberList list;
  // The list's default kind is kUnreadable, so only the reason is set here.
  if (a == nullptr) {
    list.reason = "out of memory";
    return list;
  }
  archive_read_support_format_all(a);
  if (archive_read_open_filename(a, path.c_str(), kBlockSize) != ARCHIVE_OK) {
    return Failed(a, list);
  }
  archive_entry* entry = nullptr;
  int rc = ARCHIVE_OK;
  while ((rc = archive_read_next_header(a, &entry)) == ARCHIVE_OK ||
         rc == ARCHIVE_WARN) {
    // Only regular files count, so directories and stored links are left out.
    if (archive_entry_filetype(entry) == AE_IFREG) {
      list.members.push_back({NameOf(entry), archive_entry_size_is_set(entry)
                                                 ? archive_entry_size(entry)
                                                 : -1});
    }
    // Skipping each member's data makes the library read through it, so a cut inside a member
    // fails here and keeps the members read so far.
    if (archive_read_data_skip(a) != ARCHIVE_OK) return Failed(a, list);
  }
  // Any stop other than a clean end of archive is a failure.
  if (rc != ARCHIVE_EOF) return Failed(a, list);
  // libarchive ends quietly at the file's end for LHA, so the end marker is checked separately.
  if (archive_format(a) == ARCHIVE_FORMAT_LHA &&
      !LhaFileReachesItsEnd(path)) {
    list.reason = "LHA archive cut short, no end marker";
    list.kind = MemberListKind::kIncomplete;
    return list;
  }
  list.kind = MemberListKind::kComplete;
  return list;
}

}  // namespace bundor
