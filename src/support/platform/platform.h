// The platform layer: every service the program needs from the operating
// system. One realisation per build (platform_posix.cc, platform_win32.cc),
// chosen by the build system. Nothing here ends the process except
// ExitProgram; every other service reports failure by its result.
//
// Error codes are the platform's own error numbers (errno on POSIX, the
// last-error code on Windows); 0 means success.
#ifndef BUNDOR_SUPPORT_PLATFORM_PLATFORM_H_
#define BUNDOR_SUPPORT_PLATFORM_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bundor {

class ErrorTail;

// Attribute bits of a directory entry.
constexpr uint8_t kAttrReadOnly = 0x01;
constexpr uint8_t kAttrHidden = 0x02;
constexpr uint8_t kAttrSystem = 0x04;
constexpr uint8_t kAttrVolume = 0x08;
constexpr uint8_t kAttrDirectory = 0x10;
constexpr uint8_t kAttrArchive = 0x20;
// The mask with which every search of the system sees every entry.
constexpr uint8_t kAllEntriesMask = 0x3F;
// Entries with any of these bits are not plain files (hidden, volume, dir).
constexpr uint8_t kNotPlainFileMask = 0x1A;

// One entry of a directory search. Time is the modification time in local
// time, packed as year-1980:7 month:4 day:5 hour:5 minute:6 second/2:5.
struct DirEntry {
  std::string name;
  uint8_t attributes = 0;
  int32_t size = 0;
  uint32_t time = 0;
};

// Local date with day of week (0 = Sunday) and local time of day.
struct LocalDate {
  int year = 1980;
  int month = 1;
  int day = 1;
  int day_of_week = 2;
};
struct LocalTime {
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

// The fields of a packed date and time.
struct PackedTimeFields {
  int year = 1980;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// Records the command line and installs the interrupt handling. Called once
// by main before anything else.
void PlatformInit(int argc, char** argv);

// The line end of every text this build writes: the console, the log, flow
// files and lists ("\n" on POSIX, CR LF on Windows). Reading takes any.
extern const char kLineEnd[];

// Every "\n" of the text turned into kLineEnd.
std::string WithLineEnds(const std::string& text);

// Writes the characters unchanged to standard output in one write.
void ConsoleWrite(const std::string& text);

// Writes the characters unchanged to standard error in one write.
void ErrorWrite(const std::string& text);

// Ends the process at once with the given exit code (0 to 255).
[[noreturn]] void ExitProgram(int code);

// The command-line words: index 1 to ArgumentCount().
int ArgumentCount();
std::string ArgumentText(int index);

// The full path of the running program file.
std::string ProgramPath();

// The value of an environment variable, or "" when it is not set.
std::string EnvironmentValue(const std::string& name);

// The local date and time of the clock (two separate readings).
LocalDate ReadLocalDate();
LocalTime ReadLocalTime();

// Milliseconds since 1970-01-01 00:00:00 UTC of the system clock; unlike the
// local clock it does not jump when daylight saving time ends.
int64_t ReadUtcMilliseconds();

// Lets at least this many milliseconds pass.
void PauseMilliseconds(int milliseconds);

// Splits a packed date and time into its fields (seconds times 2).
PackedTimeFields DecodePackedTime(uint32_t packed);
// Packs date and time fields (seconds divided by 2).
uint32_t EncodePackedTime(const PackedTimeFields& fields);

// A directory search. The pattern is a path whose last part may hold * and
// ?; "*.*" matches every name. The search closes itself when destroyed.
class DirSearch {
 public:
  DirSearch();
  ~DirSearch();
  DirSearch(const DirSearch&) = delete;
  DirSearch& operator=(const DirSearch&) = delete;

