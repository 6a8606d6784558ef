// The platform layer for POSIX systems (Linux first): the system calls
// themselves. Which name on disk a path means is the business of
// case_names_posix.cc, and the file classes are written once over the
// primitives of file_handles_posix.cc.
#include "support/platform/platform.h"

// The POSIX and Linux interfaces this realisation is written against.
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/platform/case_names_posix.h"
#include "support/platform/child_process_posix.h"
#include "support/platform/child_wait_posix.h"

extern char** environ;

namespace bundor {

namespace {

// The one place where a failed system call becomes a result: the errno of
// the failure, and never 0 even if the call forgot to set it.
int PosixError() { return errno != 0 ? errno : EIO; }

int g_argc = 0;
char** g_argv = nullptr;
volatile sig_atomic_t g_interrupted = 0;

// The signals after which the run stops cleanly at the next item.
constexpr int kInterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Opens a directory for reading without letting a child inherit it.
DIR* OpenDirectory(const std::string& path) {
  int fd = ::open(path.empty() ? "." : path.c_str(),
                  O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    int saved = errno;
    ::close(fd);
    errno = saved;
  }
  return dir;
}

// The name of the last component of a path, without trailing separators.
std::string LastComponent(const std::string& path) {
  size_t end = path.find_last_not_of('/');
  if (end == std::string::npos) return path;
  size_t slash = path.rfind('/', end);
  size_t start = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(start, end + 1 - start);
}

uint8_t AttributesOf(const std::string& name, const struct stat& st) {
  uint8_t attributes = 0;
  if (!name.empty() && name[0] == '.') attributes |= kAttrHidden;
  if ((st.st_mode & S_IWUSR) == 0) attributes |= kAttrReadOnly;
  if (S_ISDIR(st.st_mode)) attributes |= kAttrDirectory;
  if (S_ISREG(st.st_mode)) attributes |= kAttrArchive;
  return attributes;
}

uint32_t PackedLocalTime(time_t when) {
  struct tm local;
  if (::localtime_r(&when, &local) == nullptr) return 0;
  PackedTimeFields fields;
  fields.year = local.tm_year + 1900;
  fields.month = local.tm_mon + 1;
  fields.day = local.tm_mday;
  fields.hour = local.tm_hour;
  fields.minute = local.tm_min;
  fields.second = local.tm_sec;
  return EncodePackedTime(fields);
}

// A size beyond 2 GiB is reported as the largest 32-bit size rather than
// wrapped into a small or negative one.
int32_t SizeAsInt32(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return 0;
  if (st.st_size > INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(st.st_size);
}

void FillEntry(const std::string& name, const struct stat& st,
               DirEntry* entry) {
  entry->name = name;
  entry->attributes = AttributesOf(name, st);
  entry->size = SizeAsInt32(st);
  entry->time = PackedLocalTime(st.st_mtime);
}

// Matches a name against one pattern of * and ?, ignoring the case of A-Z.
// Backtracks only to the most recent star, so the work stays linear in
// practice.
bool GlobMatch(const std::string& pattern, const std::string& name) {
  size_t p = 0, n = 0, star = std::string::npos, star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_n = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' ||
                FoldCase(pattern[p]) == FoldCase(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string::npos) {
      p = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Windows matching: a pattern ending in ".*" also matches names without a
// dot, so "*.*" matches every name.
bool WildcardFits(const std::string& pattern, const std::string& name) {
  if (GlobMatch(pattern, name)) return true;
  size_t size = pattern.size();
  return size >= 2 && pattern.compare(size - 2, 2, ".*") == 0 &&
         name.find('.') == std::string::npos &&
         GlobMatch(pattern.substr(0, size - 2), name);
}

bool HasWildcards(const std::string& text) {
  return text.find_first_of("*?") != std::string::npos;
}

// Hidden, system, volume and directory entries show only when the mask
// allows them; read-only and archive never hide an entry.
bool MaskAllows(uint8_t mask, uint8_t attributes) {
  constexpr uint8_t kSelective =
      kAttrHidden | kAttrSystem | kAttrVolume | kAttrDirectory;
  return (attributes & kSelective & ~mask) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Start-up, console, command line, environment, clock.

namespace {

void RecordInterrupt(int) { g_interrupted = 1; }

void InstallInterruptHandlers() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = RecordInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal_number : kInterruptSignals) {
    ::sigaction(signal_number, &action, nullptr);
  }
}

}  // namespace

void PlatformInit(int argc, char** argv) {
  g_argc = argc;
  g_argv = argv;
  InstallInterruptHandlers();
  // The lock test takes a file lease for a moment; a process that opens the
  // file meanwhile makes the kernel send SIGIO, whose default would end us.
  ::signal(SIGIO, SIG_IGN);
  // The built-in engine makes and frees some hundred KiB of deflate state
  // for every bundle; kept in the heap, those pages are not mapped and
  // zeroed again by the kernel each time.
  ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 2 << 20);
}

namespace {

void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

// Every Linux mail program ends its lines in LF alone.
const char kLineEnd[] = "\n";

void ConsoleWrite(const std::string& text) { WriteAll(1, text); }

void ErrorWrite(const std::string& text) { WriteAll(2, text); }

void ExitProgram(int code) {
  std::fflush(stdout);
  ::_exit(code & 0xFF);
}

int ArgumentCount() { return g_argc > 0 ? g_argc - 1 : 0; }

std::string ArgumentText(int index) {
  if (g_argv == nullptr || index < 0 || index >= g_argc) return "";
  return g_argv[index];
}

std::string ProgramPath() {
  std::vector<char> buffer(4096);
  ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n > 0 && static_cast<size_t>(n) < buffer.size()) {
    return std::string(buffer.data(), static_cast<size_t>(n));
  }
  return FullPath(ArgumentText(0));
}

std::string EnvironmentValue(const std::string& name) {
  const char* exact = std::getenv(name.c_str());
  if (exact != nullptr) return exact;
  for (char** item = environ; item != nullptr && *item != nullptr; ++item) {
    const char* equals = std::strchr(*item, '=');
    if (equals == nullptr) continue;
    std::string key(*item, static_cast<size_t>(equals - *item));
    if (EqualIgnoringCase(key, name)) return equals + 1;
  }
  return "";
}

namespace {

void ReadClock(struct tm* local, long* nanoseconds) {
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  time_t seconds = now.tv_sec;
  std::memset(local, 0, sizeof *local);
  ::localtime_r(&seconds, local);
  *nanoseconds = now.tv_nsec;
}

}  // namespace

int64_t ReadUtcMilliseconds() {
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void PauseMilliseconds(int milliseconds) {
  struct timespec wait = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

LocalDate ReadLocalDate() {
  struct tm local;
  long nanoseconds = 0;
  ReadClock(&local, &nanoseconds);
  LocalDate date;
  date.year = local.tm_year + 1900;
  date.month = local.tm_mon + 1;
  date.day = local.tm_mday;
  date.day_of_week = local.tm_wday;
  return date;
}

LocalTime ReadLocalTime() {
  struct tm local;
  long nanoseconds = 0;
  ReadClock(&local, &nanoseconds);
  LocalTime time;
  time.hour = local.tm_hour;
  time.minute = local.tm_min;
  time.second = local.tm_sec;
  time.hundredths = static_cast<int>(nanoseconds / 10000000);
  return time;
}

// ---------------------------------------------------------------------------
// Directory search.

struct DirSearch::State {
  DIR* dir = nullptr;
  std::string directory;  // as opened, "" for the current directory
  std::string name_pattern;
  uint8_t mask = 0;
};

DirSearch::DirSearch() = default;
DirSearch::~DirSearch() { Close(); }

void DirSearch::Close() {
  if (state_ && state_->dir != nullptr) ::closedir(state_->dir);
  state_.reset();
}

namespace {

// Splits a search pattern into its directory (with its separator, "" for the
// current directory) and its last part.
void SplitPattern(const std::string& pattern, std::string* directory,
                  std::string* name) {
  size_t slash = pattern.rfind('/');
  if (slash == std::string::npos) {
    directory->clear();
    *name = pattern;
  } else {
    *directory = pattern.substr(0, slash + 1);
    *name = pattern.substr(slash + 1);
  }
}

// Turns the lstat() of `path` into what a directory entry reports: a link
// is described by what it points to, a dangling one by itself.
void FollowLink(const std::string& path, struct stat* st) {
  struct stat target;
  if (S_ISLNK(st->st_mode) && ::stat(path.c_str(), &target) == 0) *st = target;
}

// Describes one directory entry; false when it vanished meanwhile.
bool DescribeEntry(const std::string& directory, const std::string& name,
                   DirEntry* entry) {
  std::string path = (directory.empty() ? "./" : directory) + name;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return false;
  FollowLink(path, &st);
  FillEntry(name, st, entry);
  return true;
}

// The search for a name without wildcards: at most one entry.
int FindLiteral(const std::string& directory, const std::string& name,
                uint8_t mask, DirEntry* entry) {
  std::string found;
  struct stat st;
  if (FindOnDisk(directory + name, &found, &st) != 0) return ENOENT;
  FollowLink(found, &st);
  DirEntry candidate;
  FillEntry(found.substr(directory.size()), st, &candidate);
  if (!MaskAllows(mask, candidate.attributes)) return ENOENT;
  *entry = candidate;
  return 0;
}

}  // namespace

int DirSearch::First(const std::string& pattern, uint8_t mask,
                     DirEntry* entry) {
  Close();
  state_.reset(new State);
  std::string directory, name;
  SplitPattern(pattern, &directory, &name);
  state_->name_pattern = name;
  state_->mask = mask;
  // A literal name is looked up directly and gives at most one entry, as
  // on a file system that ignores case; the lookup finds the directory in
  // another case itself.
  if (!HasWildcards(name)) return FindLiteral(directory, name, mask, entry);
  state_->directory = NameOnDisk(directory);
  errno = 0;
  state_->dir = OpenDirectory(state_->directory);
  if (state_->dir == nullptr) return PosixError();
  return Next(entry);
}

int DirSearch::Next(DirEntry* entry) {
  if (!state_ || state_->dir == nullptr) return ENOENT;
  while (dirent* item = ::readdir(state_->dir)) {
    std::string name = item->d_name;
    if (!WildcardFits(state_->name_pattern, name)) continue;
    DirEntry candidate;
    if (!DescribeEntry(state_->directory, name, &candidate)) continue;
    if (!MaskAllows(state_->mask, candidate.attributes)) continue;
    *entry = candidate;
    return 0;
  }
  return ENOENT;
}

// ---------------------------------------------------------------------------
// Attributes, paths, files and directories.

int GetAttributes(const std::string& path, uint8_t* attributes) {
  std::string resolved;
  struct stat st;
  int rc = FindOnDisk(path, &resolved, &st);
  if (rc != 0) return rc;
  // What a link points to counts; a dangling link is no file.
  if (S_ISLNK(st.st_mode) && ::stat(resolved.c_str(), &st) != 0) {
    return PosixError();
  }
  *attributes = AttributesOf(LastComponent(resolved), st);
  return 0;
}

namespace {

std::string CurrentDirectory() {
  std::string path;
  return GetCurrentDir(&path) == 0 ? path : "/";
}

}  // namespace

std::string FullPath(const std::string& path) {
  std::string whole = (!path.empty() && path[0] == '/')
                          ? path
                          : CurrentDirectory() + "/" + path;
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= whole.size()) {
    size_t slash = whole.find('/', start);
    if (slash == std::string::npos) slash = whole.size();
    std::string part = whole.substr(start, slash - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = slash + 1;
  }
  if (parts.empty()) return "/";
  std::string result;
  for (const std::string& part : parts) result += "/" + part;
  return result;
}

int RemoveFile(const std::string& path) {
  return ::unlink(path.c_str()) != 0 ? PosixError() : 0;
}

namespace {

// Renames without ever replacing an existing `to`, in one step where the
// kernel offers it; otherwise a hard link (which fails on an existing name)
// followed by removing the old name.
int RenameNoReplace(const std::string& from, const std::string& to) {
#if defined(SYS_renameat2)
  constexpr unsigned kRenameNoReplace = 1;  // RENAME_NOREPLACE
  if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(),
                kRenameNoReplace) == 0) {
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS) return PosixError();
#endif
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return 0;
  }
  if (errno != EPERM && errno != EOPNOTSUPP) return PosixError();
  // No hard links here (or a directory): test, then rename.
  struct stat st;
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  if (::rename(from.c_str(), to.c_str()) != 0) return PosixError();
  return 0;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

int RenameFile(const std::string& from, const std::string& to) {
  std::string existing;
  struct stat source_st, existing_st;
  if (::lstat(from.c_str(), &source_st) != 0) return PosixError();
  // A target in another case is the same name on a case-insensitive file
  // system; only a change of case of the file itself may go ahead.
  if (FindOnDisk(to, &existing, &existing_st) == 0 &&
      (existing == to || !SameFile(existing_st, source_st))) {
    return EEXIST;
  }
  return RenameNoReplace(from, to);
}

int ReplaceFile(const std::string& from, const std::string& to) {
  // Replacing a file that exists in another case must not leave two of it.
  if (::rename(from.c_str(), NameOnDisk(to).c_str()) != 0) {
    return PosixError();
  }
  return 0;
}

int GetCurrentDir(std::string* path) {
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return PosixError();
    buffer.resize(buffer.size() * 2);
  }
  *path = buffer.data();
  return 0;
}

int SetCurrentDir(const std::string& path) {
  std::string on_disk;
  struct stat st;
  int rc = FindOnDisk(path, &on_disk, &st);
  if (rc != 0) return rc;
  return ::chdir(on_disk.c_str()) != 0 ? PosixError() : 0;
}

int CreateDir(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) != 0) return PosixError();
  return 0;
}

int CreateFileExclusive(const std::string& path) {
  std::string existing;
  struct stat st;
  if (FindOnDisk(path, &existing, &st) == 0) return EEXIST;
  int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) return PosixError();
  ::close(fd);
  return 0;
}

// ---------------------------------------------------------------------------
// Child programs.

std::string CommandInterpreter() {
  std::string comspec = EnvironmentValue("COMSPEC");
  return comspec.empty() ? "/bin/sh" : comspec;
}

int RunChildProgram(const std::string& program, const std::string& command,
                    int* exit_code, ErrorTail* error_tail) {
  return SpawnAndWait({program, "-c", command}, environ, false, exit_code,
                      error_tail);
}

namespace {

bool IsSafeForShell(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c >= '0' && c <= '9') || std::strchr("/._-+,:@=", c) != nullptr;
}

}  // namespace

bool QuoteForInterpreter(const std::string& value, std::string* quoted) {
  bool safe = !value.empty();
  for (char c : value) {
    if (c == '\0' || !IsSafeForShell(c)) safe = false;
  }
  if (safe) {
    *quoted = value;
    return true;
  }
  std::string result = "'";
  for (char c : value) {
    if (c == '\'') {
      result += "'\\''";
    } else {
      result += c;
    }
  }
  result += "'";
  *quoted = result;
  return true;
}

bool InterruptRequested() { return g_interrupted != 0; }

}  // namespace bundor
