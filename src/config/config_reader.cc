#include "config/config_reader.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

#include "archivers/archiver_def.h"
#include "config/config.h"
#include "outbound/outbound_layout.h"
#include "support/address.h"
#include "support/build.h"
#include "support/console.h"
#include "support/files.h"
#include "support/log.h"
#include "support/numbers.h"
#include "support/paths.h"
#include "support/platform/platform.h"
#include "support/platform/text_lines.h"
#include "support/text.h"

namespace bundor {

namespace {

// A configuration line has the form
//
//   KEYWORD value
//
// where the keyword is the first word (any letter case) and the value is
// everything after the first space, trimmed: a ";" inside it is part of
// the value. Lines that are empty or begin with ";" are comments. Words of
// a value are separated by runs of spaces.

// The code of a compress-file syntax error, which has its own console line.
constexpr int kCompressSyntaxExit = 253;
// The code of an error in the configuration file, told at its line.
constexpr int kConfigErrorExit = 255;

ConfigStatus Ok() { return ConfigStatus(); }

// An error of the line in hand: the reader tells it at that line
// (ConfigReader::AtLine).
ConfigStatus LineError(const std::string& message) {
  ConfigStatus status;
  status.exit_code = kConfigErrorExit;
  status.console = message;
  return status;
}

std::string Word(int n, const std::string& value) {
  return ExtractWord(n, value, " ");
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Kilobytes to bytes. Values beyond the 32-bit range are held at its ends
// rather than wrapped, so a huge limit never turns into a tiny or negative
// one.
int32_t KilobytesToBytes(int32_t kilobytes) {
  const int64_t bytes = static_cast<int64_t>(kilobytes) * 1024;
  if (bytes > std::numeric_limits<int32_t>::max()) {
    return std::numeric_limits<int32_t>::max();
  }
  if (bytes < std::numeric_limits<int32_t>::min()) {
    return std::numeric_limits<int32_t>::min();
  }
  return static_cast<int32_t>(bytes);
}

ConfigStatus ParseNumberRule(const std::string& text, int32_t* number) {
  if (ParseInt(text, number)) return Ok();
  return LineError("failed to parse number " + Quoted(text));
}

std::string DirectoryPath(const std::string& value) {
  return AddBackslash(FullPath(value));
}

// LOGFILE, COMPRESSFILE: a name set earlier (or on the command line) wins.
ConfigStatus ApplyFileRule(const std::string& value,
                           std::optional<std::string>* field) {
  if (field->has_value()) return Ok();
  if (value.empty()) return LineError("filename cannot be empty");
  *field = FullPath(value);
  return Ok();
}

ConfigStatus ApplyPathRule(const std::string& value, std::string* field) {
  if (!field->empty()) return LineError("redifinition of path");
  *field = DirectoryPath(value);
  return Ok();
}

ConfigStatus ApplyPathRule(const std::string& value,
                           std::optional<std::string>* field) {
  if (field->has_value()) return LineError("redifinition of path");
  *field = DirectoryPath(value);
  return Ok();
}

ConfigStatus ApplyYesNoRule(const std::string& value, bool* field) {
  const std::string answer = UpperString(value);
  if (answer == "YES") {
    *field = true;
  } else if (answer == "NO") {
    *field = false;
  } else {
    return LineError("YES or NO expected");
  }
  return Ok();
}

ConfigStatus ApplyFlavourRule(const std::string& text, Flavour* flavour) {
  static const char* const kNames[kFlavourCount] = {"IMMEDIATE", "CRASH",
                                                    "DIRECT", "NORMAL", "HOLD"};
  const std::string upper = UpperString(text);
  for (int i = 0; i < kFlavourCount; ++i) {
    if (upper == kNames[i]) {
      *flavour = static_cast<Flavour>(i);
      return Ok();
    }
  }
  return LineError("IMMEDIATE, CRASH, DIRECT, NORMAL or HOLD expected");
}

// Parses the words of the value from `first_word` on as addresses relative
// to MainAddress and hands each one's destination (created when missing)
// to `apply`, from left to right.
template <typename Apply>
ConfigStatus ForEachAddress(Config* config, const std::string& value,
                            int first_word, Apply apply) {
  const int count = WordCount(value, " ");
  for (int i = first_word; i <= count; ++i) {
    const std::string word = Word(i, value);
    FtnAddress address = config->MainAddress;
    if (!ParseAddress(word, &address)) {
      return LineError("unable to parse address " + Quoted(word));
    }
    apply(config->FindOrCreateDestination(address, true));
  }
  return Ok();
}

ConfigStatus HandleMainAddress(Config* config, const std::string& value) {
  if (!IsNullAddress(config->MainAddress)) {
    return LineError("redefinition of MainAddress");
  }
  FtnAddress address = config->MainAddress;
  if (!ParseAddress(value, &address)) {
    return LineError("failed to parse MainAddress");
  }
  // Told at its own line: found missing at the end of the file, it would
  // be blamed on the last line.
  if (IsNullAddress(address)) {
    return LineError("mainaddress is undefined; " + Quoted(value) +
                     " gives no address (zone:net/node)");
  }
  config->MainAddress = address;
  return Ok();
}

// Appends the definitions of the compress file now in force.
ConfigStatus LoadArchivers(Config* config) {
  const std::string path = *config->CompressFile;
  int line = 0;
  std::string problem;
  switch (LoadCompressFile(path, ThisBuild(), &config->Archivers, &line,
                           &problem)) {
    case CompressFileResult::kOk:
      return Ok();
    case CompressFileResult::kOpenFailed:
      return LineError("failed to open " + path);
    case CompressFileResult::kSyntaxError:
      // The specified text first; what is wrong in the line after it.
      problem = problem.empty() ? "syntax error" : "syntax error: " + problem;
      break;
    case CompressFileResult::kUnsafeCommand:
      break;
  }
  ConfigStatus status;
  status.exit_code = kCompressSyntaxExit;
  status.console = path + "(" + IntToText(line) + "): " + problem + kLineEnd;
  return status;
}

ConfigStatus HandleCompressFile(Config* config, const std::string& value) {
  ConfigStatus status = ApplyFileRule(value, &config->CompressFile);
  if (!status.ok()) return status;
  return LoadArchivers(config);
}

ConfigStatus HandleMode(Config* config, const std::string& value) {
  if (ParseModeName(UpperString(value), &config->Mode)) return Ok();
  return LineError("unknown outbound mode " + Quoted(value));
}

ConfigStatus AddZones(const std::string& list, Domain* domain) {
  const int count = WordCount(list, ",");
  for (int i = 1; i <= count; ++i) {
    const std::string item = ExtractWord(i, list, ",");
    int32_t zone = 0;
    if (!ParseInt(item, &zone)) {
      return LineError("failed to parse zone number " + Quoted(item));
    }
    domain->Zones.push_back(zone);
  }
  if (!domain->NoMainZone && !domain->Zones.empty()) {
    domain->MainZone = domain->Zones.front();
  }
  return Ok();
}

// DOMAIN name zone[,zone...] [#outbound] [NOMAINZONE]
ConfigStatus HandleDomain(Config* config, const std::string& value) {
  auto domain = std::make_unique<Domain>();
  domain->Name = Word(1, value);
  if (domain->Name.empty()) return LineError("domain name expected");
  const std::string zones = Word(2, value);
  if (zones.empty()) return LineError("one or more zones expected");
  int next = 3;
  std::string word = Word(next, value);
  if (!word.empty() && word[0] == '#') {
    if (word.size() > 1) domain->Outbound = word.substr(1);
    word = Word(++next, value);
  }
  if (!word.empty()) {
    if (UpperString(word) != "NOMAINZONE") {
      return LineError("NOMAINZONE expected");
    }
    domain->NoMainZone = true;
  }
  ConfigStatus status = AddZones(zones, domain.get());
  if (!status.ok()) return status;
  config->Domains.push_back(std::move(domain));
  return Ok();
}

ConfigStatus HandleDefaultDomain(Config* config, const std::string& value) {
  const Domain* domain = config->FindDomainByName(value);
  if (domain == nullptr) {
    return LineError("reference to undefined domain " + Quoted(value));
  }
  config->DefaultDomain = domain;
  return Ok();
}

ConfigStatus HandleNoUnpack(Config* config, const std::string& value) {
  if (value.empty()) {
    return LineError("nounpack value cannot be empty");
  }
  config->NoUnpackMasks.push_back(UpperString(value));
  return Ok();
}

// Most often the archivers were not read yet when the line came.
const char kUnknownArchiverDetail[] =
    "; no archiver of that name was read; COMPRESSFILE must come before "
    "ARCHIVER lines";

ConfigStatus FindArchiver(const Config& config, const std::string& name,
                          const ArchiverDef** archiver) {
  *archiver = FindArchiverByName(config.Archivers, name);
  if (*archiver != nullptr) return Ok();
  return LineError("unknown archiver " + Quoted(name) + kUnknownArchiverDetail);
}

ConfigStatus HandleArchiver(Config* config, const std::string& value) {
  const std::string name = Word(1, value);
  if (name.empty()) return LineError("archiver name expected");
  const ArchiverDef* archiver = nullptr;
  ConfigStatus status = FindArchiver(*config, name, &archiver);
  if (!status.ok()) return status;
  return ForEachAddress(config, value, 2,
                        [archiver](Destination* d) { d->Archiver = archiver; });
}

ConfigStatus HandleDefaultArchiver(Config* config, const std::string& value) {
  const std::string name = Word(1, value);
  if (name.empty()) {
    return LineError("default archiver name expected");
  }
  return FindArchiver(*config, name, &config->DefaultArchiver);
}

ConfigStatus HandleFlavour(Config* config, const std::string& value) {
  Flavour flavour = Flavour::kNotSet;
  ConfigStatus status = ApplyFlavourRule(Word(1, value), &flavour);
  if (!status.ok()) return status;
  return ForEachAddress(config, value, 2,
                        [flavour](Destination* d) { d->Flavour = flavour; });
}

ConfigStatus HandleDefaultFlavour(Config* config, const std::string& value) {
  return ApplyFlavourRule(value, &config->DefaultFlavour);
}

ConfigStatus HandleNoPack(Config* config, const std::string& value) {
  if (Word(1, value).empty()) {
    return LineError("one or more addresses expected");
  }
  return ForEachAddress(config, value, 1,
                        [](Destination* d) { d->PackEnabled = false; });
}

ConfigStatus HandleNameFormat(Config* config, const std::string& value) {
  const std::string upper = UpperString(value);
  if (upper == "CRC") {
    config->NameFormat = NameFormat::kCrc;
  } else if (upper == "TIME") {
    config->NameFormat = NameFormat::kTime;
  } else if (upper == "SQUISH") {
    config->NameFormat = NameFormat::kSquish;
  } else {
    return LineError("unknown nameformat " + Quoted(value));
  }
  return Ok();
}

ConfigStatus HandleMaxArchive(Config* config, const std::string& value) {
  int32_t kilobytes = 0;
  ConfigStatus status = ParseNumberRule(value, &kilobytes);
  if (!status.ok()) return status;
  if (kilobytes != 0 && kilobytes < 16) {
    // The specified words name no keyword and no unit: both follow them.
    return LineError(
        "number GE 16 expected; MAXARCHIVE is 0 (no limit) or "
        "at least 16 kilobytes");
  }
  config->MaxArchive = KilobytesToBytes(kilobytes);
  return Ok();
}

ConfigStatus HandleUnpackWait(Config* config, const std::string& value) {
  int32_t minutes = 0;
  ConfigStatus status = ParseNumberRule(value, &minutes);
  if (!status.ok()) return status;
  if (minutes < 0) return LineError("number GE 0 expected");
  config->UnpackWaitMinutes = minutes;
  return Ok();
}

// "UNPACKLIMITS <packet> <bundle> [<reserve>]", in kilobytes, each at
// least 1.
ConfigStatus HandleUnpackLimits(Config* config, const std::string& value) {
  int64_t* const fields[] = {&config->UnpackLimits.packet,
                             &config->UnpackLimits.bundle,
                             &config->UnpackLimits.reserve};
  const int count = WordCount(value, " ");
  if (count < 2 || count > 3) {
    return LineError("UNPACKLIMITS <packet> <bundle> [<reserve>] expected");
  }
  for (int i = 0; i < count; ++i) {
    int32_t kilobytes = 0;
    ConfigStatus status = ParseNumberRule(Word(i + 1, value), &kilobytes);
    if (!status.ok()) return status;
    if (kilobytes < 1) return LineError("number GE 1 expected");
    *fields[i] = int64_t{kilobytes} * 1024;
  }
  return Ok();
}

ConfigStatus HandleBinkSentBehavior(Config* config, const std::string& value) {
  const std::string upper = UpperString(value);
  if (upper == "TRUNCATE") {
    config->BinkSentBehavior = SentBehavior::kTruncate;
  } else if (upper == "KILL") {
    config->BinkSentBehavior = SentBehavior::kKill;
  } else {
    return LineError("TRUNCATE or KILL expected");
  }
  return Ok();
}

// TREATOUTASPKT YES [kilobytes] | NO
ConfigStatus HandleTreatOutAsPkt(Config* config, const std::string& value) {
  const std::string answer = UpperString(Word(1, value));
  if (answer == "NO") {
    config->TreatOutAsPkt = false;
    return Ok();
  }
  if (answer != "YES") return LineError("YES or NO expected");
  config->TreatOutAsPkt = true;
  int32_t kilobytes = 0;
  ConfigStatus status = ParseNumberRule(Word(2, value), &kilobytes);
  if (!status.ok()) return status;
  config->TreatOutAsPktLimit = KilobytesToBytes(kilobytes);
  return Ok();
}

using KeywordHandler = ConfigStatus (*)(Config* config,
                                        const std::string& value);

// The handlers of the keywords that only apply a common rule to a field.
template <auto kField>
ConfigStatus FileKeyword(Config* config, const std::string& value) {
  return ApplyFileRule(value, &(config->*kField));
}
template <auto kField>
ConfigStatus PathKeyword(Config* config, const std::string& value) {
  return ApplyPathRule(value, &(config->*kField));
}
template <auto kField>
ConfigStatus YesNoKeyword(Config* config, const std::string& value) {
  return ApplyYesNoRule(value, &(config->*kField));
}

struct Keyword {
  const char* name;
  KeywordHandler handle;
};

// The keywords in lookup order.
const Keyword kKeywords[] = {
    {"MAINADDRESS", &HandleMainAddress},
    {"LOGFILE", &FileKeyword<&Config::LogFile>},
    {"COMPRESSFILE", &HandleCompressFile},
    {"INCOMINGDIR", &PathKeyword<&Config::IncomingDir>},
    {"UNPACKDIR", &PathKeyword<&Config::UnpackDir>},
    {"PKTDIR", &PathKeyword<&Config::PktDir>},
    {"MODE", &HandleMode},
    {"DOMAIN", &HandleDomain},
    {"DEFAULTDOMAIN", &HandleDefaultDomain},
    {"QUIET", &YesNoKeyword<&Config::Quiet>},
    {"NOUNPACK", &HandleNoUnpack},
    {"ARCHIVER", &HandleArchiver},
    {"DEFAULTARCHIVER", &HandleDefaultArchiver},
    {"FLAVOUR", &HandleFlavour},
    {"DEFAULTFLAVOUR", &HandleDefaultFlavour},
    {"NOPACK", &HandleNoPack},
    {"NAMEFORMAT", &HandleNameFormat},
    {"4DCOMPATIBLE", &YesNoKeyword<&Config::FourDCompatible>},
    {"MAXARCHIVE", &HandleMaxArchive},
    {"UNPACKWAIT", &HandleUnpackWait},
    {"UNPACKLIMITS", &HandleUnpackLimits},
    {"ADDMODE", &YesNoKeyword<&Config::AddMode>},
    {"PARANOIDALBOX", &PathKeyword<&Config::ParanoidalBox>},
    {"IGNOREBSY", &YesNoKeyword<&Config::IgnoreBsy>},
    {"BINKSENTBEHAVIOR", &HandleBinkSentBehavior},
    {"CREATEUNIQUEIFLOCKED", &YesNoKeyword<&Config::CreateUniqueIfLocked>},
    {"CREATEUNIQUEIFEXHAUSTED",
     &YesNoKeyword<&Config::CreateUniqueIfExhausted>},
    {"TREATOUTASPKT", &HandleTreatOutAsPkt},
};

// Applies the keyword when it is one of those the table keeps; false when
// it is not. The keywords of the outbound roots come from the layouts.
bool ApplyKeyword(Config* config, const std::string& keyword,
                  const std::string& value, ConfigStatus* status) {
  for (const Keyword& entry : kKeywords) {
    if (keyword == entry.name) {
      *status = entry.handle(config, value);
      return true;
    }
  }
  for (const OutboundLayout& layout : kOutboundLayouts) {
    if (keyword == layout.root_keyword) {
      *status = ApplyPathRule(value, &config->Root(layout.mode));
      return true;
    }
  }
  return false;
}

// The checks made once the whole file has been read.
ConfigStatus CheckLoadedConfig(Config* config) {
  if (IsNullAddress(config->MainAddress)) {
    return LineError("mainaddress is undefined");
  }
  if (config->Archivers.empty()) {
    return LineError("at least one archived must be defined");
  }
  if (config->IncomingDir.empty()) {
    return LineError("IncomingDir is undefined");
  }
  if (config->UnpackDir.empty()) config->UnpackDir = config->IncomingDir;
  if (config->PktDir.empty()) {
    return LineError("PktDir is undefined");
  }
  return Ok();
}

// The one loop over the lines of a configuration, whether they come from
// the file (TextFileReader) or from a text (TextLineSplitter); then the end
// checks.
template <typename Lines>
ConfigStatus ReadConfigLines(Config* config, ConfigReader* reader,
                             Lines* lines) {
  std::string line;
  while (lines->ReadLine(&line)) {
    ConfigStatus status = reader->ParseLine(line);
    if (!status.ok()) return status;
  }
  return reader->AtLine(CheckLoadedConfig(config));
}

// A configured directory that is missing is made, and told.
void CreateConfiguredDirectory(const Config& config, const char* keyword,
                               const std::string& directory) {
  MakeConfiguredDirectory(config.LogFile.value_or(""), keyword, directory);
}

void EndOnFailure(const ConfigStatus& status) {
  if (status.ok()) return;
  SayProblem(status.console);
  ExitProgram(status.exit_code);
}

}  // namespace

std::string InternalErrorText() {
  return WithLineEnds("BRAIN IS DEAD, BABY.\n\nBrain is dead...\n");
}

ConfigStatus ConfigReader::Error(const std::string& message) const {
  ConfigStatus status;
  status.exit_code = kConfigErrorExit;
  status.console = config_->ConfigFile + "(" + IntToText(line_number_) +
                   "): " + message + kLineEnd;
  return status;
}

ConfigStatus ConfigReader::AtLine(const ConfigStatus& status) const {
  if (status.exit_code != kConfigErrorExit) return status;
  return Error(status.console);
}

std::string DefaultConfigFileName() {
  return ForceExtension(ProgramPath(), "ctl");
}

ConfigStatus ConfigReader::ParseLine(const std::string& text) {
  ++line_number_;
  std::string line = CutText(text);
  ReplaceChar(&line, '\t', ' ');
  line = TrimSpaces(line);
  if (line.empty() || line[0] == ';') return Ok();
  const std::string keyword = UpperString(Word(1, line));
  const std::string value = TrimSpaces(TextAfterSpaces(line, 1));
  ConfigStatus status;
  if (ApplyKeyword(config_, keyword, value, &status)) return AtLine(status);
  return Error("unrecognized keyword " + Quoted(keyword));
}

ConfigStatus ConfigReader::ReadText(const std::string& text) {
  TextLineSplitter lines(TextLineSplitter::FromString(text));
  return ReadConfigLines(config_, this, &lines);
}

ConfigStatus ReadConfigText(Config* config, const std::string& text) {
  return ConfigReader(config).ReadText(text);
}

void FinishLoading(Config* config, LoadEffect effect) {
  if (effect == LoadEffect::kMakeDirectories) {
    CreateConfiguredDirectory(*config, "INCOMINGDIR", config->IncomingDir);
    CreateConfiguredDirectory(*config, "UNPACKDIR", config->UnpackDir);
    CreateConfiguredDirectory(*config, "PKTDIR", config->PktDir);
  }
  const Domain* domain = config->FindDomainByZone(config->MainAddress.Zone);
  if (domain == nullptr) domain = config->DefaultDomain;
  config->MainDomainAddress =
      Config::FillDomainAddress(config->MainAddress, domain);
}

ConfigStatus ConfigReader::ReadFile(LoadEffect effect) {
  if (config_->ConfigFile.empty()) {
    config_->ConfigFile = DefaultConfigFileName();
  }
  TextFileReader reader;
  if (const int rc = reader.Open(config_->ConfigFile)) {
    return Error("failed to open: " + ErrorText(rc));
  }
  ConfigStatus status = ReadConfigLines(config_, this, &reader);
  reader.Close();
  if (status.ok()) FinishLoading(config_, effect);
  return status;
}

ConfigStatus ReadConfigFile(Config* config, LoadEffect effect) {
  return ConfigReader(config).ReadFile(effect);
}

ConfigStatus CheckAndResolveConfig(Config* config, LoadEffect effect) {
  ConfigStatus status;
  if (FindLayout(config->Mode) == nullptr) {
    status.exit_code = 255;
    status.console = InternalErrorText();
    return status;
  }
  // The outbound objects are built on the roots of the modes the build
  // offers; after a load that made nothing, a root may be missing.
  const bool has_root = config->Root(config->Mode).has_value();
  const bool built = has_root && IsModeSupported(ThisBuild(), config->Mode);
  const bool root_missing = effect == LoadEffect::kTouchNothing && has_root;
  if (!built && !root_missing) {
    status.exit_code = 255;
    // The line of its own names the keyword the outbound lacks.
    status.console = std::string(ModeName(config->Mode)) +
                     " was not correctly defined." + kLineEnd + "no " +
                     FindLayout(config->Mode)->root_keyword +
                     " line names its outbound" + kLineEnd;
    return status;
  }
  for (auto& entry : config->Destinations) {
    config->ResolveDestination(&entry.second);
  }
  return status;
}

void LoadConfig(Config* config, LoadEffect effect) {
  EndOnFailure(ReadConfigFile(config, effect));
}

void ValidateConfig(Config* config, LoadEffect effect) {
  EndOnFailure(CheckAndResolveConfig(config, effect));
}

}  // namespace bundor