  // Finds the first entry that fits the pattern and the attribute mask;
  // non-zero when nothing matches or the directory does not exist.
  [[nodiscard]] int First(const std::string& pattern, uint8_t mask,
                          DirEntry* entry);
  // Finds the next entry, in the directory's own order; non-zero at the end.
  [[nodiscard]] int Next(DirEntry* entry);
  // Releases the search; harmless after a failed First.
  void Close();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// ---------------------------------------------------------------------------
// Names on disk.
//
// Where the file system keeps the case of names (POSIX), an existing file
// or directory is found as a file system that ignores case would find it:
// when the exact name is missing, a name that differs only in the case of
// A-Z is that entry. The tests and opens of existing files below do this
// themselves; callers that go on to address an entry (hand it to an
// archiver, write it into a flow file, remove it) take its name on disk
// from NameOnDisk and use that. Removing and renaming act on exactly the
// name given, so an entry that was listed and has gone since is never
// mistaken for another case variant of it.

// While it lives, what the platform layer learns about directories is
// remembered (where the build can keep it current), so that names in
// another letter case are found without reading a directory again. The run
// holds one; its memory is returned before the leak report.
class NameMemory {
 public:
  NameMemory();
  ~NameMemory();
  NameMemory(const NameMemory&) = delete;
  NameMemory& operator=(const NameMemory&) = delete;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The name on disk that `path` means: each existing component of the path
// in its form on disk, the exact name first, then one that differs only in
// the case of A-Z, from the nearest existing parent on; the components that
// exist in no case stay as given. Where the file system ignores case, the
// path as given.
std::string NameOnDisk(const std::string& path);

// ---------------------------------------------------------------------------
// Owner and permissions of a file that is replaced by a rewritten copy.

// Gives the new file `to` the owner, group and permission bits of `from`,
// so that a program running as another user can still use the replaced
// file. Where the owner cannot be given (this program runs as a user who
// may not give files away), group and permissions are kept all the same
// and *owner_kept is false. 0, or the error of a change that failed. Where
// files have no such owner and permission bits, nothing is to be done.
[[nodiscard]] int CopyOwnership(const std::string& from, const std::string& to,
                                bool* owner_kept);

// ---------------------------------------------------------------------------
// Files and directories.

// Reads the attributes of an existing file or directory.
[[nodiscard]] int GetAttributes(const std::string& path, uint8_t* attributes);

// The absolute form of a path against the current directory, with "." and
// ".." resolved by text; the path need not exist. "" gives the current
// directory.
std::string FullPath(const std::string& path);

// Deletes one file, by exactly the name given.
[[nodiscard]] int RemoveFile(const std::string& path);
// Renames or moves a file within one volume; `from` is exactly the name
// given; fails when `to` exists (in any letter case, unless that is `from`
// itself).
[[nodiscard]] int RenameFile(const std::string& from, const std::string& to);
// Moves `from` over `to` in one step, replacing `to` if it exists, so that a
// reader sees either the old or the new file and never a mix.
[[nodiscard]] int ReplaceFile(const std::string& from, const std::string& to);

// The current directory, which a child program inherits.
[[nodiscard]] int GetCurrentDir(std::string* path);
[[nodiscard]] int SetCurrentDir(const std::string& path);

// Creates one directory whose parent exists.
[[nodiscard]] int CreateDir(const std::string& path);

// Creates an empty file only when no file of that name exists; an existing
// file (in any letter case where the file system keeps case) is an error and
// is left untouched.
[[nodiscard]] int CreateFileExclusive(const std::string& path);

// Reads a text file line by line. A line ends at CR, CR LF or LF; Ctrl-Z
// ends the file; a line gives at most its first 255 characters.
class TextFileReader {
 public:
  TextFileReader();
  ~TextFileReader();
  TextFileReader(const TextFileReader&) = delete;
  TextFileReader& operator=(const TextFileReader&) = delete;

  [[nodiscard]] int Open(const std::string& path);
  // Gives the next line; false at the end of the file.
  bool ReadLine(std::string* line);
  void Close();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Writes a text file. Nothing is translated: callers end lines with
// WriteLineEnd.
class TextFileWriter {
 public:
  TextFileWriter();
  ~TextFileWriter();
  TextFileWriter(const TextFileWriter&) = delete;
  TextFileWriter& operator=(const TextFileWriter&) = delete;

