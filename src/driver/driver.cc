#include "driver/driver.h"

#include <algorithm>
#include <memory>

#include "config/config.h"
#include "config/config_reader.h"
#include "driver/check.h"
#include "driver/command_line.h"
#include "driver/status.h"
#include "outbound/outbound_layout.h"
#include "outbound/outbounds.h"
#include "pack/pack.h"
#include "support/build.h"
#include "support/console.h"
#include "support/log.h"
#include "support/paths.h"
#include "support/platform/platform.h"
#include "unpack/unpack.h"

namespace bundor {
namespace {

// The commands, one row each, dispatched by their letter in CommandList.
// Each gives the exit status it asks for (0 for PACK and UNPACK, whose
// outcome only the log tells).
struct CommandRow {
  char letter;
  int (*run)(const Config&, Outbounds*, const SecondPass&);
};
const CommandRow kCommands[] = {
    {'P',
     [](const Config& config, Outbounds* outbounds, const SecondPass&) {
       Pack(config, outbounds);
       return 0;
     }},
    {'U',
     [](const Config& config, Outbounds*, const SecondPass&) {
       Unpack(config);
       return 0;
     }},
    {'C', [](const Config& config, Outbounds* outbounds,
             const SecondPass&) { return RunCheck(config, *outbounds); }},
    {'S',
     [](const Config& config, Outbounds* outbounds, const SecondPass& pass) {
       return RunStatus(config, *outbounds,
                        pass.json ? StatusForm::kJson : StatusForm::kTable);
     }},
};

// The configuration and the outbounds of the run while they live. Refusals
// end the process at once without cleanup, as specified; these references
// keep them reachable until then, so that memory checkers do not take them
// for lost.
Config* volatile g_live_config = nullptr;
Outbounds* volatile g_live_outbounds = nullptr;

[[noreturn]] void Usage() {
  SayProblem(UsageText());
  ExitProgram(255);
}

[[noreturn]] void InternalError() {
  SayProblem(InternalErrorText());
  ExitProgram(255);
}

void ApplyFirstPass(const std::vector<std::string>& words, Config* config) {
  FirstPass pass = ReadFirstPass(words);
  if (pass.config_file) config->ConfigFile = FullPath(*pass.config_file);
  if (pass.log_file) config->LogFile = FullPath(*pass.log_file);
  if (pass.compress_file) config->CompressFile = FullPath(*pass.compress_file);
}

std::string DirectoryArgument(const std::string& argument) {
  return AddBackslash(FullPath(argument));
}

// Applies the overriding switches after the configuration has been read;
// the directories they name are not created.
SecondPass ApplySecondPass(const std::vector<std::string>& words,
                           Config* config) {
  SecondPass pass = ReadSecondPass(words);
  if (!pass.error.empty()) {
    SayProblem(pass.error);
    ExitProgram(255);
  }
  if (pass.incoming_dir) {
    config->IncomingDir = DirectoryArgument(*pass.incoming_dir);
  }
  if (pass.unpack_dir) config->UnpackDir = DirectoryArgument(*pass.unpack_dir);
  if (pass.pkt_dir) config->PktDir = DirectoryArgument(*pass.pkt_dir);
  if (pass.mode) config->Mode = *pass.mode;
  if (pass.enable_all_packing) config->EnableAllPacking();
  if (pass.clear_no_unpack) config->NoUnpackMasks.clear();
  return pass;
}

// A run of commands that only look (CHECK, STATUS) makes no directory;
// with PACK or UNPACK among them the run prepares the disk as ever.
LoadEffect EffectOf(const std::vector<std::string>& words) {
  const std::string commands = ReadSecondPass(words).command_list;
  const bool looks = commands.find_first_of("CS") != std::string::npos;
  const bool works = commands.find_first_of("PU") != std::string::npos;
  return looks && !works ? LoadEffect::kTouchNothing
                         : LoadEffect::kMakeDirectories;
}

void CheckModeAndFormat(const Config& config) {
  if (!IsModeSupported(ThisBuild(), config.Mode)) {
    SayProblem(UnsupportedModeLine(ThisBuild(), config.Mode));
    ExitProgram(255);
  }
}

// Runs the commands in order and gives the highest status they asked for.
// An interrupt lets the command in hand finish its item and stops the rest.
int RunCommands(const SecondPass& pass, const Config& config,
                Outbounds* outbounds) {
  int status = 0;
  for (char letter : pass.command_list) {
    if (InterruptRequested()) break;
    const CommandRow* row = nullptr;
    for (const CommandRow& candidate : kCommands) {
      if (candidate.letter == letter) row = &candidate;
    }
    if (row == nullptr) InternalError();
    status = std::max(status, row->run(config, outbounds, pass));
  }
  return status;
}

// The directories the run works in, as they are on disk: a packet or
// bundle listed there is then removed or renamed by exactly its own name.
void UseDirectoriesOnDisk(Config* config) {
  config->IncomingDir = NameOnDisk(config->IncomingDir);
  config->UnpackDir = NameOnDisk(config->UnpackDir);
  config->PktDir = NameOnDisk(config->PktDir);
}

// The outbound objects of the configured roots, built once the
// configuration is loaded; a missing root is made unless the run only
// looks.
std::unique_ptr<Outbounds> MakeOutbounds(const Config& config,
                                         LoadEffect effect) {
  auto outbounds = std::make_unique<Outbounds>();
  g_live_outbounds = outbounds.get();
  outbounds->Build(config.Roots(), effect == LoadEffect::kMakeDirectories,
                   config.LogFile.value_or(""));
  return outbounds;
}

// Answers --help and --version; false when neither was asked for.
bool AnswerInfoRequest(const std::vector<std::string>& words) {
  switch (ReadInfoRequest(words)) {
    case InfoRequest::kHelp:
      ConsoleWrite(BannerText() + UsageText());
      return true;
    case InfoRequest::kVersion:
      ConsoleWrite(VersionText());
      return true;
    case InfoRequest::kNone:
      break;
  }
  return false;
}

}  // namespace

int RunBundor(const std::vector<std::string>& words) {
  if (AnswerInfoRequest(words)) return 0;
  SetQuietConsole(ReadFirstPass(words).quiet);
  // The JSON of STATUS is all that a monitoring script reads.
  if (!ReadSecondPass(words).json) SayNote(BannerText());
  if (words.empty()) Usage();
  // Each run tells its problems anew; what it told is gone with it.
  ForgetToldProblems();
  const int64_t baseline = HeapUsage();
  int status = 0;
  {
    NameMemory names;
    auto config = std::make_unique<Config>();
    g_live_config = config.get();
    ApplyFirstPass(words, config.get());
    const LoadEffect effect = EffectOf(words);
    LoadConfig(config.get(), effect);
    std::unique_ptr<Outbounds> outbounds = MakeOutbounds(*config, effect);
    const SecondPass pass = ApplySecondPass(words, config.get());
    CheckModeAndFormat(*config);
    ValidateConfig(config.get(), effect);
    outbounds->Choose(config->Mode, config->IgnoreBsy);
    UseDirectoriesOnDisk(config.get());
    if (config->Mode == OutboundMode::kLbso &&
        config->NameFormat == NameFormat::kSquish) {
      SayProblem(WithLineEnds(
          "Tarvo told that LBSO and Squish nameformat is incompatible.\n"));
      ExitProgram(255);
    }
    if (pass.command_list.empty()) Usage();
    status = RunCommands(pass, *config, outbounds.get());
    g_live_outbounds = nullptr;
    g_live_config = nullptr;
    ForgetToldProblems();
  }
  SayProblem(LeakReport(baseline, HeapUsage()));
  if (InterruptRequested()) return 255;
  // Only a quiet run tells by its status that something was not done.
  if (IsQuietConsole() && TroubleCount() > 0) {
    status = std::max(status, kExitTrouble);
  }
  return status;
}

}  // namespace bundor
