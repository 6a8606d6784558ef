// The reader of the main configuration file. LoadConfig and ValidateConfig
// end the process on any error, as the program requires; the functions
// that return a ConfigStatus do the same work without ending it, so that
// tests and fuzzers can see every message.
#ifndef BUNDOR_CONFIG_CONFIG_READER_H_
#define BUNDOR_CONFIG_CONFIG_READER_H_

#include <cstdint>
#include <string>

namespace bundor {

class Config;

// What loading the configuration may do on the disk.
enum class LoadEffect {
  // Makes the working directories and the outbound roots that are missing.
  kMakeDirectories,
  // Makes nothing, for commands that only look: an outbound object is built
  // only on a root that exists.
  kTouchNothing,
};

// The outcome of a configuration step: exit code 0 to go on, otherwise the
// code to end the process with and the console text to print first.
struct ConfigStatus {
  int exit_code = 0;
  std::string console;

  bool ok() const { return exit_code == 0; }
};

// The three lines of an internal error: a state that the program's own
// checks should have made impossible (the driver's and the reader's).
std::string InternalErrorText();

// The program's own full path with the extension "ctl".
std::string DefaultConfigFileName();

// Reads one configuration file or text into a Config, counting its lines
// for the errors it tells.
class ConfigReader {
 public:
  explicit ConfigReader(Config* config) : config_(config) {}

  // Handles one line of the configuration file: counts it, and applies its
  // keyword. Blank lines and comments only count.
  ConfigStatus ParseLine(const std::string& line);
  // ReadConfigText and ReadConfigFile below.
  ConfigStatus ReadText(const std::string& text);
  ConfigStatus ReadFile(LoadEffect effect = LoadEffect::kMakeDirectories);

  // Lines of the configuration read so far.
  int32_t LineNumber() const { return line_number_; }
  // "<ConfigFile>(<LineNumber>): <message>" and the line end, exit code 255.
  ConfigStatus Error(const std::string& message) const;
  // An error of the reading told at the line read last; any other status
  // as it is.
  ConfigStatus AtLine(const ConfigStatus& status) const;

 private:
  Config* config_;
  int32_t line_number_ = 0;
};

// Reads the lines of a configuration text (line ends CR, CR LF or LF;
// Ctrl-Z ends it; lines cut to 255 characters) and makes the end checks.
// Touches no file except a compress file named in the text.
ConfigStatus ReadConfigText(Config* config, const std::string& text);

// After a successful read: creates the working directories and fills
// MainDomainAddress. The outbound objects of the configured roots are the
// run's (Outbounds), built next.
void FinishLoading(Config* config,
                   LoadEffect effect = LoadEffect::kMakeDirectories);

// The whole of LoadConfig: sets the default ConfigFile when none is set,
// reads the file, makes the end checks and finishes the loading.
ConfigStatus ReadConfigFile(Config* config,
                            LoadEffect effect = LoadEffect::kMakeDirectories);

// The whole of ValidateConfig: checks that Mode has an outbound and resolves
// every destination again. After a load that made nothing, a configured
// root that does not exist leaves the run without an outbound, and that is
// no error.
ConfigStatus CheckAndResolveConfig(
    Config* config, LoadEffect effect = LoadEffect::kMakeDirectories);

// ReadConfigFile; on failure prints the text and ends the process.
void LoadConfig(Config* config,
                LoadEffect effect = LoadEffect::kMakeDirectories);

// CheckAndResolveConfig; on failure prints the text and ends the process.
void ValidateConfig(Config* config,
                    LoadEffect effect = LoadEffect::kMakeDirectories);

}  // namespace bundor

#endif  // BUNDOR_CONFIG_CONFIG_READER_H_
