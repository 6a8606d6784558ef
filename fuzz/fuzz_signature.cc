// Archive recognition on arbitrary files, against the shipped compress
// file and archivers with signatures at hostile offsets (past the end,
// from the end, longer than the file).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "archivers/archiver_def.h"
#include "archivers/archiver_run.h"
#include "support/build.h"
#include "support/platform/platform.h"

namespace {

// Edge definitions whose offsets and lengths reach the int32_t extremes (2147483647 and
// -2147483648), count back from the end, or need a 32-byte signature, so matching must handle them
// against files of any size.
const char kEdgeArchivers[] =
    "ARCHIVER FAR\n  IDENT 2147483647,41\n  ADD a\nEND\n"
    "ARCHIVER BEFORE\n  IDENT -2147483648,41\n  ADD a\nEND\n"
    "ARCHIVER TAIL\n  IDENT -1,0D0A\n  ADD a\nEND\n"
    "ARCHIVER LONG\n  IDENT 3,"
    "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F\n"
    "  ADD a\nEND\n"
    "ARCHIVER LAST\n  IDENT -4,504B\n  ADD a\nEND\n";

const bundor::ArchiverList& Archivers() {
  // Built once on first use and never freed; the edge definitions are appended after the shipped
  // ones, and any result other than kOk aborts the run.
  static const bundor::ArchiverList* list = [] {
    auto* archivers = new bundor::ArchiverList;
    int line = 0;
    if (bundor::LoadCompressFile(BUNDOR_SOURCE_DIR "/etc/compress.cfg",
                                 bundor::ThisBuild(), archivers,
                                 &line) != bundor::CompressFileResult::kOk ||
        bundor::ParseCompressText(kEdgeArchivers, bundor::ThisBuild(),
                                  archivers,
                                  &line) != bundor::CompressFileResult::kOk) {
      std::abort();
    }
    return archivers;
  }();
  return *list;
}

const std::string& InputPath() {
  static const std::string* path = [] {
    // mkstemp fills the XXXXXX in place and creates the file; only its name is kept, and the
    // atexit handler removes it at exit.
    char name[] = "/tmp/bundor-fuzz-sig-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) std::abort();
    close(fd);
    static std::string kept(name);
    std::atexit([] { unlink(kept.c_str()); });
    return new std::string(name);
  }();
  return *path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // "wb" truncates the file, so each run sees only its own bytes; an empty input leaves an empty
  // file.
  FILE* file = std::fopen(InputPath().c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 0) std::fwrite(data, 1, size, file);
  std::fclose(file);
  bundor::ByteFile bundle;
  if (bundle.Open(InputPath(), bundor::ByteFile::Mode::kReadShared) != 0) {
    std::abort();
  }
  const bundor::ArchiverDef* def =
      bundor::FindArchiverBySignature(Archivers(), &bundle);
  // A match must never come from a definition without signature bytes.
  if (def != nullptr && def->Signature.empty()) __builtin_trap();
  return 0;
}
