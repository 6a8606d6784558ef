// The line rules of text files, shared by every build: a line ends at CR, at
// CR LF or at LF alone; a Ctrl-Z ends the file; a line gives at most its
// first 255 characters and the rest of it is skipped. The bytes come from a
// read function, so that each platform supplies only its own file access
// and a text in memory is split by the same code as a file.
#ifndef BUNDOR_SUPPORT_PLATFORM_TEXT_LINES_H_
#define BUNDOR_SUPPORT_PLATFORM_TEXT_LINES_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bundor {

class TextLineSplitter {
 public:
  // Fills `buffer` with up to `size` bytes; gives the count, 0 at the end of
  // the data, or a negative number when the read fails (taken as the end).
  using ReadFunction = std::function<int64_t(char* buffer, size_t size)>;

  explicit TextLineSplitter(ReadFunction read);
  TextLineSplitter(const TextLineSplitter&) = delete;
  TextLineSplitter& operator=(const TextLineSplitter&) = delete;

  // Reads the bytes of a text held in memory; `text` must outlive the
  // splitter. Configuration and compress texts given as strings (tests,
  // fuzzers) thus split exactly as their files do.
  static ReadFunction FromString(const std::string& text);

  // Gives the next line without its line end; false at the end of the file.
  bool ReadLine(std::string* line);

 private:
  // The next character, or -1 at the end of the file.
  int Peek();
  bool Fill();

  ReadFunction read_;
  std::vector<char> buffer_;
  size_t position_ = 0;
  size_t length_ = 0;
  bool at_end_ = false;  // end of the data or a Ctrl-Z was met
};

}  // namespace bundor

#endif  // BUNDOR_SUPPORT_PLATFORM_TEXT_LINES_H_
