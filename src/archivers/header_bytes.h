// Little-endian numbers in archive headers, and the shared words of the
// member-list readers.
#ifndef BUNDOR_ARCHIVERS_HEADER_BYTES_H_
#define BUNDOR_ARCHIVERS_HEADER_BYTES_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "archivers/member_list.h"

namespace bundor {

// The number of `width` bytes at `at`, least significant first; the caller
// has checked that they are there.
inline uint64_t LittleEndian(const std::string& bytes, size_t at, int width) {
  uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

// Exactly `count` bytes at `position`, or false (cut or unreadable).
inline bool ReadExactly(ByteSource* source, int64_t position, int32_t count,
                        std::string* out) {
  return position >= 0 && source->Read(position, count, out) &&
         out->size() == static_cast<size_t>(count);
}

inline MemberList NotComplete(MemberListKind kind, const std::string& reason,
                              MemberList list = {}) {
  list.kind = kind;
  list.reason = reason;
  return list;
}

// The text up to its first NUL byte.
inline std::string UpToNul(const std::string& text) {
  return text.substr(0, text.find('\0'));
}

}  // namespace bundor

#endif  // BUNDOR_ARCHIVERS_HEADER_BYTES_H_
