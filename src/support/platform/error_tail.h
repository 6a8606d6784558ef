// The end of what a child program wrote to its standard error, kept while
// the text goes on to ours, so that the log can tell why an archiver failed.
#ifndef BUNDOR_SUPPORT_PLATFORM_ERROR_TAIL_H_
#define BUNDOR_SUPPORT_PLATFORM_ERROR_TAIL_H_

#include <cstddef>
#include <string>
#include <vector>

namespace bundor {

class ErrorTail {
 public:
  // The most a tail keeps: the last lines, each cut at a readable length,
  // from the last bytes written. A program that writes megabytes costs
  // nothing more.
  static constexpr std::size_t kMaxLines = 5;
  static constexpr std::size_t kMaxLineLength = 200;
  static constexpr std::size_t kKeptBytes = 4096;

  // Takes the next bytes the program wrote.
  void Add(const char* bytes, std::size_t count);

  // The last non-empty lines, oldest first, without their line ends.
  std::vector<std::string> Lines() const;

 private:
  std::string text_;
};

}  // namespace bundor

#endif  // BUNDOR_SUPPORT_PLATFORM_ERROR_TAIL_H_
