// The few per-platform file primitives beneath the file classes of the
// platform layer (TextFileReader, TextFileWriter, ByteFile), which are
// written once over them in file_classes.cc. Each platform realises them in
// file_handles_<platform>.cc.
#ifndef BUNDOR_SUPPORT_PLATFORM_FILE_HANDLES_H_
#define BUNDOR_SUPPORT_PLATFORM_FILE_HANDLES_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace bundor {

// An open file of the platform (a descriptor, a handle).
using FileHandle = intptr_t;
constexpr FileHandle kNoFile = -1;

// How a file is opened. None is inherited by a child program.
enum class FileAccess {
  // An existing file (in any letter case where the file system keeps case)
  // for reading; other programs may read and write meanwhile.
  kRead,
  // As kRead, for a regular file only, never through a link at the end of
  // the path: what a bundle or packet name names may have been put there
  // by others, and opening a FIFO must not wait for a writer.
  kReadRegular,
  // An existing file for reading and writing, failing while another process
  // has it open in any mode, and for a file that cannot be written.
  kReadWriteExclusive,
  // An existing file, found as for kRead, with every write at its end.
  kAppend,
  // The file under the name given, created empty or truncated.
  kCreate,
  // A new file under the name given: fails when anything has that name,
  // and never follows a link.
  kCreateNew,
};

// Opens the file; a directory is no file to open.
[[nodiscard]] int RawOpen(const std::string& path, FileAccess access,
                          FileHandle* file);
// Reads up to `size` bytes at the current position: the count, 0 at the end
// of the file, a negative number on failure.
int64_t RawRead(FileHandle file, char* buffer, size_t size);
// Reads up to `size` bytes at `position` in one call; *got is 0 at the end.
[[nodiscard]] int RawReadAt(FileHandle file, int64_t position, char* buffer,
                            size_t size, size_t* got);
// Writes all the bytes; a write that stops short is an error (disk full).
[[nodiscard]] int RawWrite(FileHandle file, const char* data, size_t size);
// Forces the written data to the disk.
[[nodiscard]] int RawSync(FileHandle file);
int RawClose(FileHandle file);
// The size of the open file, or -1.
int64_t RawSize(FileHandle file);

// The platform's error codes for a file class used while it is not open,
// and for an argument out of range.
int NotOpenError();
int BadArgumentError();

}  // namespace bundor

#endif  // BUNDOR_SUPPORT_PLATFORM_FILE_HANDLES_H_
