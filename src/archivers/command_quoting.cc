#include "archivers/command_quoting.h"

#include <cstring>

#include "support/text.h"

namespace bundor {

namespace {

// A template as the lexers read it: characters (0 to 255) and macros
// (kMacroBase plus the slot index).
using Units = std::vector<int>;
constexpr int kMacroBase = 256;

bool IsMacro(int unit) { return unit >= kMacroBase; }

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The last part of a path, for either separator.
std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ---------------------------------------------------------------------------
// POSIX shell.

// Programs that run the word after their -c option as a script.
const char* const kScriptRunners[] = {
    "sh",  "bash", "dash", "ksh",     "mksh", "pdksh",   "zsh",
    "ash", "yash", "posh", "busybox", "su",   "runuser", "flock"};

// One word of a simple command as the shell delivers it (quotes removed),
// with the context of each macro in it.
struct Word {
  Units units;
  std::vector<QuoteContext> contexts;  // one per macro, in order
  bool present = false;                // "" is a word too
};

// The characters of a word without its macros.
std::string WordText(const Word& word) {
  std::string text;
  for (int unit : word.units) {
    if (!IsMacro(unit)) text.push_back(static_cast<char>(unit));
  }
  return text;
}

bool IsScriptRunner(const std::string& word) {
  const std::string name = BaseName(word);
  for (const char* runner : kScriptRunners) {
    if (name == runner) return true;
  }
  return false;
}

// "-c", "-lc", "-ec" and the like, and su's "--command".
bool IsScriptOption(const std::string& word) {
  if (word == "--command") return true;
  if (word.size() < 2 || word[0] != '-' || word[1] == '-') return false;
  for (size_t i = 1; i < word.size(); ++i) {
    if (!IsLetter(word[i])) return false;
  }
  return word.find('c') != std::string::npos;
}

// Reads one level of shell text and gives every macro in it its contexts,
// recursing into the scripts of nested shells.
class ShellLexer {
 public:
  ShellLexer(std::vector<MacroSlot>* slots, std::string* why)
      : slots_(slots), why_(why) {}

  bool Read(const Units& units) {
    for (size_t i = 0; i < units.size() && why_->empty(); ++i) {
      if (mode_ == QuoteContext::kSingleQuoted) {
        ReadSingle(units[i]);
      } else if (escaped_) {
        ReadEscaped(units[i]);
      } else if (IsMacro(units[i])) {
        AddMacro(units[i]);
      } else {
        ReadChar(units, &i);
      }
    }
    if (!why_->empty()) return false;
    if (mode_ != QuoteContext::kBare || escaped_) {
      return Fail("a quote of the command is not closed");
    }
    EndCommand();
    if (!why_->empty()) return false;
    if (!risky_.empty() && saw_macro_) {
      return Fail("a macro in a command with " + risky_);
    }
    return true;
  }

 private:
  bool Fail(const std::string& why) {
    if (why_->empty()) *why_ = why;
    return false;
  }

  void Append(int unit) {
    word_.units.push_back(unit);
    word_.present = true;
  }

  void AddMacro(int unit) {
    saw_macro_ = true;
    if (eval_) {
      Fail("a macro in the arguments of eval");
      return;
    }
    Append(unit);
    word_.contexts.push_back(mode_);
  }

  void ReadSingle(int unit) {
    if (IsMacro(unit)) {
      AddMacro(unit);
    } else if (unit == '\'') {
      mode_ = QuoteContext::kBare;
    } else {
      Append(unit);
    }
  }

  // The character after a backslash. A macro there would have its first
  // character escaped, and a quote that opens its value would be taken
  // literally.
  void ReadEscaped(int unit) {
    escaped_ = false;
    if (IsMacro(unit)) {
      Fail("a macro right after a backslash");
      return;
    }
    if (unit == '\n') return;  // a line continuation
    bool in_double = mode_ == QuoteContext::kDoubleQuoted;
    if (in_double && std::strchr("$`\"\\", unit) == nullptr) Append('\\');
    Append(unit);
  }

  // A "$": what follows decides. "$%a" would let the value start an
  // expansion; $( ${ $' start text that is read again in ways not followed
  // here.
  void ReadDollar(const Units& units, size_t i) {
    int next = i + 1 < units.size() ? units[i + 1] : -1;
    if (IsMacro(next)) {
      Fail("a macro right after a $");
      return;
    }
    if (next == '(') risky_ = "a command substitution";
    if (next == '{') risky_ = "a parameter expansion in braces";
    if (next == '\'' || next == '"') risky_ = "a $-quote";
    Append('$');
  }

  void ReadChar(const Units& units, size_t* i) {
    const int c = units[*i];
    if (c == '\\') {
      escaped_ = true;
      word_.present = true;
    } else if (c == '$') {
      ReadDollar(units, *i);
    } else if (c == '`') {
      risky_ = "a command substitution";
      Append(c);
    } else if (mode_ == QuoteContext::kDoubleQuoted) {
      if (c == '"') {
        mode_ = QuoteContext::kBare;
      } else {
        Append(c);
      }
    } else {
      ReadBare(units, i);
    }
  }

