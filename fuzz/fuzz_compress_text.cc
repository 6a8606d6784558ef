// The compress file reader on arbitrary text, for every build's tags.
#include <cstddef>
#include <cstdint>
#include <string>

#include "archivers/archiver_def.h"
#include "support/build.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const bundor::BuildConstants* build :
       {&bundor::kPosixBuild, &bundor::kDosBuild}) {
    bundor::ArchiverList archivers;
    int line = 0;
    const bundor::CompressFileResult result =
        bundor::ParseCompressText(text, *build, &archivers, &line);
    if (result == bundor::CompressFileResult::kSyntaxError && line < 1) {
      __builtin_trap();  // a syntax error names its line
    }
    for (const auto& def : archivers) {
      if (def == nullptr || def->Name.size() > 255) __builtin_trap();
    }
  }
  return 0;
}
