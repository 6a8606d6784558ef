// The test helpers realised with Win32 services, for the Windows build
// (run under Wine here). Paths use the backslash; Sub() turns the slashes of
// a relative name into backslashes, so that tests can name sub-paths the
// same way on every platform.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "testing/process_start_win32.h"
#include "testing/test_util.h"

namespace bundor {
namespace testing {

namespace {

// A path of the build machine, as the compile definitions give it, in the
// form Windows programs take: under Wine the root "/" is drive Z:.
std::string WindowsPath(std::string path) {
  // A POSIX path gains the drive prefix before its slashes turn, so "/src/build/bundor" becomes
  // "Z:\src\build\bundor"; a path that does not start with "/" only has its slashes replaced.
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// Both separators count, because callers pass paths built with either one.
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Removes depth-first: each entry below `path` is emptied and deleted before the directory itself,
// and every failure is ignored, so a tree that cannot be removed in full is left in part.
void RemoveTree(const std::string& path) {
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((path + "\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::string name = data.cFileName;
      if (name == "." || name == "..") continue;
      std::string child = path + "\\" + name;
      // Clearing the attributes first lets read-only files and directories be deleted, as the
      // POSIX cleanup does with its chmod.
      SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(child);
      } else {
        DeleteFileA(child.c_str());
      }
    } while (FindNextFileA(find, &data));
    FindClose(find);
  }
  // Runs even when the listing failed, so an empty directory with no readable entries still goes.
  RemoveDirectoryA(path.c_str());
}

}  // namespace

ScopedTempDir::ScopedTempDir() {
  char base[MAX_PATH + 1];
  // GetTempPathA gives the length without the terminating null, or the size it would need when the
  // buffer is too small; both that case and failure fall back to the current directory.
  DWORD n = GetTempPathA(sizeof base, base);
  std::string root = n > 0 && n < sizeof base ? std::string(base, n) : ".\\";
  if (!IsSeparator(root.back())) root += "\\";
  // The counter is shared by every object in this process and the process id is in the name, so
  // two test processes do not pick the same name; an existing name makes CreateDirectoryA fail and
  // the next number is tried.
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::string candidate = root + "bundor_test_" +
                            std::to_string(GetCurrentProcessId()) + "_" +
                            std::to_string(++counter);
    if (CreateDirectoryA(candidate.c_str(), nullptr)) {
      path_ = candidate;
      return;
    }
  }
  // After 1000 failures path_ stays empty, which the destructor takes as nothing to remove.
  ADD_FAILURE() << "cannot create a temporary directory under " << root;
}

ScopedTempDir::~ScopedTempDir() {
  if (!path_.empty()) RemoveTree(path_);
}

// With path_ "C:\T\bundor_test_7_1", Sub("a/b.pkt") gives "C:\T\bundor_test_7_1\a\b.pkt".
std::string ScopedTempDir::Sub(const std::string& relative) const {
  std::string sub = relative;
  std::replace(sub.begin(), sub.end(), '/', '\\');
  return path_ + "\\" + sub;
}

// Creates each prefix that ends before a separator and then the whole path; starting at 1 skips a
// leading separator, and a prefix ending in ':' is a drive, not a directory. For "C:\a\b", "C:" is
// skipped and "C:\a" and "C:\a\b" are created; the failures for directories that already exist are
// ignored.
void MakeDirs(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || IsSeparator(path[i])) {
      std::string partial = path.substr(0, i);
      if (!partial.empty() && partial.back() != ':') {
        CreateDirectoryA(partial.c_str(), nullptr);
      }
    }
  }
}

