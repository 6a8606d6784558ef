/*
 * Add appends to one string and, once it holds a chunk or more, passes all of it to the write
 * function in one call. The first nonzero code, from a write or from Fail, sticks in error_ and
 * stops every later write.
 */
#include "support/platform/text_writes.h"

#include <utility>

namespace bundor {

namespace {

// The text gathered before it is written out.
constexpr size_t kWriteChunk = 64 * 1024;

}  // namespace

PendingWrites::PendingWrites(WriteFunction write) : write_(std::move(write)) {}

int PendingWrites::Add(const std::string& text) {
  if (error_ != 0) return error_;
  pending_ += text;
  if (pending_.size() >= kWriteChunk) return Flush();
  return 0;
}

int PendingWrites::Flush() {
  if (error_ == 0 && !pending_.empty()) {
    error_ = write_(pending_.data(), pending_.size());
  }
  pending_.clear();
  return error_;
}

int PendingWrites::Fail(int error) {
  if (error_ == 0) error_ = error;
  return error_;
}

}  // namespace bundor
