// The packet header reader on arbitrary files: a file shorter than a
// header is refused, and any other gives the destination fields of its
// first 58 bytes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pack/packet_scan.h"
#include "support/address.h"

namespace {

// One temporary file for the whole run, rewritten for every input.
const std::string& InputPath() {
  static const std::string* path = [] {
    char name[] = "/tmp/bundor-fuzz-pkt-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) std::abort();
    close(fd);
    static std::string kept(name);
    std::atexit([] { unlink(kept.c_str()); });
    return new std::string(name);
  }();
  return *path;
}

int16_t Word(const uint8_t* data, size_t at) {
  return static_cast<int16_t>(data[at] | (data[at + 1] << 8));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* file = std::fopen(InputPath().c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 0) std::fwrite(data, 1, size, file);
  std::fclose(file);
  bundor::FtnAddress address{1, 2, 3, 4};
  std::string why;
  const bool ok = bundor::ReadPacketDestination(InputPath(), &address, &why);
  if (ok != (size >= bundor::kPacketHeaderSize)) __builtin_trap();
  // A refusal always says why, for the log line.
  if (!ok && why.empty()) __builtin_trap();
  // A zero zone of the Type 2+ fields is taken from the older field.
  const int16_t zone = ok && Word(data, 48) == 0 ? Word(data, 36)
                       : ok                      ? Word(data, 48)
                                                 : 0;
  if (ok &&
      (address.Node != Word(data, 2) || address.Net != Word(data, 22) ||
       address.Zone != zone || address.Point != Word(data, 52))) {
    __builtin_trap();
  }
  return 0;
}
