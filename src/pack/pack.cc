#include "pack/pack.h"

#include "config/config.h"
#include "support/log.h"

namespace bundor {

void Pack(Config* config) {
  LogLine(config->LogFile.value_or(""), kMarkPack, "Nothing to pack.");
}

}  // namespace bundor
