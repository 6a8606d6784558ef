// Recognition of archives by signature, expansion of command templates and
// the running of archiver commands through the command interpreter.
#ifndef BUNDOR_ARCHIVERS_ARCHIVER_RUN_H_
#define BUNDOR_ARCHIVERS_ARCHIVER_RUN_H_

#include <cstddef>
#include <string>
#include <vector>

#include "archivers/archiver_def.h"
#include "support/build.h"

namespace bundor {

class ByteFile;

// The first definition whose signature matches the open file, or nullptr.
// Never reads past the end of the file or outside the signature.
const ArchiverDef* FindArchiverBySignature(const ArchiverList& archivers,
                                           ByteFile* file);

// Replaces %a by the archive path and %f by the file specification, and
// removes %p; macros are found without regard to case, and inserted text is
// never searched for macros. The values are inserted quoted for the place
// of their macro (command_quoting.h) where they hold characters outside the
// safe set, so that each reaches the archiver as one word. Returns false
// (and leaves *command empty) when the template cannot be expanded safely,
// a value cannot be inserted safely on this platform, or the command would
// be longer than 255 characters.
bool ExpandCommandTemplate(const std::string& command_template,
                           const std::string& archive_path,
                           const std::string& file_spec, std::string* command);
// The same for the interpreter syntax of any build.
bool ExpandCommandTemplate(const std::string& command_template,
                           const std::string& archive_path,
                           const std::string& file_spec, std::string* command,
                           InterpreterSyntax syntax);

// True when the archiver's ADD command takes several files in one run:
// ADDMANY is set and %f stands once in the command, outside quotes, where
// several quoted names make several words.
bool AddTakesSeveralFiles(const ArchiverDef& archiver);

// Expands an ADD command for several files at once: %f stands for all of
// `files`, each quoted as one word, separated by spaces. Gives false (and
// leaves *command empty) when a value cannot be inserted safely or the
// command would be longer than `max_length` characters; the 255-character
// limit of a text does not apply.
bool ExpandAddCommand(const std::string& command_template,
                      const std::string& archive_path,
                      const std::vector<std::string>& files,
                      std::size_t max_length, std::string* command);

// The outcome of one archiver run.
struct ArchiverRunResult {
  enum class Kind { kSucceeded, kExecFailed, kArchiverFailed };
  Kind kind = Kind::kSucceeded;
  // The platform's error code (kExecFailed) or the exit code
  // (kArchiverFailed); 0 for kSucceeded.
  int code = 0;
  // The last lines the command wrote to its standard error.
  std::vector<std::string> error_lines;
};

// Runs the command as the command interpreter would, in the current
// directory, with `quiet_redirection` appended directly to it (RunCommand).
ArchiverRunResult RunArchiverCommand(const std::string& command,
                                     const std::string& quiet_redirection);

// What the failed run says beyond its specified text, in words: why a
// program could not be started, or what its exit code means (a program
// not found, a signal that stopped it). "" when there is nothing more.
std::string RunFailureWords(const ArchiverRunResult& run);

// The lines that tell a reader of the log what ran and what it said: the
// command, and the end of its error output.
std::vector<std::string> RunDetailLines(const std::string& command,
                                        const ArchiverRunResult& run);

}  // namespace bundor

#endif  // BUNDOR_ARCHIVERS_ARCHIVER_RUN_H_