void WriteFile(const std::string& path, const std::string& content) {
  // Either separator ends the directory part; a slash at index 0 leaves nothing to create.
  size_t slash = path.find_last_of("\\/");
  if (slash != std::string::npos && slash > 0) MakeDirs(path.substr(0, slash));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) {
  // True for directories as well as files.
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::string> ListDir(const std::string& path) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA data;
  // Entries come back in the file system's order, hence the sort below, which is byte-wise.
  HANDLE find = FindFirstFileA((path + "\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    std::string name = data.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(find, &data));
  FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

// Low byte first, and only the low 16 bits of `value` are kept: 0x100 is written as the bytes
// 0x00, 0x01.
void Put16(std::string* s, size_t at, int value) {
  (*s)[at] = static_cast<char>(value & 0xFF);
  (*s)[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

}  // namespace

std::string MakePacket(int zone, int net, int node, int point,
                       const std::string& body) {
  // The header bytes that no Put16 call sets stay zero.
  std::string h(58, '\0');
  Put16(&h, 0, 1);       // origin node
  Put16(&h, 2, node);    // destination node
  Put16(&h, 4, 2026);    // year
  Put16(&h, 18, 2);      // packet type 2
  Put16(&h, 20, 5020);   // origin net
  Put16(&h, 22, net);    // destination net
  Put16(&h, 34, zone);   // origin zone (FSC-0039)
  Put16(&h, 36, zone);   // destination zone (FSC-0039)
  Put16(&h, 40, 0x100);  // capability word copy
  Put16(&h, 44, 0x001);  // capability word
  Put16(&h, 46, 2);      // origin zone
  Put16(&h, 48, zone);   // destination zone
  Put16(&h, 50, 0);      // origin point
  Put16(&h, 52, point);  // destination point
  return h + body;
}

namespace {

// One argument in the form the C runtime splits back into the same word.
std::string QuoteArgument(const std::string& arg) {
  // A non-empty word with no blank or quote needs no quoting; an empty word becomes "" so that it
  // survives as its own argument.
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
    return arg;
  }
  std::string quoted = "\"";
  // Backslashes are counted and written only once the next character is known, because their
  // meaning depends on it.
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Before a quote every backslash is doubled and one more escapes the quote: the word a\"b
    // comes out as "a\\\"b".
    size_t doubled = c == '"' ? 2 * backslashes + 1 : backslashes;
    quoted.append(doubled, '\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  // Trailing backslashes are doubled so that the closing quote stays a quote: "C:\my dir\" is
  // written as "C:\my dir\\".
  quoted.append(2 * backslashes, '\\');
  return quoted + "\"";
}

std::string UpperName(const std::string& item) {
  // The search for '=' starts at index 1, so a name that itself begins with '=' keeps that
  // character; an item with no '=' is all name.
  std::string name = item.substr(0, item.find('=', 1));
  for (char& c : name) c = static_cast<char>(std::toupper(c));
  return name;
}

// The environment of the test with the "NAME=value" items of `extra`
// replacing variables of the same name (the case of names is ignored).
std::string EnvironmentBlock(const std::vector<std::string>& extra) {
  // Keyed by the upper-case name, so an item of `extra` replaces a test variable whatever its
  // case, and the block comes out ordered by that key.
  std::map<std::string, std::string> items;
  char* strings = GetEnvironmentStringsA();
  for (const char* p = strings; p != nullptr && *p != '\0';
       p += std::strlen(p) + 1) {
    items[UpperName(p)] = p;
  }
  if (strings != nullptr) FreeEnvironmentStringsA(strings);
  for (const std::string& item : extra) items[UpperName(item)] = item;
  std::string block;
  // Each item ends in a null and one more null ends the block.
  for (const auto& item : items) block += item.second + '\0';
  return block + '\0';
}

// An inheritable handle to a fresh temporary file that collects output.
HANDLE OutputFile(std::string* path) {
  char dir[MAX_PATH + 1];
  char name[MAX_PATH + 1];
  // GetTempFileNameA with 0 creates the file under a fresh name; CREATE_ALWAYS then reopens it
  // empty.
  if (GetTempPathA(sizeof dir, dir) == 0 ||
      GetTempFileNameA(dir, "out", 0, name) == 0) {
    return INVALID_HANDLE_VALUE;
  }
  *path = name;
  // Inheritable, so the child can write to it through its standard handles.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  return CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY,
                     nullptr);
}

// The process handle belongs to whoever receives it and is closed by WaitForExit.
struct Started {
  HANDLE process = nullptr;
  DWORD id = 0;
};

// Starts `argv` with the given standard handles (which must be inheritable).
bool StartProcess(const std::vector<std::string>& argv, const std::string& dir,
                  const std::vector<std::string>& env, HANDLE in, HANDLE out,
                  HANDLE err, Started* started, DWORD flags = 0) {
  std::string line;
  for (const std::string& arg : argv) {
    line += (line.empty() ? "" : " ") + QuoteArgument(arg);
  }
  // CreateProcessA takes a writable buffer, so the line is copied into one.
  std::vector<char> command(line.begin(), line.end());
  command.push_back('\0');
  std::string block = EnvironmentBlock(env);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION info = {};
  // Inheritance is on for the standard handles, so the child also gets every other inheritable
  // handle open here; StartHolder turns it off for its own pipe ends for that reason.
  if (!CreateTestProcess(command.data(), TRUE, flags, &block[0],
                         dir.empty() ? nullptr : dir.c_str(), &startup,
                         &info)) {
    return false;
  }
  // Only the process handle is kept.
  CloseHandle(info.hThread);
  started->process = info.hProcess;
  started->id = info.dwProcessId;
  return true;
}

int WaitForExit(HANDLE process) {
  WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  // The cast makes exit codes with the high bit set come out negative.
  return static_cast<int32_t>(code);
}

}  // namespace

RunResult RunProgram(const std::vector<std::string>& argv,
                     const std::string& dir,
                     const std::vector<std::string>& env) {
  RunResult result;
  std::string out_path, err_path;
  // Files rather than pipes collect the output, so no read loop is needed while the child runs.
  HANDLE out = OutputFile(&out_path);
  HANDLE err = OutputFile(&err_path);
  Started child;
  bool ok = out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
            StartProcess(argv, dir, env, GetStdHandle(STD_INPUT_HANDLE), out,
                         err, &child);
  // Taken before CloseHandle can change the last error.
  DWORD error = ok ? 0 : GetLastError();
  // Closing our copies leaves the child as the only writer of these files, which are read only
  // after it has ended.
  if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
  if (err != INVALID_HANDLE_VALUE) CloseHandle(err);
  if (ok) result.exit_code = WaitForExit(child.process);
  // When a file could not be made its path is empty, and the read gives "" and the delete fails
  // harmlessly.
  result.out = ReadFile(out_path);
  result.err = ReadFile(err_path);
  DeleteFileA(out_path.c_str());
  DeleteFileA(err_path.c_str());
  // A failed start keeps exit_code at -1; argv must not be empty.
  if (!ok) ADD_FAILURE() << "cannot start " << argv[0] << ", error " << error;
  return result;
}

int Shell(const std::string& command) {
  const char* comspec = std::getenv("COMSPEC");
  // The exit code of cmd.exe /C, or -1 when it could not be started.
  RunResult run = RunProgram({comspec ? comspec : "cmd.exe", "/C", command});
  return run.exit_code;
}

std::string BundorBinary() { return WindowsPath(BUNDOR_BINARY); }

RunResult RunBundor(const std::vector<std::string>& args,
                    const std::string& dir,
                    const std::vector<std::string>& env) {
  std::vector<std::string> argv = {BundorBinary()};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, dir, env);
}

bool HaveProgram(const std::string& name) {
  // Only a Windows program counts: under Wine the PATH also names the
  // directories of the build machine, whose programs cmd.exe cannot run.
  std::string program = name;
  // "lha" is looked for as "lha.exe"; a name with a dot is taken as it is.
  if (program.find('.') == std::string::npos) program += ".exe";
  char found[MAX_PATH + 1];
  return SearchPathA(nullptr, program.c_str(), nullptr, sizeof found, found,
                     nullptr) != 0;
}

std::string TinyarcBinary() { return WindowsPath(BUNDOR_TINYARC); }

std::string FixturePath(const std::string& name) {
  return WindowsPath(std::string(BUNDOR_FIXTURE_DIR) + "/" + name);
}

void SetFileTime(const std::string& path, int year, int month, int day,
                 int hour, int minute, int second) {
  SYSTEMTIME local = {};
  local.wYear = static_cast<WORD>(year);
  local.wMonth = static_cast<WORD>(month);
  local.wDay = static_cast<WORD>(day);
  local.wHour = static_cast<WORD>(hour);
  local.wMinute = static_cast<WORD>(minute);
  local.wSecond = static_cast<WORD>(second);
  SYSTEMTIME utc;
  FILETIME when;
  // FILE_FLAG_BACKUP_SEMANTICS lets this open directories as well as files.
  HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  // The date is read in the current time zone and turned into UTC; creation, access and
  // modification times all get the same value.
  bool ok = file != INVALID_HANDLE_VALUE &&
            TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) &&
            SystemTimeToFileTime(&utc, &when) &&
            ::SetFileTime(file, &when, &when, &when);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  if (!ok) ADD_FAILURE() << "cannot set the time of " << path;
}

// ---------------------------------------------------------------------------
// Files held open by another process: the test archiver's "hold" command,
// which keeps the file open until its standard input ends.

namespace {

struct Holder {
  HANDLE process = nullptr;
  // Closing this ends the holder's standard input, which tells it to let go of the file.
  HANDLE input = nullptr;  // our end of the holder's standard input
};

// Keyed by process id, filled by StartHolder and emptied by StopProcess.
std::map<int, Holder>& Holders() {
  static std::map<int, Holder> holders;
  return holders;
}

// Starts a holder of `path`; its id once it holds the file, else -1.
int StartHolder(const std::string& path) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE in_read, in_write, out_read, out_write;
  if (!CreatePipe(&in_read, &in_write, &inherit, 0)) return -1;
  if (!CreatePipe(&out_read, &out_write, &inherit, 0)) return -1;
  // Our pipe ends must not be inherited: a holder that kept a copy of in_write would never see its
  // input end.
  SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  Started child;
  bool started =
      StartProcess({TinyarcBinary(), "hold", path}, "", {}, in_read, out_write,
                   GetStdHandle(STD_ERROR_HANDLE), &child);
  // Once the child holds its ends, closing ours means a holder that dies before answering makes
  // ReadFile fail instead of waiting for ever.
  CloseHandle(in_read);
  CloseHandle(out_write);
  char said[8] = {};
  DWORD got = 0;
  // The holder answers "held" once it has the file open; anything else is failure.
  bool holding = started && ::ReadFile(out_read, said, 4, &got, nullptr) &&
                 got == 4 && std::memcmp(said, "held", 4) == 0;
  CloseHandle(out_read);
  if (!holding) {
    // Ending its input makes a started holder exit, so the wait below returns.
    CloseHandle(in_write);
    if (started) WaitForExit(child.process);
    return -1;
  }
  Holders()[static_cast<int>(child.id)] = {child.process, in_write};
  return static_cast<int>(child.id);
}

}  // namespace

