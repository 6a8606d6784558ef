// ExpandCommandTemplate with hostile names. The input is
// "<selector><archive path>\0<file pattern>[\0<template>]". For the fixed
// templates (bare macros, macros in double and in single quotes, next to
// other text, and inside the script of a nested "sh -c"), the expanded
// command is split the way a POSIX shell splits it (and the nested script
// split again) and must give exactly the template's words with each macro
// replaced by the whole value; any shell metacharacter outside quotes, and
// any expansion inside double quotes, is a finding. A template from the
// input is read for safety only: when it is accepted, its expansion must
// stay within the length limit.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "archivers/archiver_run.h"

namespace {

// Each template and whether its third word is a script for a nested shell.
struct Template {
  const char* text;
  bool nested;
};

const Template kTemplates[] = {
    {"zip -j -q %a %f", false},
    {"unzip -o -j -qq -C %a %f", false},
    {"7z x -y %A %F %p", false},
    {"lha a %a %f %f", false},
    {"unzip \"%a\" '%f'", false},
    {"x --in=%a pre\"%f\"post 'a %a b'", false},
    {"sh -c \"unzip %a '%f' \\\"%a\\\"\"", true},
    {"sh -c 'unzip %a \"%f\" '\\''%a'\\'''", true},
};
constexpr size_t kTemplateCount = sizeof(kTemplates) / sizeof(kTemplates[0]);

// Characters that mean something to the shell when not quoted.
bool IsShellSpecial(char c) {
  return std::strchr("|&;<>()$`\\\"'*?[]#~{}!^\t\n\r\v\f", c) != nullptr;
}

// Reads a double-quoted part from command[*i] (the opening quote) up to its
// closing quote. Only \$ \` \" \\ are escapes; an unescaped $ or ` would
// expand. False when the part is unsafe or not closed.
bool ReadDoubleQuoted(const std::string& command, size_t* i,
                      std::string* word) {
  for (++*i; *i < command.size(); ++*i) {
    const char c = command[*i];
    if (c == '"') return true;
    if (c == '$' || c == '`') return false;
    if (c == '\\' && *i + 1 < command.size() &&
        std::strchr("$`\"\\", command[*i + 1]) != nullptr) {
      *word += command[++*i];
    } else {
      *word += c;
    }
  }
  return false;
}

// Splits like sh: blanks separate words, '...' quotes everything up to the
// next ', "..." as above, and \ outside quotes takes the next character
// literally. Any other special character outside quotes makes the split
// fail.
bool SplitShellWords(const std::string& command,
                     std::vector<std::string>* words) {
  std::string word;
  bool in_word = false;
  for (size_t i = 0; i < command.size(); ++i) {
    const char c = command[i];
    if (c == ' ') {
      if (in_word) words->push_back(word);
      word.clear();
      in_word = false;
      continue;
    }
    in_word = true;
    if (c == '\'') {
      const size_t end = command.find('\'', i + 1);
      if (end == std::string::npos) return false;
      word += command.substr(i + 1, end - i - 1);
      i = end;
    } else if (c == '"') {
      if (!ReadDoubleQuoted(command, &i, &word)) return false;
    } else if (c == '\\' && i + 1 < command.size()) {
      word += command[++i];
    } else if (IsShellSpecial(c) || c == '\0') {
      return false;
    } else {
      word += c;
    }
  }
  if (in_word) words->push_back(word);
  return true;
}

// The word with %a and %f (either case) replaced by the values in one pass;
// %p goes.
std::string Substitute(const std::string& word, const std::string& archive,
                       const std::string& file_pattern) {
  std::string out;
  for (size_t i = 0; i < word.size(); ++i) {
    const char next = i + 1 < word.size() ? word[i + 1] : '\0';
    if (word[i] != '%' || std::strchr("aAfFpP", next) == nullptr ||
        next == '\0') {
      out += word[i];
      continue;
    }
    if (next == 'a' || next == 'A') out += archive;
    if (next == 'f' || next == 'F') out += file_pattern;
    ++i;
  }
  return out;
}

// The words the shell (and, for a nested template, the inner shell of its
// third word) must see: the template's own, with the values in place.
bool ExpectedWords(const Template& t, const std::string& archive,
                   const std::string& file_pattern,
                   std::vector<std::string>* words) {
  std::vector<std::string> template_words;
  if (!SplitShellWords(t.text, &template_words)) return false;
  if (t.nested) {
    const std::string script = template_words[2];
    template_words.clear();
    if (!SplitShellWords(script, &template_words)) return false;
  }
  for (const std::string& w : template_words) {
    if (w == "%p") continue;
    words->push_back(Substitute(w, archive, file_pattern));
  }
  return true;
}

// The words the command gives, split again for a nested template.
bool ActualWords(const Template& t, const std::string& command,
                 std::vector<std::string>* words) {
  if (!SplitShellWords(command, words)) return false;
  if (!t.nested) return true;
  if (words->size() != 3) return false;
  const std::string script = (*words)[2];
  words->clear();
  return SplitShellWords(script, words);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t first = input.find('\0');
  const std::string archive = input.substr(0, first);
  std::string file_pattern;
  std::string own_template;
  if (first != std::string::npos) {
    const size_t second = input.find('\0', first + 1);
    file_pattern = input.substr(first + 1, second - first - 1);
    if (second != std::string::npos) own_template = input.substr(second + 1);
  }
  const size_t pick = data[0] % (kTemplateCount + 1);
  const bool fixed = pick < kTemplateCount;
  const std::string command_template =
      fixed ? kTemplates[pick].text : own_template;
  std::string command = "left over";
  if (!bundor::ExpandCommandTemplate(command_template, archive, file_pattern,
                                     &command,
                                     bundor::InterpreterSyntax::kPosixShell)) {
    if (!command.empty()) __builtin_trap();
    return 0;
  }
  if (command.size() > 255) __builtin_trap();
  if (!fixed) return 0;
  std::vector<std::string> words, expected;
  if (!ActualWords(kTemplates[pick], command, &words)) __builtin_trap();
  if (!ExpectedWords(kTemplates[pick], archive, file_pattern, &expected) ||
      words != expected) {
    __builtin_trap();
  }
  return 0;
}
