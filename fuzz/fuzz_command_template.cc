// ExpandCommandTemplate with hostile names. The input is
// "<selector><archive path>\0<file pattern>[\0<template>]". For the fixed
// templates, whose own text is plain words, the expanded command is split
// the way a POSIX shell splits it and must give exactly the template's
// words with each macro replaced by the whole value as one word; any shell
// metacharacter outside quotes is a finding. A template from the input is
// only checked for the length limit.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "archivers/archiver_run.h"

namespace {

const char* const kTemplates[] = {
    "zip -j -q %a %f",  "unzip -o -j -qq -C %a %f", "arj a -e -y %a %f",
    "7z x -y %A %F %p", "lha a %a %f %f",
};

// Characters that mean something to the shell when not quoted.
bool IsShellSpecial(char c) {
  return std::strchr("|&;<>()$`\\\"'*?[]#~{}!^\t\n\r\v\f", c) != nullptr;
}

// Splits like sh: blanks separate words, '...' quotes everything up to the
// next ', and \ outside quotes takes the next character literally. Any
// other special character outside quotes makes the split fail.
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
    } else if (c == '\'') {
      const size_t end = command.find('\'', i + 1);
      if (end == std::string::npos) return false;
      word += command.substr(i + 1, end - i - 1);
      in_word = true;
      i = end;
    } else if (c == '\\' && i + 1 < command.size() && command[i + 1] == '\'') {
      word += '\'';  // the '\'' the quoting writes for a quote
      in_word = true;
      ++i;
    } else if (IsShellSpecial(c) || c == '\0') {
      return false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words->push_back(word);
  return true;
}

// The template's words with %a and %f replaced by the values; %p goes.
std::vector<std::string> ExpectedWords(const std::string& command_template,
                                       const std::string& archive,
                                       const std::string& file_pattern) {
  std::vector<std::string> template_words;
  SplitShellWords(command_template, &template_words);
  std::vector<std::string> words;
  for (const std::string& w : template_words) {
    if (w == "%a" || w == "%A") {
      words.push_back(archive);
    } else if (w == "%f" || w == "%F") {
      words.push_back(file_pattern);
    } else if (w != "%p") {
      words.push_back(w);
    }
  }
  return words;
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
  const size_t count = sizeof(kTemplates) / sizeof(kTemplates[0]);
  const bool fixed = data[0] % (count + 1) < count;
  const std::string command_template =
      fixed ? kTemplates[data[0] % (count + 1)] : own_template;
  std::string command = "left over";
  if (!bundor::ExpandCommandTemplate(command_template, archive, file_pattern,
                                     &command)) {
    if (!command.empty()) __builtin_trap();
    return 0;
  }
  if (command.size() > 255) __builtin_trap();
  if (!fixed) return 0;
  std::vector<std::string> words;
  if (!SplitShellWords(command, &words)) __builtin_trap();
  if (words != ExpectedWords(command_template, archive, file_pattern))
    __builtin_trap();
  return 0;
}