  void ReadBare(const Units& units, size_t* i) {
    const int c = units[*i];
    if (c == '\'' || c == '"') {
      mode_ =
          c == '\'' ? QuoteContext::kSingleQuoted : QuoteContext::kDoubleQuoted;
      word_.present = true;
    } else if (c == ' ' || c == '\t') {
      EndWord();
    } else if (std::strchr(";&|()\n", c) != nullptr) {
      EndCommand();
    } else if (c == '<' || c == '>') {
      EndWord();
      if (c == '<' && *i + 1 < units.size() && units[*i + 1] == '<') {
        risky_ = "a here-document";
      }
    } else if (c == '#' && !word_.present) {
      SkipComment(units, i);
    } else {
      Append(c);
    }
  }

  // A comment runs to the line end; a value with a line end in it would
  // end the comment and run the rest.
  void SkipComment(const Units& units, size_t* i) {
    for (; *i < units.size() && units[*i] != '\n'; ++*i) {
      if (IsMacro(units[*i])) {
        Fail("a macro in a comment");
        return;
      }
    }
    EndCommand();
  }

  void EndWord() {
    if (!word_.present) return;
    Word word = std::move(word_);
    word_ = Word();
    const std::string text = WordText(word);
    if (words_ == 0 && text == "eval") eval_ = true;
    ++words_;
    if (script_next_) {
      script_next_ = false;
      NestScript(word);
      return;
    }
    AssignLevels(word);
    if (IsScriptRunner(text)) {
      runner_seen_ = true;
    } else if (runner_seen_ && IsScriptOption(text)) {
      script_next_ = true;
    }
  }

  void EndCommand() {
    EndWord();
    words_ = 0;
    eval_ = runner_seen_ = script_next_ = false;
  }

  // The macros of a word that no nested shell reads again.
  void AssignLevels(const Word& word) {
    size_t k = 0;
    for (int unit : word.units) {
      if (IsMacro(unit)) {
        (*slots_)[unit - kMacroBase].levels = {word.contexts[k++]};
      }
    }
  }

  // The word is a script for a nested shell: its macros get the contexts
  // of the inner shell, after the one they have here.
  void NestScript(const Word& word) {
    ShellLexer inner(slots_, why_);
    if (!inner.Read(word.units)) return;
    size_t k = 0;
    for (int unit : word.units) {
      if (!IsMacro(unit)) continue;
      auto& levels = (*slots_)[unit - kMacroBase].levels;
      levels.insert(levels.begin(), word.contexts[k++]);
    }
  }