  // Opens an existing file for appending; fails when it does not exist.
  [[nodiscard]] int OpenAppend(const std::string& path);
  // Creates the file empty (truncating an existing one).
  [[nodiscard]] int Create(const std::string& path);
  [[nodiscard]] int Write(const std::string& text);
  [[nodiscard]] int WriteLineEnd();
  // Forces the written data to the disk.
  [[nodiscard]] int Sync();
  // Closes the file; reports a failure of the last writes.
  int Close();

 private:
  [[nodiscard]] int OpenAs(const std::string& path, bool append);

  struct State;
  std::unique_ptr<State> state_;
};

// A file read as bytes.
class ByteFile {
 public:
  enum class Mode {
    // Read-only; other processes may read and write meanwhile. A regular
    // file only, never reached through a link at the end of the path, and
    // the open never waits (a FIFO is refused at once).
    kReadShared,
    // Read and write, denying all other access: fails while another process
    // has the file open in any mode.
    kReadWriteExclusive,
  };

  ByteFile();
  ~ByteFile();
  ByteFile(const ByteFile&) = delete;
  ByteFile& operator=(const ByteFile&) = delete;

  [[nodiscard]] int Open(const std::string& path, Mode mode);
  // Reads up to `count` bytes at `position`; `*got` is the number read.
  [[nodiscard]] int ReadAt(int64_t position, void* buffer, int32_t count,
                           int32_t* got);
  // The size of the open file, or -1.
  int64_t Size();
  bool IsOpen() const;
  void Close();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The program that runs archiver commands: COMSPEC, or the build's default
// interpreter where the build has one.
std::string CommandInterpreter();

// Runs `program` as the command interpreter with `command` as the command it
// runs, in the current directory and environment, and waits for it. Returns
// 0 when it was started and has ended, with its exit code in *exit_code;
// otherwise the error code of the failed start. With an `error_tail`, what
// the program writes to its standard error still reaches ours, and the end
// of it is kept there as well; the program is never held up by that.
[[nodiscard]] int RunChildProgram(const std::string& program,
                                  const std::string& command, int* exit_code,
                                  ErrorTail* error_tail = nullptr);

// Makes a value safe to insert into a command for the interpreter, so that it
// reaches the program as one word. Values of safe characters only stay as
// they are. Returns false when the interpreter cannot take the value safely.
bool QuoteForInterpreter(const std::string& value, std::string* quoted);

// True once an interrupt that stops the run has arrived: SIGINT, SIGTERM or
// SIGHUP on POSIX. The Windows build catches Ctrl-C and Ctrl-Break and goes
// on, so it never reports one.
bool InterruptRequested();

// Bytes of dynamic memory the program holds now.
int64_t HeapUsage();

// ---------------------------------------------------------------------------
// Durable updates of a file through a copy (file_copy_<platform>.cc).

// What identifies one state of a file: a file replaced by another, or
// written to, gets another stamp.
struct FileStamp {
  uint64_t id = 0;  // the file's identity on its volume
  int64_t size = -1;
  int64_t modified = 0;  // modification time, in the platform's finest unit
  bool operator==(const FileStamp& other) const {
    return id == other.id && size == other.size && modified == other.modified;
  }
  bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

// Makes `to`, which must not exist, a copy of the existing file `from`:
// a clone that shares the file's blocks where the file system offers one,
// otherwise a copy of the bytes. `*from_stamp` is the stamp of the file
// that was copied. Nothing is left at `to` when the copy fails.
[[nodiscard]] int CopyFileForUpdate(const std::string& from,
                                    const std::string& to,
                                    FileStamp* from_stamp);

// The stamp of an existing file.
[[nodiscard]] int ReadFileStamp(const std::string& path, FileStamp* stamp);

// Forces the data of a file to the disk.
[[nodiscard]] int SyncFile(const std::string& path);

// Forces the entries of a directory (files made, renamed, removed) to the
// disk; succeeds without doing anything where the platform keeps them
// safe by itself or cannot be asked.
[[nodiscard]] int SyncDirectory(const std::string& path);

// One durable barrier for many writes: forces the files and directories
// at `paths` (their data, and the entries made, renamed or removed in the
// directories) to the disk together, so that what a caller does next is
// never on disk before them. POSIX: one syncfs per file system the paths
// lie on; Windows: FlushFileBuffers of each file (directories need
// nothing, see SyncDirectory). A path that no longer exists is passed
// over. 0, or the first error.
[[nodiscard]] int SyncTogether(const std::vector<std::string>& paths);

// How far one group of EraseGroups got: the number of its files erased,
// and the error of the file that ended it (0 when every file went).
struct ErasedGroup {
  std::size_t erased = 0;
  int error = 0;
};

// Erases the files of each group in their order, each by exactly the name
// given (as RemoveFile); a failure ends its group and the later files of
// that group stay. A file that is missing is a failure like any other, with
// the platform's error for it. The groups run side by side where the build
// can, since erasing a file may wait on the disk: the erasure touches
// nothing but the named files, so what callers count, log or look up
// happens before or after. One result per group, in the order given.
std::vector<ErasedGroup> EraseGroups(
    const std::vector<std::vector<std::string>>& groups);

// Removes one empty directory.
[[nodiscard]] int RemoveEmptyDir(const std::string& path);

// True when `path` may still be written by a program that the locked-file
// test cannot see: where the test cannot see every process that may have
// the file open (on POSIX, a file of another user while we run without
// privileges), a file changed in the last 10 seconds (or that far in the
// future) may still be growing. False where the test sees everything.
bool MayStillBeWritten(const std::string& path);

// Whether another process holds the file open for writing: on Linux a read
// lease (F_SETLEASE) fails then; on Windows an open that shares reading
// only. kUnknown where it cannot be told (no lease for another owner's
// file without CAP_LEASE, a file system without leases).
enum class WriterState { kNone, kWriting, kUnknown };
WriterState FindWriter(const std::string& path);

// Seconds since the file was last changed (0 for a time in the future),
// or -1 when it cannot be read.
int64_t SecondsSinceChange(const std::string& path);

// ---------------------------------------------------------------------------
// What a directory entry is, and the private work directories of UNPACK
// (file_kind_*.cc, process_*.cc).

// What a path names, examined without following a link at its end.
enum class FileKind { kMissing, kRegular, kDirectory, kLink, kOther };
FileKind ExamineFile(const std::string& path);

// Bytes free for this user on the file system of the path; -1 when unknown.
int64_t FreeDiskSpace(const std::string& path);

// The id of this process, and whether a process of that id may still run
// (true also when that cannot be told).
int CurrentProcessId();
bool ProcessMayExist(int pid);

// Marks a directory as in use by this process until Release, the
// object's end or the end of the process, whichever comes first.
class DirectoryLock {
 public:
  DirectoryLock();
  ~DirectoryLock();
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  // 0 when the lock is ours; an error code when another process holds it
  // or the directory cannot be locked.
  [[nodiscard]] int Acquire(const std::string& directory);
  void Release();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// What became of a claim on a file (FileClaim).
enum class ClaimResult {
  kClaimed,  // the file is this process's until the claim ends
  kTaken,    // another process holds it, or the name no longer means it
  kFailed,   // the file cannot be opened, or claimed on its volume
};

// Marks a file as handled by this process until Release, the object's end
// or the end of the process, whichever comes first, so that two runs never
// handle the same file at once. Other programs are not hindered: the
// programs this process starts still read the file, and it can still be
// renamed or removed while it is claimed.
class FileClaim {
 public:
  FileClaim();
  ~FileClaim();
  FileClaim(const FileClaim&) = delete;
  FileClaim& operator=(const FileClaim&) = delete;

