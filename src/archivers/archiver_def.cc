#include "archivers/archiver_def.h"

#include <cstddef>
#include <memory>
#include <utility>

#include "archivers/command_quoting.h"
#include "support/build.h"
#include "support/numbers.h"
#include "support/platform/platform.h"
#include "support/platform/text_lines.h"
#include "support/text.h"

namespace bundor {

namespace {

// Every tag a compress file may carry. The tags of other builds are known
// here so that a file shared between builds can be read by each of them.
constexpr const char* kBuildTags[] = {"DOS", "W32", "OS2", "UNX"};

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Converts pairs of hexadecimal digits to bytes; false for an odd digit or
// a pair that is not two hexadecimal digits.
bool ParseHexBytes(const std::string& hex, std::string* bytes) {
  if (hex.size() % 2 != 0) return false;
  bytes->clear();
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int high = HexDigitValue(hex[i]);
    int low = HexDigitValue(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes->push_back(static_cast<char>(high * 16 + low));
  }
  return true;
}

// The value of an IDENT line has the form
//   [offset] "," hexpairs [";" comment]
// where the offset is a signed decimal or $hex number (anything else counts
// as 0) and the comma may be left out together with the offset.
bool ParseIdentValue(const std::string& value, ArchiverDef* def) {
  int32_t offset = 0;
  std::string signature_text = value;
  std::size_t comma = value.find(',');
  if (comma != std::string::npos) {
    if (!ParseInt(value.substr(0, comma), &offset)) offset = 0;
    signature_text = value.substr(comma + 1);
  }
  std::size_t semicolon = signature_text.find(';');
  if (semicolon != std::string::npos) {
    signature_text = TrimSpaces(signature_text.substr(0, semicolon));
  }
  std::string signature;
  if (!ParseHexBytes(signature_text, &signature)) return false;
  def->SignatureOffset = offset;
  def->Signature = signature;
  return true;
}

bool IsBuildTag(const std::string& word, const BuildConstants& build) {
  if (word == build.platform_tag) return true;
  for (const char* tag : kBuildTags) {
    if (word == tag) return true;
  }
  return false;
}

// Turns the lines of one compress file into definitions. The reader is
// inside a block exactly while `current_` is set.
class CompressFileParser {
 public:
  CompressFileParser(const BuildConstants& build, ArchiverList* archivers)
      : build_(build), archivers_(archivers) {}

  // Handles one line as read; false on a syntax error (then why() says
  // what is wrong) or an unsafe command (then problem() is not empty).
  bool HandleLine(std::string line) {
    ReplaceChar(&line, '\t', ' ');
    line = TrimSpaces(line);
    if (line.empty() || line[0] == '%' || line[0] == '/' || line[0] == ';') {
      return true;
    }
    return HandleKeywordLine(line);
  }

  // Why the last line was refused, when it was not a syntax error.
  const std::string& problem() const { return problem_; }
  // What is wrong in the last line, when it was a syntax error.
  const std::string& why() const { return why_; }

 private:
  bool Wrong(const std::string& why) {
    why_ = why;
    return false;
  }

  bool HandleKeywordLine(const std::string& line) {
    std::string keyword = UpperString(ExtractWord(1, line, " "));
    if (keyword == "ARCHIVER") return StartDefinition(line);
    if (keyword == "END") return EndDefinition();
    if (current_ == nullptr) {
      return Wrong(keyword + " outside an ARCHIVER ... END block");
    }
    if (keyword == "EXTENSION") return true;
    if (keyword == "IDENT") {
      if (ParseIdentValue(TextAfterSpaces(line, 1), current_)) return true;
      return Wrong("IDENT wants [offset,]hex byte pairs, as 0,504B0304");
    }
    if (!IsBuildTag(keyword, build_)) return HandleCommandLine(line, false);
    // A line for another build is skipped unread.
    if (keyword != build_.platform_tag) return true;
    std::string rest = line.size() > 4 ? line.substr(4) : std::string();
    return HandleCommandLine(TrimSpaces(rest), true);
  }

  bool StartDefinition(const std::string& line) {
    if (current_ != nullptr) {
      return Wrong("ARCHIVER inside the block of archiver " + current_->Name +
                   ": its END is missing");
    }
    add_many_set_ = false;
    builtin_set_ = false;
    auto def = std::make_unique<ArchiverDef>();
    def->Name = ExtractWord(2, line, " ");
    current_ = def.get();
    archivers_->push_back(std::move(def));
    return true;
  }

  bool EndDefinition() {
    if (current_ == nullptr) return Wrong("END without its ARCHIVER line");
    // The open definition is always the last one appended.
    if (!IsComplete(*current_)) archivers_->pop_back();
    current_ = nullptr;
    return true;
  }

