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
  std::string result;
  for (std::size_t i = 0; i < command_template.size(); ++i) {
    const std::string* value = nullptr;
    if (command_template[i] == '%' && i + 1 < command_template.size()) {
      value = MacroValue(command_template[i + 1], archive, pattern);
    }
    if (value == nullptr) {
      result.push_back(command_template[i]);
      continue;
    }
    result += *value;
    ++i;
  }
  if (result.size() > kMaxText) return false;
  *command = result;
  return true;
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
