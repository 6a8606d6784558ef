// The main configuration reader on arbitrary text. The compress file is
// preset (with two archivers parsed from a fixed text), so a COMPRESSFILE
// line of the input is ignored and no file is read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "archivers/archiver_def.h"
#include "config/config.h"
#include "config/config_reader.h"
#include "support/build.h"

namespace {

const char kArchivers[] =
    "ARCHIVER ZIP\n  IDENT 0,504B0304\n  ADD zip %a %f\n"
    "  EXTRACT unzip %a %f\nEND\n"
    "ARCHIVER ARJ\n  IDENT 0,60EA\n  ADD arj a %a %f\nEND\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bundor::Config config;
  config.CompressFile = "/nonexistent/compress.cfg";
  int line = 0;
  bundor::ParseCompressText(kArchivers, bundor::ThisBuild(), &config.Archivers,
                            &line);
  const std::string text(reinterpret_cast<const char*>(data), size);
  const bundor::ConfigStatus status = bundor::ReadConfigText(&config, text);
  // Every refusal is explained on the console.
  if (!status.ok() && status.console.empty()) __builtin_trap();
  return 0;
}
