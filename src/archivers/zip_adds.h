// Adding packets to zip bundles in-process: the built-in engine of an
// ARCHIVER block with BUILTIN YES, in place of its ADD command.
#ifndef BUNDOR_ARCHIVERS_ZIP_ADDS_H_
#define BUNDOR_ARCHIVERS_ZIP_ADDS_H_

#include <string>
#include <vector>

namespace bundor {

// True when this build has the engine (libzip). Where a build has not, a
// block that chooses it runs its ADD command instead.
bool BuiltinZipAdds();

// Adds the files (full paths; each goes in under its file name) to the zip
// archive `archive`, which is made when it does not exist. The archive's
// members stay as they are, byte for byte; the new ones are deflated at
// zip's best level, with the time, the Unix attributes and the extra fields
// (UT, ux) that zip gives them. The new archive is written beside the old
// one and takes its name only when it is whole. "" on success; otherwise
// why not, and the archive is as it was.
std::string AddToZip(const std::string& archive,
                     const std::vector<std::string>& files);

}  // namespace bundor

#endif  // BUNDOR_ARCHIVERS_ZIP_ADDS_H_
