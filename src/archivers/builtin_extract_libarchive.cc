// The built-in engine: libarchive reads the bundle, and each packet is
// streamed into a file Bundor names.
#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <memory>
#include <string>

#include "archivers/builtin_engine.h"
#include "archivers/builtin_extract.h"
#include "archivers/member_list.h"
#include "support/paths.h"
#include "support/platform/file_handles.h"
#include "support/platform/platform.h"

namespace bundor {

namespace {

constexpr size_t kBlockSize = 64 * 1024;
// The free space is looked at again after this many bytes.
constexpr int64_t kReserveCheckStep = 4 * 1024 * 1024;

using Kind = BuiltinExtraction::Kind;

struct ArchiveFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveFree>;

// A reader of the archive at `path`; null when libarchive has no memory.
// Whether the file could be opened is told by Opened.
ArchiveReader NewReader(const std::string& path, bool* opened) {
  ArchiveReader reader(archive_read_new());
  *opened = false;
  if (!reader) return reader;
  // Formats only: no decompression filter, some of which would start
  // outside programs on received bytes.
  archive_read_support_format_all(reader.get());
  *opened = archive_read_open_filename(reader.get(), path.c_str(),
                                       kBlockSize) == ARCHIVE_OK;
  return reader;
}

std::string ErrorOf(archive* a) {
  const char* text = archive_error_string(a);
  return text != nullptr && *text != '\0' ? text : "archive cut short";
}

// A read that failed for a reason of this machine (the disk, memory, the
// rights), not of the bytes of the bundle: libarchive tells damage by its
// own codes, and a system call's failure by its errno.
bool IsLocalReadError(archive* a) {
  // libarchive's codes for damage (EFTYPE where the system has it).
#ifdef EFTYPE
  constexpr int kFileFormat = EFTYPE;
#else
  constexpr int kFileFormat = EILSEQ;
#endif
  const int code = archive_errno(a);
  return code > 0 && code != kFileFormat && code != EINVAL;
}

// The kind of a failed read: damage of the bundle or a local fault.
Kind ReadFailure(archive* a) {
  return IsLocalReadError(a) ? Kind::kLocalFault : Kind::kDamaged;
}

// A new file in `dir` for the packet, never one that exists: 0 and the
// open file, or the error of the last try.
int CreatePacketFile(const std::string& dir, const std::string& member,
                     int index, std::string* path, FileHandle* file) {
  const std::string own = PacketFileName(member, index);
  const std::string numbered = PacketFileName("", index);
  for (int attempt = 0;; ++attempt) {
    std::string name = attempt == 0 ? own : numbered;
    if (attempt > 1)
      name.insert(name.size() - 4, "-" + std::to_string(attempt));
    *path = AddBackslash(dir) + name;
    const int rc = RawOpen(*path, FileAccess::kCreateNew, file);
    if (rc == 0 || !IsNameTaken(rc) || attempt > 1000) return rc;
  }
}

// The extraction of one bundle: the reader, the limits and the bytes
// written so far.
class Extraction {
 public:
  Extraction(archive* a, const std::string& dir, const ExtractLimits& limits)
      : a_(a), dir_(dir), limits_(limits) {}

  BuiltinExtraction Run();

 private:
  bool CopyMember(archive_entry* entry);
  bool CopyData(FileHandle file, ExtractedPacket* packet);
  bool Fail(Kind kind, const std::string& reason);

