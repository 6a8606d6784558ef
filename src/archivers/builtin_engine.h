// The built-in engine over libarchive, which both builds have; each
// platform's ExtractPacketsBuiltin prepares the process and calls it.
#ifndef BUNDOR_ARCHIVERS_BUILTIN_ENGINE_H_
#define BUNDOR_ARCHIVERS_BUILTIN_ENGINE_H_

#include <string>

#include "archivers/builtin_extract.h"

namespace bundor {

BuiltinExtraction ExtractPacketsWithLibrary(const std::string& path,
                                            const std::string& dir,
                                            const ExtractLimits& limits);

}  // namespace bundor

#endif  // BUNDOR_ARCHIVERS_BUILTIN_ENGINE_H_
