/*
 * Keeps the quiet flag and the trouble count as state shared across the file. The Say functions
 * route text by the flag. CountTrouble adds to a count that only ForgetTroubleForTesting resets.
 */
#include "support/console.h"

#include "support/platform/platform.h"

namespace bundor {

namespace {

bool g_quiet = false;
int g_trouble = 0;

}  // namespace

void SetQuietConsole(bool quiet) { g_quiet = quiet; }

bool IsQuietConsole() { return g_quiet; }

void SayNote(const std::string& text) {
  if (!g_quiet) ConsoleWrite(text);
}

void SayProblem(const std::string& text) {
  if (g_quiet) {
    ErrorWrite(text);
  } else {
    ConsoleWrite(text);
  }
}

void CountTrouble() { ++g_trouble; }

int TroubleCount() { return g_trouble; }

void ForgetTroubleForTesting() { g_trouble = 0; }

}  // namespace bundor