  // ADD, ADDMANY, BUILTIN, EXTRACT and VIEW, the keywords that may carry a
  // build tag.
  bool HandleCommandLine(const std::string& line, bool tagged) {
    std::string keyword = UpperString(ExtractWord(1, line, " "));
    if (keyword == "ADD")
      return SetCommand(line, tagged, &current_->AddCommand);
    if (keyword == "EXTRACT") {
      return SetCommand(line, tagged, &current_->ExtractCommand);
    }
    if (keyword == "ADDMANY") {
      return SetSwitch(line, tagged, &current_->AddMany, &add_many_set_);
    }
    if (keyword == "BUILTIN") {
      return SetSwitch(line, tagged, &current_->Builtin, &builtin_set_);
    }
    if (keyword == "VIEW") return true;
    if (tagged) return Wrong(keyword + " cannot carry a build tag");
    return Wrong("unknown keyword \"" + keyword + "\"");
  }

  // "ADDMANY" or "ADDMANY YES" turns it on, "ADDMANY NO" off, and BUILTIN
  // alike; the same precedence as for the commands.
  bool SetSwitch(const std::string& line, bool tagged, bool* on, bool* set) {
    const std::string value = UpperString(TrimSpaces(TextAfterSpaces(line, 1)));
    if (!value.empty() && value != "YES" && value != "NO") {
      return Wrong(UpperString(ExtractWord(1, line, " ")) +
                   " takes YES, NO or nothing");
    }
    if (*set && !tagged) return true;
    *on = value != "NO";
    *set = true;
    return true;
  }

  // The first untagged line wins over later untagged ones; a line tagged
  // for this build always replaces the value. A command in which a file
  // name could escape its quoting is refused here, before any name
  // reaches it.
  bool SetCommand(const std::string& line, bool tagged,
                  std::optional<std::string>* command) {
    if (command->has_value() && !tagged) return true;
    std::string value = TrimSpaces(TextAfterSpaces(line, 1));
    if (value.empty()) {
      command->reset();
      return true;
    }
    CommandTemplate parsed;
    std::string why = parsed.Parse(value, build_.command_syntax);
    if (!why.empty()) {
      problem_ = "archiver " + current_->Name + ": " +
                 UpperString(ExtractWord(1, line, " ")) +
                 " command refused, file names cannot be quoted safely (" +
                 why + ")";
      return false;
    }
    *command = value;
    return true;
  }

  std::string problem_;
  std::string why_;

  const BuildConstants& build_;
  ArchiverList* archivers_;
  ArchiverDef* current_ = nullptr;
  bool add_many_set_ = false;  // an ADDMANY line applied to current_
  bool builtin_set_ = false;   // a BUILTIN line applied to current_
};

// The one loop over the lines of a compress file, whether they come from
// the file (TextFileReader) or from a text (TextLineSplitter).
template <typename Reader>
CompressFileResult ReadDefinitions(Reader* reader, const BuildConstants& build,
                                   ArchiverList* archivers, int* line_number,
                                   std::string* problem) {
  CompressFileParser parser(build, archivers);
  *line_number = 0;
  std::string line;
  while (reader->ReadLine(&line)) {
    ++*line_number;
    if (parser.HandleLine(line)) continue;
    if (parser.problem().empty()) {
      if (problem != nullptr) *problem = parser.why();
      return CompressFileResult::kSyntaxError;
    }
    if (problem != nullptr) *problem = parser.problem();
    return CompressFileResult::kUnsafeCommand;
  }
  return CompressFileResult::kOk;
}

}  // namespace

bool IsComplete(const ArchiverDef& def) {
  return !def.Name.empty() &&
         (def.AddCommand.has_value() || def.ExtractCommand.has_value()) &&
         !def.Signature.empty();
}

CompressFileResult LoadCompressFile(const std::string& path,
                                    const BuildConstants& build,
                                    ArchiverList* archivers, int* line_number,
                                    std::string* problem) {
  TextFileReader reader;
  *line_number = 0;
  if (reader.Open(path) != 0) return CompressFileResult::kOpenFailed;
  CompressFileResult result =
      ReadDefinitions(&reader, build, archivers, line_number, problem);
  reader.Close();
  return result;
}

CompressFileResult ParseCompressText(const std::string& text,
                                     const BuildConstants& build,
                                     ArchiverList* archivers, int* line_number,
                                     std::string* problem) {
  TextLineSplitter lines(TextLineSplitter::FromString(text));
  return ReadDefinitions(&lines, build, archivers, line_number, problem);
}

const ArchiverDef* FindArchiverByName(const ArchiverList& archivers,
                                      const std::string& name) {
  for (const auto& def : archivers) {
    if (def->Name == name) return def.get();
  }
  return nullptr;
}

}  // namespace bundor
