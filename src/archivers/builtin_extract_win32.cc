// The built-in engine on Windows: a write past a limit fails by itself.
#include <string>

#include "archivers/builtin_engine.h"
#include "archivers/builtin_extract.h"

namespace bundor {

BuiltinExtraction ExtractPacketsBuiltin(const std::string& path,
                                        const std::string& dir,
                                        const ExtractLimits& limits) {
  return ExtractPacketsWithLibrary(path, dir, limits);
}

}  // namespace bundor
