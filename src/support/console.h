// What the program says on the console, and how a run went. A normal run
// says everything on standard output, as ever. A quiet run (-q, for cron
// and scripts) says only what went wrong or was kept back, on standard
// error, and ends with a status that tells whether everything asked was
// done.
#ifndef BUNDOR_SUPPORT_CONSOLE_H_
#define BUNDOR_SUPPORT_CONSOLE_H_

#include <string>

namespace bundor {

// The exit status of a quiet run in which a packet or bundle failed or was
// kept back, or a command could not do its work.
constexpr int kExitTrouble = 1;

void SetQuietConsole(bool quiet);
bool IsQuietConsole();

// Text that is news only to somebody watching: the banner, the idle lines,
// progress. Dropped in a quiet run.
void SayNote(const std::string& text);

// Text about a problem: standard output in a normal run, standard error in
// a quiet one.
void SayProblem(const std::string& text);

// Records that something asked was not done; a quiet run then ends with
// kExitTrouble.
void CountTrouble();
int TroubleCount();
void ForgetTroubleForTesting();

}  // namespace bundor

#endif  // BUNDOR_SUPPORT_CONSOLE_H_
