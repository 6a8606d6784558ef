// Archiver definitions read from the compress file, and the compress file
// reader.
#ifndef BUNDOR_ARCHIVERS_ARCHIVER_DEF_H_
#define BUNDOR_ARCHIVERS_ARCHIVER_DEF_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bundor {

struct BuildConstants;

// One archiver: its name, command templates and signature.
struct ArchiverDef {
  std::string Name;                           // case kept; may be empty
  std::optional<std::string> AddCommand;      // none when not given or empty
  std::optional<std::string> ExtractCommand;  // none when not given or empty
  int32_t SignatureOffset = 0;  // >= 0 from the start, < 0 from the end
  std::string Signature;        // the signature bytes
  // ADDMANY: the ADD command takes several files for %f in one run.
  bool AddMany = false;
  // BUILTIN: Bundor's own engines do the work of the commands where the
  // build has them: packets are added to zip bundles by the built-in zip
  // engine (zip_adds.h), and the formats this build reads are extracted by
  // the built-in extraction (builtin_extract.h).
  bool Builtin = false;
};

// The archivers in compress-file order; the list owns them.
using ArchiverList = std::vector<std::unique_ptr<ArchiverDef>>;

enum class CompressFileResult {
  kOk,
  kOpenFailed,
  kSyntaxError,
  // An ADD or EXTRACT command in which a file name cannot be quoted safely.
  kUnsafeCommand,
};

// True when the definition has a name, an ADD or EXTRACT command, and a
// signature of at least one byte.
bool IsComplete(const ArchiverDef& def);

// Reads a compress file and appends its definitions to `archivers`, using
// the lines tagged for `build`. *line_number is the number of lines read
// (kOk) or the 1-based number of the offending line (kSyntaxError,
// kUnsafeCommand); the definitions read before it stay in the list.
// *problem (when given) says what is wrong in that line: for
// kUnsafeCommand it names the archiver and the reason.
CompressFileResult LoadCompressFile(const std::string& path,
                                    const BuildConstants& build,
                                    ArchiverList* archivers, int* line_number,
                                    std::string* problem = nullptr);

// The same for the text of a compress file (for tests and fuzzing).
CompressFileResult ParseCompressText(const std::string& text,
                                     const BuildConstants& build,
                                     ArchiverList* archivers, int* line_number,
                                     std::string* problem = nullptr);

// The first definition whose Name equals `name` exactly, or nullptr.
const ArchiverDef* FindArchiverByName(const ArchiverList& archivers,
                                      const std::string& name);

}  // namespace bundor

#endif  // BUNDOR_ARCHIVERS_ARCHIVER_DEF_H_
