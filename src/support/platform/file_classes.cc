// The file classes of the platform layer, written once for every build over
// the per-platform primitives of file_handles.h: the line rules and the
// buffering are shared, so that the builds cannot drift apart.
#include <cstdint>
#include <string>

#include "support/platform/file_handles.h"
#include "support/platform/platform.h"
#include "support/platform/text_lines.h"
#include "support/platform/text_writes.h"

namespace bundor {

// ---------------------------------------------------------------------------
// Text files.

struct TextFileReader::State {
  // The splitter pulls raw bytes on demand through this lambda, which captures the handle by
  // value, not the member.
  explicit State(FileHandle handle)
      : file(handle), lines([handle](char* buffer, size_t size) {
          return RawRead(handle, buffer, size);
        }) {}

  FileHandle file;
  TextLineSplitter lines;
};

TextFileReader::TextFileReader() = default;
TextFileReader::~TextFileReader() { Close(); }

int TextFileReader::Open(const std::string& path) {
  // Any earlier file is closed first; on failure state_ stays empty, so ReadLine returns false.
  Close();
  FileHandle file = kNoFile;
  int rc = RawOpen(path, FileAccess::kRead, &file);
  if (rc != 0) return rc;
  state_.reset(new State(file));
  return 0;
}

bool TextFileReader::ReadLine(std::string* line) {
  // The line is emptied before the state check, so a closed or failed reader always hands back an
  // empty string.
  line->clear();
  if (!state_) return false;
  return state_->lines.ReadLine(line);
}

void TextFileReader::Close() {
  // Nothing was written, so closing cannot lose anything.
  if (state_) (void)RawClose(state_->file);
  state_.reset();
}

struct TextFileWriter::State {
  explicit State(FileHandle handle)
      : file(handle), writes([handle](const char* data, size_t size) {
          return RawWrite(handle, data, size);
        }) {}

  FileHandle file;
  PendingWrites writes;
};

TextFileWriter::TextFileWriter() = default;
TextFileWriter::~TextFileWriter() { Close(); }

int TextFileWriter::OpenAppend(const std::string& path) {
  return OpenAs(path, true);
}

int TextFileWriter::Create(const std::string& path) {
  return OpenAs(path, false);
}

int TextFileWriter::OpenAs(const std::string& path, bool append) {
  Close();
  FileHandle file = kNoFile;
  int rc =
      RawOpen(path, append ? FileAccess::kAppend : FileAccess::kCreate, &file);
  if (rc != 0) return rc;
  state_.reset(new State(file));
  return 0;
}

int TextFileWriter::Write(const std::string& text) {
  if (!state_) return NotOpenError();
  // Text goes into PendingWrites and may reach the file only at Flush, which Sync and Close call.
  return state_->writes.Add(text);
}

int TextFileWriter::WriteLineEnd() { return Write(kLineEnd); }

int TextFileWriter::Sync() {
  if (!state_) return NotOpenError();
  // The flush comes first so that the sync covers everything written so far.
  int rc = state_->writes.Flush();
  if (rc != 0) return rc;
  rc = RawSync(state_->file);
  // A failed sync is handed to writes.Fail, and its result is returned.
  return rc != 0 ? state_->writes.Fail(rc) : 0;
}

int TextFileWriter::Close() {
  if (!state_) return 0;
  // The handle is closed even when the flush fails, and the flush error wins over a close error.
  int rc = state_->writes.Flush();
  int closed = RawClose(state_->file);
  if (rc == 0) rc = closed;
  // The state is dropped whatever happened, so a failed Close still leaves the writer closed, and
  // a second Close returns 0.
  state_.reset();
  return rc;
}

// ---------------------------------------------------------------------------
// Byte files.

struct ByteFile::State {
  FileHandle file = kNoFile;
};

ByteFile::ByteFile() = default;
ByteFile::~ByteFile() { Close(); }

int ByteFile::Open(const std::string& path, Mode mode) {
  Close();
  FileHandle file = kNoFile;
  // kReadShared maps to a plain read; every other mode asks for exclusive read-write access.
  int rc = RawOpen(path,
                   mode == Mode::kReadShared ? FileAccess::kReadRegular
                                             : FileAccess::kReadWriteExclusive,
                   &file);
  if (rc != 0) return rc;
  state_.reset(new State);
  state_->file = file;
  return 0;
}

int ByteFile::ReadAt(int64_t position, void* buffer, int32_t count,
                     int32_t* got) {
  *got = 0;
  if (!state_) return NotOpenError();
  if (position < 0 || count < 0) return BadArgumentError();
  char* out = static_cast<char*>(buffer);
  // RawReadAt may return fewer bytes than asked, so the loop repeats until count is reached or n
  // is 0 at the end of the file. For example, in a 10-byte file, position 8 and count 16 give got
  // 2 and return 0.
  while (*got < count) {
    size_t n = 0;
    int rc = RawReadAt(state_->file, position + *got, out + *got,
                       static_cast<size_t>(count - *got), &n);
    if (rc != 0) return rc;
    if (n == 0) break;
    *got += static_cast<int32_t>(n);
  }
  return 0;
}

// Returns -1 when no file is open.
int64_t ByteFile::Size() { return state_ ? RawSize(state_->file) : -1; }

bool ByteFile::IsOpen() const { return state_ != nullptr; }

void ByteFile::Close() {
  // A byte file is only read (the exclusive mode tests for a lock), so
  // closing cannot lose anything.
  if (state_) (void)RawClose(state_->file);
  state_.reset();
}

}  // namespace bundor
