// The platform layer for POSIX systems (Linux first).
//
// The file systems of the original builds ignored the case of names, and the
// programs beside this one rely on that. So every test or open of an existing
// file or directory answers as such a file system would: when the exact name
// is missing but one that differs only in the case of A-Z exists, that one is
// used. New files are created under the name given.
#include "support/platform/platform.h"

// The POSIX and Linux interfaces this realisation is written against.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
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

#include "support/platform/dir_names_posix.h"
#include "support/platform/text_lines.h"
#include "support/platform/text_writes.h"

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

char FoldCase(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

bool NameExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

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

// Finds an entry of `dir` whose name equals `name` but for the case of A-Z
// by reading the directory.
bool ReadCaseVariant(const std::string& dir, const std::string& name,
                     std::string* found) {
  DIR* handle = OpenDirectory(dir);
  if (handle == nullptr) return false;
  bool ok = false;
  while (dirent* entry = ::readdir(handle)) {
    if (EqualIgnoringCase(entry->d_name, name)) {
      *found = entry->d_name;
      ok = true;
      break;
    }
  }
  ::closedir(handle);
  return ok;
}

std::string ResolveCase(const std::string& path);

// Finds `leaf` in *parent when no remembered listing answers for *parent
// as given: *parent is resolved in its turn, and a listing of the name it
// has in another case is asked before the directory is read (asking again
// for the same name would only repeat the work).
bool FindInResolvedParent(std::string* parent, const std::string& leaf,
                          std::string* found) {
  const std::string resolved = ResolveCase(*parent);
  if (resolved != *parent) {
    *parent = resolved;
    switch (LookUpCaseVariant(*parent, leaf, found)) {
      case CachedLookup::kFound:
        return true;
      case CachedLookup::kMissing:
        return false;
      case CachedLookup::kUnknown:
        break;
    }
  }
  return ReadCaseVariant(*parent, leaf, found);
}

// Finds a path as a case-insensitive file system would. The exact name is
// tried first (the common case) unless the caller has just found it
// missing; only a missing name is looked up in its directory, and only a
// directory missing in turn, component by component from the nearest
// existing parent. Returns 0 with the path found in *resolved and its
// lstat() in *st, or the error of the exact name with *resolved set to the
// path as it was given.
int LookUpPath(const std::string& path, std::string* resolved, struct stat* st,
               bool exact_is_missing = false) {
  *resolved = path;
  if (path.empty()) return ENOENT;
  if (!exact_is_missing && ::lstat(path.c_str(), st) == 0) return 0;
  const int error = exact_is_missing ? ENOENT : errno;
  size_t end = path.find_last_not_of('/');
  if (end == std::string::npos) return error;
  size_t slash = path.rfind('/', end);
  size_t start = slash == std::string::npos ? 0 : slash + 1;
  std::string leaf = path.substr(start, end + 1 - start);
  if (leaf == "." || leaf == "..") return error;
  std::string parent = path.substr(0, start);
  std::string found;
  switch (LookUpCaseVariant(parent, leaf, &found)) {
    case CachedLookup::kMissing:  // the directory is there as given
      return error;
    case CachedLookup::kFound:
      break;
    case CachedLookup::kUnknown:
      if (!FindInResolvedParent(&parent, leaf, &found)) return error;
      break;
  }
  std::string candidate = parent + found + path.substr(end + 1);
  if (::lstat(candidate.c_str(), st) != 0) return error;
  *resolved = candidate;
  return 0;
}

// The path of an existing file or directory as a case-insensitive file
// system would find it (LookUpPath); a path that exists in no case comes
// back as it was given.
std::string ResolveCase(const std::string& path) {
  std::string resolved;
  struct stat st;
  (void)LookUpPath(path, &resolved, &st);
  return resolved;
}

// Tries an operation on the path as given, and only when that name is
// missing on the name found in another case: most names are given as they
// are on disk, and the operation itself is then the test.
template <typename Operation>
int OnExistingName(const std::string& path, Operation operation) {
  int rc = operation(path);
  if (rc != ENOENT) return rc;
  std::string resolved;
  struct stat st;
  if (LookUpPath(path, &resolved, &st, true) != 0) return rc;
  return operation(resolved);
}

// The name of the last component of a path, without trailing separators.
std::string LastComponent(const std::string& path) {
  size_t end = path.find_last_not_of('/');
  if (end == std::string::npos) return path;
  size_t slash = path.rfind('/', end);
  size_t start = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(start, end + 1 - start);
}

// Opens an existing file (in any case of its name) for reading or writing;
// a directory is no file here, as on the file systems of the other builds.
int OpenExistingFile(const std::string& path, int flags, int* fd) {
  int rc = OnExistingName(path, [flags, fd](const std::string& name) {
    *fd = ::open(name.c_str(), flags | O_CLOEXEC);
    return *fd < 0 ? PosixError() : 0;
  });
  if (rc != 0) return rc;
  struct stat st;
  if (::fstat(*fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(*fd);
    *fd = -1;
    return EISDIR;
  }
  return 0;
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
}

void ConsoleWrite(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(1, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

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
  if (LookUpPath(directory + name, &found, &st) != 0) return ENOENT;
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
  state_->directory = ResolveCase(directory);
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
  int rc = LookUpPath(path, &resolved, &st);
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
  return OnExistingName(path, [](const std::string& name) {
    return ::unlink(name.c_str()) != 0 ? PosixError() : 0;
  });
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
  if (NameExists(to)) return EEXIST;
  if (::rename(from.c_str(), to.c_str()) != 0) return PosixError();
  return 0;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

int RenameFile(const std::string& from, const std::string& to) {
  std::string source, existing;
  struct stat source_st, existing_st;
  if (LookUpPath(from, &source, &source_st) != 0) return ENOENT;
  // A target in another case is the same name on a case-insensitive file
  // system; only a change of case of the file itself may go ahead.
  if (LookUpPath(to, &existing, &existing_st) == 0 &&
      (existing == to || !SameFile(existing_st, source_st))) {
    return EEXIST;
  }
  return RenameNoReplace(source, to);
}

int ReplaceFile(const std::string& from, const std::string& to) {
  // Replacing a file that exists in another case must not leave two of it.
  if (::rename(ResolveCase(from).c_str(), ResolveCase(to).c_str()) != 0) {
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
  return OnExistingName(path, [](const std::string& name) {
    return ::chdir(name.c_str()) != 0 ? PosixError() : 0;
  });
}

int CreateDir(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) != 0) return PosixError();
  return 0;
}

int CreateFileExclusive(const std::string& path) {
  std::string existing;
  struct stat st;
  if (LookUpPath(path, &existing, &st) == 0) return EEXIST;
  int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) return PosixError();
  ::close(fd);
  return 0;
}

// ---------------------------------------------------------------------------
// Text files.

namespace {

// Reads what is there, again after an interrupted call.
int64_t ReadSome(int fd, char* buffer, size_t size) {
  ssize_t n;
  do {
    n = ::read(fd, buffer, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

}  // namespace

struct TextFileReader::State {
  explicit State(int descriptor)
      : fd(descriptor), lines([descriptor](char* buffer, size_t size) {
          return ReadSome(descriptor, buffer, size);
        }) {}

  int fd;
  TextLineSplitter lines;
};

TextFileReader::TextFileReader() = default;
TextFileReader::~TextFileReader() { Close(); }

int TextFileReader::Open(const std::string& path) {
  Close();
  int fd = -1;
  int rc = OpenExistingFile(path, O_RDONLY, &fd);
  if (rc != 0) return rc;
  state_.reset(new State(fd));
  return 0;
}

bool TextFileReader::ReadLine(std::string* line) {
  line->clear();
  if (!state_) return false;
  return state_->lines.ReadLine(line);
}

void TextFileReader::Close() {
  if (state_ && state_->fd >= 0) ::close(state_->fd);
  state_.reset();
}

namespace {

// Writes all bytes; a write that stops short is an error (disk full).
int WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return PosixError();
    if (n == 0) return ENOSPC;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

struct TextFileWriter::State {
  explicit State(int file)
      : fd(file), writes([file](const char* data, size_t size) {
          return WriteAll(file, data, size);
        }) {}

  int fd;
  PendingWrites writes;
};

TextFileWriter::TextFileWriter() = default;
TextFileWriter::~TextFileWriter() { Close(); }

namespace {

int OpenForWriting(const std::string& path, int flags, int* fd) {
  *fd = ::open(path.c_str(), flags | O_WRONLY | O_CLOEXEC, 0644);
  return *fd < 0 ? PosixError() : 0;
}

}  // namespace

int TextFileWriter::OpenAppend(const std::string& path) {
  Close();
  int fd = -1;
  int rc = OnExistingName(path, [&fd](const std::string& name) {
    return OpenForWriting(name, O_APPEND, &fd);
  });
  if (rc != 0) return rc;
  state_.reset(new State(fd));
  return 0;
}

int TextFileWriter::Create(const std::string& path) {
  Close();
  int fd = -1;
  int rc = OpenForWriting(path, O_CREAT | O_TRUNC, &fd);
  if (rc != 0) return rc;
  state_.reset(new State(fd));
  return 0;
}

int TextFileWriter::Write(const std::string& text) {
  if (!state_) return EBADF;
  return state_->writes.Add(text);
}

int TextFileWriter::WriteLineEnd() { return Write("\r\n"); }

int TextFileWriter::Sync() {
  if (!state_) return EBADF;
  int rc = state_->writes.Flush();
  if (rc != 0) return rc;
  return ::fsync(state_->fd) != 0 ? state_->writes.Fail(PosixError()) : 0;
}

int TextFileWriter::Close() {
  if (!state_) return 0;
  int rc = state_->writes.Flush();
  if (::close(state_->fd) != 0 && rc == 0) rc = PosixError();
  state_.reset();
  return rc;
}

// ---------------------------------------------------------------------------
// Byte files and the locked-file test.
//
// POSIX has no share modes. The exclusive open must fail whenever any other
// process has the file open, in any mode. The kernel answers exactly that
// question when it grants a write lease: Linux grants F_WRLCK only when no
// other open file description exists for the file. The lease is released at
// once; a process that opens the file in that instant waits only until then
// (and its open makes the kernel send SIGIO, which PlatformInit ignores).
// Where leases are refused (EINVAL on file systems without them, EACCES for
// a file we do not own and no CAP_LEASE), the fallback scans /proc/*/fd for
// another descriptor of the same file; it sees the processes we may inspect,
// which are those of our own user (or all of them for root).

namespace {

// True when a descriptor of `st`'s file other than our own `own_fd` is open
// in some process listed under /proc.
bool OpenElsewhere(const struct stat& st, int own_fd) {
  DIR* proc = OpenDirectory("/proc");
  if (proc == nullptr) return false;
  std::string self = std::to_string(::getpid());
  std::string own = std::to_string(own_fd);
  bool found = false;
  while (!found) {
    dirent* process = ::readdir(proc);
    if (process == nullptr) break;
    std::string pid = process->d_name;
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string fd_dir = "/proc/" + pid + "/fd/";
    DIR* fds = OpenDirectory(fd_dir);
    if (fds == nullptr) continue;
    while (dirent* fd = ::readdir(fds)) {
      if (fd->d_name[0] == '.' || (pid == self && own == fd->d_name)) continue;
      struct stat other;
      if (::stat((fd_dir + fd->d_name).c_str(), &other) == 0 &&
          other.st_dev == st.st_dev && other.st_ino == st.st_ino) {
        found = true;
        break;
      }
    }
    ::closedir(fds);
  }
  ::closedir(proc);
  return found;
}

#if defined(F_SETLEASE)
// A lease break signal must never end the program, also where the lock test
// runs without PlatformInit (tests, tools); a handler installed by someone
// else is left alone.
void IgnoreLeaseBreaks() {
  static bool done = false;
  if (done) return;
  done = true;
  struct sigaction current;
  if (::sigaction(SIGIO, nullptr, &current) == 0 &&
      current.sa_handler == SIG_DFL) {
    ::signal(SIGIO, SIG_IGN);
  }
}
#endif

// How long after its last change a file whose lock test cannot see every
// process counts as still being written.
constexpr time_t kUnsettledSeconds = 10;

// 0 when no other process has the file of `fd` open, EBUSY when one has.
int CheckSoleOpener(int fd) {
#if defined(F_SETLEASE)
  IgnoreLeaseBreaks();
  if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    return 0;
  }
  if (errno == EAGAIN || errno == EBUSY) return EBUSY;
#endif
  struct stat st;
  if (::fstat(fd, &st) != 0) return PosixError();
  if (OpenElsewhere(st, fd)) return EBUSY;
  // Without privileges the scan misses other users' processes, so a packet
  // another user is still writing would pass: a file that was written to in
  // the last seconds counts as in use.
  const time_t now = ::time(nullptr);
  const time_t age = now > st.st_mtime ? now - st.st_mtime : st.st_mtime - now;
  return ::geteuid() != 0 && age < kUnsettledSeconds ? EBUSY : 0;
}

}  // namespace

struct ByteFile::State {
  int fd = -1;
};

ByteFile::ByteFile() = default;
ByteFile::~ByteFile() { Close(); }

int ByteFile::Open(const std::string& path, Mode mode) {
  Close();
  int fd = -1;
  int rc = OpenExistingFile(path, mode == Mode::kReadShared ? O_RDONLY : O_RDWR,
                            &fd);
  if (rc != 0) return rc;
  if (mode == Mode::kReadWriteExclusive) {
    rc = CheckSoleOpener(fd);
    if (rc != 0) {
      ::close(fd);
      return rc;
    }
  }
  state_.reset(new State);
  state_->fd = fd;
  return 0;
}

int ByteFile::ReadAt(int64_t position, void* buffer, int32_t count,
                     int32_t* got) {
  *got = 0;
  if (!state_) return EBADF;
  if (position < 0 || count < 0) return EINVAL;
  char* out = static_cast<char*>(buffer);
  while (*got < count) {
    ssize_t n = ::pread(state_->fd, out + *got, count - *got, position + *got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return PosixError();
    if (n == 0) break;
    *got += static_cast<int32_t>(n);
  }
  return 0;
}

int64_t ByteFile::Size() {
  struct stat st;
  if (!state_ || ::fstat(state_->fd, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool ByteFile::IsOpen() const { return state_ != nullptr; }

void ByteFile::Close() {
  if (state_ && state_->fd >= 0) ::close(state_->fd);
  state_.reset();
}

// ---------------------------------------------------------------------------
// Child programs.

std::string CommandInterpreter() {
  std::string comspec = EnvironmentValue("COMSPEC");
  return comspec.empty() ? "/bin/sh" : comspec;
}

namespace {

// The child starts with the default action for the signals we handle or
// ignore, so that a terminal's Ctrl-C reaches the archiver normally, and
// with nothing blocked.
int PrepareSpawnAttributes(posix_spawnattr_t* attributes) {
  sigset_t defaults, none;
  sigemptyset(&defaults);
  for (int signal_number : kInterruptSignals) {
    sigaddset(&defaults, signal_number);
  }
  sigaddset(&defaults, SIGIO);
  sigemptyset(&none);
  int rc = posix_spawnattr_setsigdefault(attributes, &defaults);
  if (rc == 0) rc = posix_spawnattr_setsigmask(attributes, &none);
  if (rc == 0) {
    rc = posix_spawnattr_setflags(
        attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  return rc;
}

int WaitForChild(pid_t pid, int* exit_code) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return PosixError();
  }
  if (WIFEXITED(status)) {
    *exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    *exit_code = 128 + WTERMSIG(status);
  } else {
    *exit_code = 255;
  }
  return 0;
}

}  // namespace

int RunChildProgram(const std::string& program, const std::string& command,
                    int* exit_code) {
  if (program.empty()) return ENOENT;
  posix_spawnattr_t attributes;
  int rc = posix_spawnattr_init(&attributes);
  if (rc != 0) return rc;
  rc = PrepareSpawnAttributes(&attributes);
  std::string dash_c = "-c";
  char* argv[] = {const_cast<char*>(program.c_str()), &dash_c[0],
                  const_cast<char*>(command.c_str()), nullptr};
  pid_t pid = 0;
  // A bare name is looked up in PATH as a shell would, never in the current
  // directory (which is UnpackDir while bundles are extracted). glibc
  // reports a failed exec here rather than as exit code 127.
  if (rc == 0) {
    rc = ::posix_spawnp(&pid, program.c_str(), nullptr, &attributes, argv,
                        environ);
  }
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) return rc;
  return WaitForChild(pid, exit_code);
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
