// The built-in engine on POSIX: a packet written past a file size limit
// must fail its write, not end the run.
#include <signal.h>

#include <string>

#include "archivers/builtin_engine.h"
#include "archivers/builtin_extract.h"

namespace bundor {

namespace {

// A file size limit (as a service manager may set) makes a write fail
// with EFBIG instead of ending the whole run by SIGXFSZ; the archivers run
// later keep the default.
class FileSizeSignalIgnored {
 public:
  FileSizeSignalIgnored() {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    (void)sigaction(SIGXFSZ, &ignore, &previous_);
  }
  ~FileSizeSignalIgnored() { (void)sigaction(SIGXFSZ, &previous_, nullptr); }
  FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
  FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

 private:
  struct sigaction previous_ = {};
};

}  // namespace

BuiltinExtraction ExtractPacketsBuiltin(const std::string& path,
                                        const std::string& dir,
                                        const ExtractLimits& limits) {
  const FileSizeSignalIgnored ignored;
  return ExtractPacketsWithLibrary(path, dir, limits);
}

}  // namespace bundor