  std::vector<MacroSlot>* slots_;
  std::string* why_;
  QuoteContext mode_ = QuoteContext::kBare;
  bool escaped_ = false;
  Word word_;
  int words_ = 0;
  bool eval_ = false;
  bool runner_seen_ = false;
  bool script_next_ = false;
  bool saw_macro_ = false;
  std::string risky_;
};

bool IsSafeForShell(char c) {
  return IsLetter(c) || IsDigit(c) || std::strchr("/._-+,:@=", c) != nullptr;
}

bool AllSafe(const std::string& value, bool (*safe)(char)) {
  if (value.empty()) return false;
  for (char c : value) {
    if (c == '\0' || !safe(c)) return false;
  }
  return true;
}

// Each ' becomes '\'' : the quote is closed, an escaped quote written, and
// the quote opened again.
std::string EscapeSingleQuotes(const std::string& value) {
  std::string result;
  for (char c : value) {
    if (c == '\'') {
      result += "'\\''";
    } else {
      result += c;
    }
  }
  return result;
}

std::string QuoteForShell(const std::string& value, QuoteContext context) {
  switch (context) {
    case QuoteContext::kBare:
      if (AllSafe(value, IsSafeForShell)) return value;
      return "'" + EscapeSingleQuotes(value) + "'";
    case QuoteContext::kSingleQuoted:
      return EscapeSingleQuotes(value);
    case QuoteContext::kDoubleQuoted:
      break;
  }
  std::string result;
  for (char c : value) {
    if (std::strchr("$`\"\\", c) != nullptr && c != '\0') result += '\\';
    result += c;
  }
  return result;
}

// ---------------------------------------------------------------------------
// cmd.exe: double quotes only, ^ escapes outside them, and % ! " act
// everywhere.

bool IsSafeForCmd(char c) {
  return IsLetter(c) || IsDigit(c) || std::strchr("/._-+,:@=\\", c) != nullptr;
}

bool BreaksCmdQuotes(char c) {
  return c == '%' || c == '!' || c == '"' ||
         static_cast<unsigned char>(c) < 0x20;
}

// A command that starts another cmd reads its text twice, and cmd has no
// quoting that survives that.
bool StartsNestedCmd(const std::string& text) {
  const std::string lower = LowerString(text);
  const int count = WordCount(lower, " \t");
  for (int i = 1; i < count; ++i) {
    const std::string name = BaseName(ExtractWord(i, lower, " \t"));
    const std::string option = ExtractWord(i + 1, lower, " \t");
    if ((name == "cmd" || name == "cmd.exe") &&
        (option == "/c" || option == "/k")) {
      return true;
    }
  }
  return false;
}

std::string ReadCmd(const Units& units, std::vector<MacroSlot>* slots) {
  bool quoted = false;
  bool caret = false;
  for (int unit : units) {
    if (IsMacro(unit)) {
      if (caret) return "a macro right after a ^";
      (*slots)[unit - kMacroBase].levels = {quoted ? QuoteContext::kDoubleQuoted
                                                   : QuoteContext::kBare};
    } else if (caret) {
      caret = false;
    } else if (unit == '"') {
      quoted = !quoted;
    } else if (unit == '^' && !quoted) {
      caret = true;
    }
  }
  if (quoted) return "a quote of the command is not closed";
  return "";
}

bool QuoteForCmd(const std::string& value, QuoteContext context,
                 std::string* quoted) {
  for (char c : value) {
    if (BreaksCmdQuotes(c)) return false;
  }
  if (context == QuoteContext::kBare && AllSafe(value, IsSafeForCmd)) {
    *quoted = value;
    return true;
  }
  // A program's runtime takes backslashes right before a closing quote as
  // escapes of it, so trailing ones are doubled.
  const size_t last = value.find_last_not_of('\\');
  const size_t trailing =
      last == std::string::npos ? value.size() : value.size() - last - 1;
  std::string body = value + std::string(trailing, '\\');
  *quoted = context == QuoteContext::kBare ? "\"" + body + "\"" : body;
  return true;
}

// ---------------------------------------------------------------------------

// The macro letter at text[i], or 0: "%a", "%f", "%p" in either case.
char MacroAt(const std::string& text, size_t i) {
  if (text[i] != '%' || i + 1 >= text.size()) return 0;
  char letter = text[i + 1];
  if (letter >= 'A' && letter <= 'Z')
    letter = static_cast<char>(letter - 'A' + 'a');
  return std::strchr("afp", letter) != nullptr ? letter : 0;
}

}  // namespace

std::string CommandTemplate::Parse(const std::string& text,
                                   InterpreterSyntax syntax) {
  syntax_ = syntax;
  literals_.assign(1, "");
  slots_.clear();
  Units units;
  for (size_t i = 0; i < text.size(); ++i) {
    char macro = MacroAt(text, i);
    if (macro == 0) {
      literals_.back().push_back(text[i]);
      units.push_back(static_cast<unsigned char>(text[i]));
      continue;
    }
    ++i;
    if (macro == 'p') continue;
    units.push_back(kMacroBase + static_cast<int>(slots_.size()));
    slots_.push_back({macro, {}});
    literals_.emplace_back();
  }
  // A template without macros inserts nothing and is taken as written.
  if (slots_.empty()) return "";
  if (syntax == InterpreterSyntax::kCmd) {
    if (StartsNestedCmd(text)) return "a macro in a command for a nested cmd";
    return ReadCmd(units, &slots_);
  }
  std::string why;
  ShellLexer lexer(&slots_, &why);
  lexer.Read(units);
  return why;
}

bool CommandTemplate::Expand(const std::string& archive,
                             const std::string& file_spec,
                             std::string* command) const {
  return ExpandFiles(archive, {file_spec}, command);
}

bool CommandTemplate::ExpandFiles(const std::string& archive,
                                  const std::vector<std::string>& files,
                                  std::string* command) const {
  std::string result = literals_[0];
  for (size_t i = 0; i < slots_.size(); ++i) {
    const bool is_archive = slots_[i].macro == 'a';
    const size_t count = is_archive ? 1 : files.size();
    for (size_t j = 0; j < count; ++j) {
      std::string quoted;
      if (!QuoteForContexts(is_archive ? archive : files[j], slots_[i].levels,
                            syntax_, &quoted)) {
        return false;
      }
      result += (j == 0 ? "" : " ") + quoted;
    }
    result += literals_[i + 1];
  }
  *command = result;
  return true;
}

bool QuoteForContexts(const std::string& value,
                      const std::vector<QuoteContext>& levels,
                      InterpreterSyntax syntax, std::string* quoted) {
  if (syntax == InterpreterSyntax::kCmd) {
    if (levels.size() != 1) return false;
    return QuoteForCmd(value, levels[0], quoted);
  }
  if (levels.empty()) return false;
  // The innermost shell reads the value last, so its quoting is applied
  // first, and each outer shell's around the result.
  std::string text = value;
  for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
    text = QuoteForShell(text, *level);
  }
  *quoted = text;
  return true;
}

}  // namespace bundor
