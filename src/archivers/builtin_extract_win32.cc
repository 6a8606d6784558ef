// The Windows build has no archive library and so no built-in engine: every
// bundle is extracted by its archiver's EXTRACT command.
#include <string>

#include "archivers/builtin_extract.h"

namespace bundor {

bool BuiltinEngineReads(const std::string&) { return false; }

BuiltinExtraction ExtractPacketsBuiltin(const std::string&, const std::string&,
                                        const ExtractLimits&) {
  BuiltinExtraction result;
  result.reason = "no built-in engine in this build";
  return result;
}

}  // namespace bundor
