#include "archivers/archiver_run.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "archivers/command_quoting.h"
#include "support/build.h"
#include "support/platform/command_start.h"
#include "support/platform/error_tail.h"
#include "support/platform/platform.h"
#include "support/text.h"

namespace bundor {

namespace {

// One trial of recognition. An empty signature matches nothing and reads
// nothing: such a definition can only come from a compress file that ends
// inside a block, and taking every file for it would hand arbitrary files to
// its archiver.
bool SignatureMatches(const ArchiverDef& def, ByteFile* file, int64_t size) {
  const std::string& signature = def.Signature;
  if (signature.empty()) return false;
  int64_t start = def.SignatureOffset >= 0
                      ? def.SignatureOffset
                      : size + static_cast<int64_t>(def.SignatureOffset);
  if (start < 0) start = 0;
  int64_t length = static_cast<int64_t>(signature.size());
  if (size - start < length) return false;
  std::vector<char> bytes(signature.size());
  int32_t got = 0;
  if (file->ReadAt(start, bytes.data(), static_cast<int32_t>(length), &got) !=
          0 ||
      got != length) {
    return false;
  }
  return signature.compare(0, signature.size(), bytes.data(), bytes.size()) ==
         0;
}

}  // namespace

const ArchiverDef* FindArchiverBySignature(const ArchiverList& archivers,
                                           ByteFile* file) {
  int64_t size = file->Size();
  for (const auto& def : archivers) {
    if (SignatureMatches(*def, file, size)) return def.get();
  }
  return nullptr;
}

// Inserted text is never searched for macros: a file name that holds "%f"
// (a bundle name chosen by a peer) must stay one value. A command that
// would grow beyond 255 characters is refused instead of cut: a cut could
// end inside a quoted value, or shorten a path into the name of another
// file.
bool ExpandCommandTemplate(const std::string& command_template,
                           const std::string& archive_path,
                           const std::string& file_spec, std::string* command,
                           InterpreterSyntax syntax) {
  command->clear();
  CommandTemplate parsed;
  if (!parsed.Parse(command_template, syntax).empty()) return false;
  std::string result;
  if (!parsed.Expand(archive_path, file_spec, &result)) return false;
  if (result.size() > kMaxText) return false;
  *command = result;
  return true;
}

bool ExpandCommandTemplate(const std::string& command_template,
                           const std::string& archive_path,
                           const std::string& file_spec, std::string* command) {
  return ExpandCommandTemplate(command_template, archive_path, file_spec,
                               command, ThisBuild().command_syntax);
}

// Several names make several words only where %f stands bare, for the one
// interpreter that reads the command.
bool AddTakesSeveralFiles(const ArchiverDef& archiver) {
  if (!archiver.AddMany || !archiver.AddCommand) return false;
  CommandTemplate parsed;
  if (!parsed.Parse(*archiver.AddCommand, ThisBuild().command_syntax).empty()) {
    return false;
  }
  int files = 0;
  for (const MacroSlot& slot : parsed.slots()) {
    if (slot.macro != 'f') continue;
    if (slot.levels != std::vector<QuoteContext>{QuoteContext::kBare}) {
      return false;
    }
    ++files;
  }
  return files == 1;
}

bool ExpandAddCommand(const std::string& command_template,
                      const std::string& archive_path,
                      const std::vector<std::string>& files,
                      std::size_t max_length, std::string* command) {
  command->clear();
  CommandTemplate parsed;
  std::string result;
  if (files.empty() ||
      !parsed.Parse(command_template, ThisBuild().command_syntax).empty() ||
      !parsed.ExpandFiles(archive_path, files, &result) ||
      result.size() > max_length) {
    return false;
  }
  *command = result;
  return true;
}

ArchiverRunResult RunArchiverCommand(const std::string& command,
                                     const std::string& quiet_redirection) {
  ArchiverRunResult result;
  int exit_code = 0;
  ErrorTail tail;
  const int error = RunCommand(command, quiet_redirection, &exit_code, &tail);
  result.error_lines = tail.Lines();
  if (error != 0) {
    result.kind = ArchiverRunResult::Kind::kExecFailed;
    result.code = error;
  } else if (exit_code != 0) {
    result.kind = ArchiverRunResult::Kind::kArchiverFailed;
    result.code = exit_code;
  }
  return result;
}

std::string RunFailureWords(const ArchiverRunResult& run) {
  switch (run.kind) {
    case ArchiverRunResult::Kind::kSucceeded:
      return "";
    case ArchiverRunResult::Kind::kExecFailed:
      // A program the interpreter cannot find is told by its exit code.
      return "the command interpreter " +
             (CommandInterpreter().empty() ? "" : CommandInterpreter() + " ") +
             "cannot be started: " + ErrorText(run.code);
    case ArchiverRunResult::Kind::kArchiverFailed:
      break;
  }
  return ExitCodeText(run.code);
}

std::vector<std::string> RunDetailLines(const std::string& command,
                                        const ArchiverRunResult& run) {
  std::vector<std::string> lines = {"  command: " + command};
  for (const std::string& line : run.error_lines) {
    lines.push_back("  error output: " + line);
  }
  return lines;
}

}  // namespace bundor