FileHolder::FileHolder(const std::string& path) {
  pid_ = StartHolder(path);
  holding_ = pid_ > 0;
  if (!holding_) ADD_FAILURE() << "the child could not open " << path;
}

FileHolder::~FileHolder() { StopProcess(pid_); }

// The flags are not used here: the file is held the way the test archiver's hold command opens it.
int HoldFileOpen(const std::string& path, int) { return StartHolder(path); }

// Only ids from StartHolder are known; any other id, -1 included, is ignored.
void StopProcess(int pid) {
  auto found = Holders().find(pid);
  if (found == Holders().end()) return;
  Holder holder = found->second;
  // Erased first, so a second call for the same id does nothing.
  Holders().erase(found);
  CloseHandle(holder.input);
  // A holder that has not ended within ten seconds of losing its input is terminated with code 1.
  if (WaitForSingleObject(holder.process, 10000) != WAIT_OBJECT_0) {
    TerminateProcess(holder.process, 1);
  }
  WaitForExit(holder.process);
}

// ---------------------------------------------------------------------------
// The program started in the background, in a process group of its own.

namespace {

// Process handles of StartBundor's processes by id, each taken out by WaitExitCode.
std::map<int, HANDLE>& Background() {
  static std::map<int, HANDLE> processes;
  return processes;
}

}  // namespace