  ClaimResult Acquire(const std::string& path);
  void Release();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// How a watch on a file began (UpdateWatch).
enum class WatchStart {
  kWatching,    // no other process has the file open; opens are told now
  kInUse,       // another process has it open
  kCannotTell,  // this platform or volume cannot tell here (*error says why)
};

// Watches a file that this process is about to replace by another, so that
// a file another process has open (a mailer sending it) is never replaced
// under it: whether another process has the file open when the watch
// begins, and whether one opens it while the watch lasts. Only one watch
// is held at a time. POSIX: a write lease, whose break (SIGIO) is noted and
// given up at once, so that the opener goes on with the file as it is;
// leases need the file's owner or CAP_LEASE and a local volume. Windows: a
// handle that shares nothing, so that no other process opens the file
// while the watch lasts.
class UpdateWatch {
 public:
  UpdateWatch();
  ~UpdateWatch();
  UpdateWatch(const UpdateWatch&) = delete;
  UpdateWatch& operator=(const UpdateWatch&) = delete;

  WatchStart Begin(const std::string& path, int* error);
  // True when another process opened the file since Begin.
  bool Opened() const;
  // Ends the watch: the file may be replaced now.
  void End();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// ---------------------------------------------------------------------------
// Telling the user why (terminal.cc, error_text.cc and dir_check.cc of each
// platform).

// True when standard output is a terminal (a console window on Windows), so
// that a line may be rewritten in place; false for a pipe or a file, such as
// the mail of a cron job.
bool StandardOutputIsTerminal();

// The system's own words for an error code of this platform (strerror on
// POSIX, the system message on Windows), without a line end; never empty.
std::string ErrorText(int code);

// True for the error of an access this user is not allowed.
bool IsAccessDenied(int code);
// True for the error of a new file whose name exists already.
bool IsNameTaken(int code);

// What the exit code of a command says beyond failure, in words; "" when
// it says nothing more. The command interpreter's codes for a program it
// cannot find or run, and (POSIX) the end by a signal: "stopped by signal
// 15 (TERM)".
std::string ExitCodeText(int code);

// 0 when `dir` (ending in the separator) names a directory whose entries
// can be listed; otherwise the error code that says why not (it does not
// exist, is no directory, may not be read).
[[nodiscard]] int DirectoryListError(const std::string& dir);

// ---------------------------------------------------------------------------
// Looking without touching (dir_check_<platform>.cc): what CHECK asks of
// files and programs. Nothing here creates, opens for writing or changes
// anything.

// What a user wants to do with a file or directory.
enum class AccessWanted { kRead, kReadWrite };

// 0 when this user may do what `wanted` says with the existing file or
// directory (for a directory: list it, and with kReadWrite also create and
// remove entries in it); otherwise the error code that says why not.
[[nodiscard]] int AccessError(const std::string& path, AccessWanted wanted);

// The full path of the program that a command whose first word is `name`
// starts: for a name with a directory part, that file when it can be run;
// otherwise the first file of that name that can be run in the directories
// of PATH (on Windows also with the extension .exe). "" when there is none.
std::string FindProgram(const std::string& name);

// ---------------------------------------------------------------------------
// Processes and flag files.
//
// A busy flag names the process that holds it, as the mailers beside the
// packer expect, so that a flag left by a process that has died can be told
// from one that is in use (CurrentProcessId, ProcessMayExist above).

// The name of this machine, or "" when it cannot be read.
std::string HostName();

// The hidden file name under which process `pid` writes the flag file
// `name` before the flag gets its name: "." + name + "." + pid + ".tmp".
// No mailer takes such a name for one of its own.
std::string FlagTemporaryName(const std::string& name, int64_t pid);

// True when the file name `name` is a FlagTemporaryName; `*pid` is the
// process that wrote it.
bool IsFlagTemporaryName(const std::string& name, int64_t* pid);

// Creates the file with `content` only when no file of that name (in any
// letter case where the file system keeps case) exists; an existing file is
// an error and is left untouched. Where the file system allows, the file
// appears under its name already whole, so that no reader ever sees it
// empty or half written. The file is written under its FlagTemporaryName
// first; when that file cannot be removed again, `*left_error` (when given)
// is the system's error code, else 0.
[[nodiscard]] int CreateFileWithContent(const std::string& path,
                                        const std::string& content,
                                        int* left_error = nullptr);

// Removes the file of exactly that name when `approve` agrees to its first
// bytes (at most 512), read from the very file that is then removed. While
// one process is at it, another that tries the same file leaves it alone, so
// that a file created anew under the name meanwhile is never removed by
// either. True when the file was removed.
bool RemoveFileIfApproved(
    const std::string& path,
    const std::function<bool(const std::string& content)>& approve);

}  // namespace bundor

#endif  // BUNDOR_SUPPORT_PLATFORM_PLATFORM_H_
