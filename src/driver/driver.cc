#include "driver/driver.h"

#include <memory>

#include "config/config.h"
#include "config/config_reader.h"
#include "driver/command_line.h"
#include "outbound/outbound_layout.h"
#include "pack/pack.h"
#include "support/build.h"
#include "support/console.h"
#include "support/paths.h"
#include "support/platform/platform.h"
#include "unpack/unpack.h"

namespace bundor {
namespace {

// The commands, one row each, dispatched by their letter in CommandList.
struct CommandRow {
  char letter;
  void (*run)(Config*);
};
const CommandRow kCommands[] = {
    {'P', &Pack},
    {'U', [](Config* config) { Unpack(*config); }},
};

// The configuration of the run while it lives. Refusals end the process at
// once without cleanup, as specified; this reference keeps the
// configuration reachable until then, so that memory checkers do not take
// it for lost.
Config* volatile g_live_config = nullptr;

[[noreturn]] void Usage() {
  SayProblem(kUsageText);
  ExitProgram(255);
}

[[noreturn]] void InternalError() {
  SayProblem(kInternalErrorText);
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
std::string ApplySecondPass(const std::vector<std::string>& words,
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
  return pass.command_list;
}

void CheckModeAndFormat(const Config& config) {
  if (!IsModeSupported(ThisBuild(), config.Mode)) {
    SayProblem(UnsupportedModeLine(ThisBuild(), config.Mode));
    ExitProgram(255);
  }
}

// Runs the commands in order. An interrupt lets the command in hand finish
// its item and stops the rest.
void RunCommands(const std::string& command_list, Config* config) {
  for (char letter : command_list) {
    if (InterruptRequested()) return;
    const CommandRow* row = nullptr;
    for (const CommandRow& candidate : kCommands) {
      if (candidate.letter == letter) row = &candidate;
    }
    if (row == nullptr) InternalError();
    row->run(config);
  }
}

// The directories the run works in, as they are on disk: a packet or
// bundle listed there is then removed or renamed by exactly its own name.
void UseDirectoriesOnDisk(Config* config) {
  config->IncomingDir = NameOnDisk(config->IncomingDir);
  config->UnpackDir = NameOnDisk(config->UnpackDir);
  config->PktDir = NameOnDisk(config->PktDir);
}

// Answers --help and --version; false when neither was asked for.
bool AnswerInfoRequest(const std::vector<std::string>& words) {
  switch (ReadInfoRequest(words)) {
    case InfoRequest::kHelp:
      ConsoleWrite(std::string(kBannerText) + kUsageText);
      return true;
    case InfoRequest::kVersion:
      ConsoleWrite(kVersionText);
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
  SayNote(kBannerText);
  if (words.empty()) Usage();
  const int64_t baseline = HeapUsage();
  {
    NameMemory names;
    auto config = std::make_unique<Config>();
    g_live_config = config.get();
    ApplyFirstPass(words, config.get());
    LoadConfig(config.get());
    std::string command_list = ApplySecondPass(words, config.get());
    CheckModeAndFormat(*config);
    ValidateConfig(config.get());
    UseDirectoriesOnDisk(config.get());
    if (config->Mode == OutboundMode::kLbso &&
        config->NameFormat == NameFormat::kSquish) {
      SayProblem(
          "Tarvo told that LBSO and Squish nameformat is incompatible.\r\n");
      ExitProgram(255);
    }
    if (command_list.empty()) Usage();
    RunCommands(command_list, config.get());
    g_live_config = nullptr;
  }
  SayProblem(LeakReport(baseline, HeapUsage()));
  if (InterruptRequested()) return 255;
  // Only a quiet run tells by its status that something was not done.
  return IsQuietConsole() && TroubleCount() > 0 ? kExitTrouble : 0;
}

}  // namespace bundor
