#include "support/platform/simple_command.h"

#include <cstddef>
#include <cstring>
#include <utility>

namespace bundor {

namespace {

// The commands taken have this form; everything else is left to the shell:
//
//   command = blanks? word (blanks word)* blanks? (">/dev/null" blanks?)?
//   word    = (bare | "'" not-quote* "'" | "\'" | dquoted)+
//   dquoted = '"' (plain | "\" any)* '"'   plain: not one of $ ` " \ ,
//             "\" before $ ` " \ stands for that character, before any
//             other character (but a line end) for itself
//   bare    = A-Z a-z 0-9 / . _ - + , : @ = %
//   blanks  = spaces and tabs
//
// A bare word of digits right before ">" would name a file descriptor, not
// the program's output, so it is left to the shell.

bool IsBare(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c >= '0' && c <= '9') || (c != '\0' && std::strchr("/._-+,:@=%", c));
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Reserved words and the built-in commands of dash and bash: the shell runs
// these itself, so a program of that name would answer differently.
bool IsShellWord(const std::string& word) {
  static const char* const kWords[] = {
      "!",         "{",        "}",       "[[",       "]]",      ".",
      ":",         "[",        "alias",   "bg",       "bind",    "break",
      "builtin",   "caller",   "case",    "cd",       "chdir",   "command",
      "compgen",   "complete", "compopt", "continue", "coproc",  "declare",
      "dirs",      "disown",   "do",      "done",     "echo",    "elif",
      "else",      "enable",   "esac",    "eval",     "exec",    "exit",
      "export",    "false",    "fc",      "fg",       "fi",      "for",
      "function",  "getopts",  "hash",    "help",     "history", "if",
      "in",        "jobs",     "kill",    "let",      "local",   "logout",
      "mapfile",   "popd",     "printf",  "pushd",    "pwd",     "read",
      "readarray", "readonly", "return",  "select",   "set",     "shift",
      "shopt",     "source",   "suspend", "test",     "then",    "time",
      "times",     "trap",     "true",    "type",     "typeset", "ulimit",
      "umask",     "unalias",  "unset",   "until",    "wait",    "while"};
  for (const char* shell_word : kWords) {
    if (word == shell_word) return true;
  }
  return false;
}

class Splitter {
 public:
  explicit Splitter(const std::string& text) : text_(text) {}

  bool Run(SimpleCommand* command) {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (IsBlank(c)) {
        EndWord();
        ++pos_;
      } else if (c == '>') {
        if (!NullRedirection()) return false;
        command->output_to_null = true;
      } else if (!WordPart()) {
        return false;
      }
    }
    EndWord();
    if (words_.empty() || IsShellWord(words_[0]) ||
        words_[0].find('=') != std::string::npos) {
      return false;
    }
    command->words = std::move(words_);
    return true;
  }

 private:
  void EndWord() {
    if (in_word_) words_.push_back(word_);
    word_.clear();
    in_word_ = false;
    bare_digits_ = true;
  }

  // ">/dev/null", then blanks only up to the end of the command.
  bool NullRedirection() {
    static const char kNull[] = ">/dev/null";
    if (in_word_ && bare_digits_) return false;
    if (text_.compare(pos_, sizeof kNull - 1, kNull) != 0) return false;
    EndWord();
    for (pos_ += sizeof kNull - 1; pos_ < text_.size(); ++pos_) {
      if (!IsBlank(text_[pos_])) return false;
    }
    return !words_.empty();
  }

  bool WordPart() {
    const char c = text_[pos_];
    in_word_ = true;
    if (c != '\'' && c != '"' && c != '\\') {
      if (!IsBare(c)) return false;
      if (c < '0' || c > '9') bare_digits_ = false;
      word_ += c;
      ++pos_;
      return true;
    }
    bare_digits_ = false;
    if (c == '\'') return SingleQuoted();
    if (c == '"') return DoubleQuoted();
    // Outside quotes a backslash is taken only before a single quote, the
    // form in which a quoted value carries one.
    if (pos_ + 1 >= text_.size() || text_[pos_ + 1] != '\'') return false;
    word_ += '\'';
    pos_ += 2;
    return true;
  }

  bool SingleQuoted() {
    const std::size_t end = text_.find('\'', pos_ + 1);
    if (end == std::string::npos) return false;
    word_.append(text_, pos_ + 1, end - pos_ - 1);
    pos_ = end + 1;
    return true;
  }

  bool DoubleQuoted() {
    for (++pos_; pos_ < text_.size(); ++pos_) {
      const char c = text_[pos_];
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c == '$' || c == '`') return false;
      if (c == '\\') {
        if (pos_ + 1 >= text_.size() || text_[pos_ + 1] == '\n') return false;
        const char next = text_[++pos_];
        if (!std::strchr("$`\"\\", next)) word_ += '\\';
        word_ += next;
        continue;
      }
      word_ += c;
    }
    return false;  // no closing quote
  }

  const std::string& text_;
  std::size_t pos_ = 0;
  std::vector<std::string> words_;
  std::string word_;
  bool in_word_ = false;
  bool bare_digits_ = true;  // the word so far is bare digits only
};

}  // namespace

bool SplitSimpleCommand(const std::string& text, SimpleCommand* command) {
  SimpleCommand result;
  if (!Splitter(text).Run(&result)) return false;
  *command = std::move(result);
  return true;
}

}  // namespace bundor
