#include "archivers/archiver_run.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/platform/command_start.h"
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

// The value a macro stands for, or nullptr when `c` names no macro.
const std::string* MacroValue(char c, const std::string& archive,
                              const std::string& file_spec) {
  static const std::string kNothing;
  switch (c) {
    case 'a':
    case 'A':
      return &archive;
    case 'f':
    case 'F':
      return &file_spec;
    case 'p':
    case 'P':
      return &kNothing;
    default:
      return nullptr;
  }
}

// Quotes the value of a macro that the template uses; a value that is not
// inserted cannot harm the command and is not refused.
bool QuoteIfUsed(const std::string& command_template, char macro,
                 const std::string& value, std::string* quoted) {
  std::string pattern = {'%', macro};
  if (UpperString(command_template).find(UpperString(pattern)) ==
      std::string::npos) {
    return true;
  }
  return QuoteForInterpreter(value, quoted);
}

// Replaces the macros by the values, already quoted; false when the result
// would be longer than `max_length`.
bool ReplaceMacros(const std::string& command_template,
                   const std::string& archive, const std::string& files,
                   std::size_t max_length, std::string* command) {
  std::string result;
  for (std::size_t i = 0; i < command_template.size(); ++i) {
    const std::string* value = nullptr;
    if (command_template[i] == '%' && i + 1 < command_template.size()) {
      value = MacroValue(command_template[i + 1], archive, files);
    }
    if (value == nullptr) {
      result.push_back(command_template[i]);
      continue;
    }
    result += *value;
    ++i;
  }
  if (result.size() > max_length) return false;
  *command = result;
  return true;
}

// Where %f stands outside quotes: the quote state of the template is
// followed as the shell (or cmd.exe, for double quotes) reads it.
bool FileMacroStandsBare(const std::string& command_template) {
  char quote = 0;  // the quote character open, or 0
  int count = 0;
  for (std::size_t i = 0; i < command_template.size(); ++i) {
    const char c = command_template[i];
    if (quote == 0 && c == '\\') {
      ++i;
    } else if (quote == 0 && (c == '\'' || c == '"')) {
      quote = c;
    } else if (quote != 0 && c == quote) {
      quote = 0;
    } else if (c == '%' && i + 1 < command_template.size()) {
      const char macro = command_template[++i];
      if (macro != 'f' && macro != 'F') continue;
      if (quote != 0) return false;
      ++count;
    }
  }
  return count == 1;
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

// The macros are replaced in one pass over the template, and inserted text
// is never searched again. Replacing macros inside an inserted value would
// let a file name that holds "%f" (a bundle name chosen by a peer) split
// the quotes around it and leave the next value unquoted for the shell.
// A command that would grow beyond 255 characters is refused instead of
// cut: a cut could end inside a quoted value, or shorten a path into the
// name of another file.
bool ExpandCommandTemplate(const std::string& command_template,
                           const std::string& archive_path,
                           const std::string& file_spec, std::string* command) {
  command->clear();
  std::string archive;
  std::string pattern;
  if (!QuoteIfUsed(command_template, 'a', archive_path, &archive) ||
      !QuoteIfUsed(command_template, 'f', file_spec, &pattern)) {
    return false;
  }
  return ReplaceMacros(command_template, archive, pattern, kMaxText, command);
}

bool AddTakesSeveralFiles(const ArchiverDef& archiver) {
  return archiver.AddMany && archiver.AddCommand.has_value() &&
         FileMacroStandsBare(*archiver.AddCommand);
}

bool ExpandAddCommand(const std::string& command_template,
                      const std::string& archive_path,
                      const std::vector<std::string>& files,
                      std::size_t max_length, std::string* command) {
  command->clear();
  std::string archive;
  std::string names;
  if (files.empty() ||
      !QuoteIfUsed(command_template, 'a', archive_path, &archive)) {
    return false;
  }
  for (const std::string& file : files) {
    std::string quoted;
    if (!QuoteForInterpreter(file, &quoted)) return false;
    if (!names.empty()) names += ' ';
    names += quoted;
  }
  return ReplaceMacros(command_template, archive, names, max_length, command);
}

ArchiverRunResult RunArchiverCommand(const std::string& command,
                                     const std::string& quiet_redirection) {
  ArchiverRunResult result;
  int exit_code = 0;
  const int error = RunCommand(command, quiet_redirection, &exit_code);
  if (error != 0) {
    result.kind = ArchiverRunResult::Kind::kExecFailed;
    result.code = error;
  } else if (exit_code != 0) {
    result.kind = ArchiverRunResult::Kind::kArchiverFailed;
    result.code = exit_code;
  }
  return result;
}

}  // namespace bundor