int StartBundor(const std::vector<std::string>& args, const std::string& dir,
                const std::string& out_path) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE out = CreateFileA(out_path.c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) return -1;
  std::vector<std::string> argv = {BundorBinary()};
  argv.insert(argv.end(), args.begin(), args.end());
  Started child;
  // One handle serves as both standard output and error, so both streams land in out_path in the
  // order they are written; the environment is the test's own.
  bool started = StartProcess(argv, dir, {}, GetStdHandle(STD_INPUT_HANDLE),
                              out, out, &child, CREATE_NEW_PROCESS_GROUP);
  DWORD error = started ? 0 : GetLastError();
  CloseHandle(out);
  if (!started) {
    ADD_FAILURE() << "cannot start " << argv[0] << ", error " << error;
    return -1;
  }
  // The handle stays open until WaitExitCode, so the id keeps its exit code.
  Background()[static_cast<int>(child.id)] = child.process;
  return static_cast<int>(child.id);
}

int WaitExitCode(int pid) {
  auto found = Background().find(pid);
  // Only one wait per id: an unknown id, or one already waited for, gives -1.
  if (found == Background().end()) return -1;
  HANDLE process = found->second;
  Background().erase(found);
  return WaitForExit(process);
}

}  // namespace testing
}  // namespace bundor
