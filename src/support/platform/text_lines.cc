/*
 * Splits bytes from a read function into lines, reading up to 64 KiB at a time. ReadLine walks the
 * buffer through Peek, which refills it by Fill once position_ reaches length_ and gives -1 at the
 * data end or at a Ctrl-Z; at_end_ then holds every later call there without reading again.
 */
#include "support/platform/text_lines.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace bundor {

namespace {

constexpr size_t kReadChunk = 64 * 1024;
constexpr size_t kMaxLine = 255;
constexpr char kCtrlZ = 0x1A;

}  // namespace

TextLineSplitter::TextLineSplitter(ReadFunction read)
    : read_(std::move(read)), buffer_(kReadChunk) {}

TextLineSplitter::ReadFunction TextLineSplitter::FromString(
    const std::string& text) {
  size_t offset = 0;
  // The mutable copy of offset lets each call resume where the last one stopped, while text is
  // held by reference.
  return [&text, offset](char* buffer, size_t size) mutable -> int64_t {
    const size_t n = std::min(size, text.size() - offset);
    std::memcpy(buffer, text.data() + offset, n);
    offset += n;
    return static_cast<int64_t>(n);
  };
}

bool TextLineSplitter::ReadLine(std::string* line) {
  line->clear();
  int c = Peek();
  if (c < 0) return false;
  while (c >= 0 && c != '\r' && c != '\n') {
    if (line->size() < kMaxLine) line->push_back(static_cast<char>(c));
    ++position_;
    c = Peek();
  }
  // Peek may refill here, so a CR LF split across two reads still ends one line.
  if (c == '\r') {
    ++position_;
    if (Peek() == '\n') ++position_;
  } else if (c == '\n') {
    ++position_;
  }
  return true;
}

int TextLineSplitter::Peek() {
  if (at_end_) return -1;
  if (position_ == length_ && !Fill()) return -1;
  char c = buffer_[position_];
  if (c == kCtrlZ) {
    at_end_ = true;
    return -1;
  }
  return static_cast<unsigned char>(c);
}

bool TextLineSplitter::Fill() {
  int64_t n = read_(buffer_.data(), buffer_.size());
  if (n <= 0) {
    at_end_ = true;
    return false;
  }
  position_ = 0;
  length_ = static_cast<size_t>(n);
  return true;
}

}  // namespace bundor