  archive* a_;
  const std::string dir_;
  const ExtractLimits limits_;
  BuiltinExtraction result_;
  int64_t written_ = 0;
  int64_t next_reserve_check_ = 0;
};

bool Extraction::Fail(Kind kind, const std::string& reason) {
  result_.kind = kind;
  result_.reason = reason;
  return false;
}

bool Extraction::CopyData(FileHandle file, ExtractedPacket* packet) {
  char buffer[kBlockSize];
  for (;;) {
    const la_ssize_t got = archive_read_data(a_, buffer, sizeof buffer);
    if (got == 0) return true;
    if (got < 0) return Fail(ReadFailure(a_), ErrorOf(a_));
    packet->size += got;
    written_ += got;
    if (packet->size > limits_.packet) {
      return Fail(Kind::kTooBig, "packet " + packet->member + " over " +
                                     std::to_string(limits_.packet) + " bytes");
    }
    if (written_ > limits_.bundle) {
      return Fail(Kind::kTooBig,
                  "packets over " + std::to_string(limits_.bundle) + " bytes");
    }
    if (written_ >= next_reserve_check_) {
      const int64_t free = FreeDiskSpace(dir_);
      if (free >= 0 && free < limits_.reserve) {
        return Fail(Kind::kLocalFault,
                    "only " + std::to_string(free) + " bytes free in " + dir_);
      }
      next_reserve_check_ = written_ + kReserveCheckStep;
    }
    const int rc = RawWrite(file, buffer, static_cast<size_t>(got));
    if (rc != 0) {
      return Fail(Kind::kLocalFault,
                  "unable to write in " + dir_ + ": " + ErrorText(rc));
    }
  }
}

bool Extraction::CopyMember(archive_entry* entry) {
  ExtractedPacket packet;
  const char* name = archive_entry_pathname(entry);
  packet.member = name != nullptr ? name : "";
  FileHandle file = kNoFile;
  const int rc = CreatePacketFile(dir_, packet.member,
                                  static_cast<int>(result_.packets.size()) + 1,
                                  &packet.file, &file);
  if (rc != 0) {
    return Fail(Kind::kLocalFault,
                "unable to create a file in " + dir_ + ": " + ErrorText(rc));
  }
  const bool copied = CopyData(file, &packet);
  const bool closed = RawClose(file) == 0;
  if (copied && !closed) {
    return Fail(Kind::kLocalFault, "unable to write in " + dir_);
  }
  result_.packets.push_back(packet);
  return copied;
}

BuiltinExtraction Extraction::Run() {
  archive_entry* entry = nullptr;
  int rc = ARCHIVE_OK;
  while ((rc = archive_read_next_header(a_, &entry)) == ARCHIVE_OK ||
         rc == ARCHIVE_WARN) {
    const char* name = archive_entry_pathname(entry);
    const bool packet = archive_entry_filetype(entry) == AE_IFREG &&
                        name != nullptr && IsPacketMemberName(name);
    if (packet && !CopyMember(entry)) return result_;
    if (!packet && archive_read_data_skip(a_) != ARCHIVE_OK) {
      Fail(ReadFailure(a_), ErrorOf(a_));
      return result_;
    }
  }
  if (rc != ARCHIVE_EOF) {
    Fail(ReadFailure(a_), ErrorOf(a_));
    return result_;
  }
  result_.kind = Kind::kDone;
  return result_;
}

}  // namespace

bool BuiltinEngineReads(const std::string& path) {
  bool opened = false;
  const ArchiveReader reader = NewReader(path, &opened);
  if (!opened) return false;
  archive_entry* entry = nullptr;
  // The format is known once the first header has been looked for.
  (void)archive_read_next_header(reader.get(), &entry);
  return archive_format(reader.get()) != 0;
}

BuiltinExtraction ExtractPacketsWithLibrary(const std::string& path,
                                            const std::string& dir,
                                            const ExtractLimits& limits) {
  bool opened = false;
  const ArchiveReader reader = NewReader(path, &opened);
  if (!opened) {
    BuiltinExtraction result;
    // libarchive tells the format when it opens: one it has no reader for
    // is no fault.
    if (reader && !IsLocalReadError(reader.get())) {
      result.reason = "no built-in engine reads the format";
      return result;
    }
    // The member list was read already: a bundle that cannot be opened
    // now meets a fault of this machine.
    result.kind = Kind::kLocalFault;
    result.reason = "unable to read the archive" +
                    (reader ? ": " + ErrorOf(reader.get()) : std::string());
    return result;
  }
  return Extraction(reader.get(), dir, limits).Run();
}

}  // namespace bundor
