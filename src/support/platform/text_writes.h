// The buffering of text files, shared by every build: written text is kept
// until 64 KiB have gathered or the file is synced or closed, and the first
// failure is kept and reported by every later call, so that a caller that
// checks only the last result still learns of a lost write. The bytes go out
// through a write function, so that each platform supplies only its own file
// access.
#ifndef BUNDOR_SUPPORT_PLATFORM_TEXT_WRITES_H_
#define BUNDOR_SUPPORT_PLATFORM_TEXT_WRITES_H_

#include <cstddef>
#include <functional>
#include <string>

namespace bundor {

class PendingWrites {
 public:
  // Writes all the bytes; gives 0 or the platform's error code.
  using WriteFunction = std::function<int(const char* data, size_t size)>;

  explicit PendingWrites(WriteFunction write);
  PendingWrites(const PendingWrites&) = delete;
  PendingWrites& operator=(const PendingWrites&) = delete;

  // Keeps the text, writing out what has gathered once it reaches the chunk
  // size; gives the first failure so far, or 0.
  int Add(const std::string& text);
  // Writes out everything kept; gives the first failure so far, or 0.
  int Flush();
  // Records a failure of the file beyond the writes (a sync) unless an
  // earlier one is recorded; gives the first failure.
  int Fail(int error);

 private:
  WriteFunction write_;
  std::string pending_;
  int error_ = 0;
};

}  // namespace bundor

#endif  // BUNDOR_SUPPORT_PLATFORM_TEXT_WRITES_H_
