// Small file operations on top of the platform layer. None stops the
// program; failures come back as results.
#ifndef BUNDOR_SUPPORT_FILES_H_
#define BUNDOR_SUPPORT_FILES_H_

#include <cstdint>
#include <string>

namespace bundor {

// True when the attributes of the path can be read (a directory counts).
bool FileExists(const std::string& path);

// True when a search for dir + "*.*" with every attribute finds an entry.
bool DirectoryHasEntries(const std::string& directory);

// The size found by a search for the path, or -1 when nothing is found.
int32_t FileSizeOf(const std::string& path);

// Deletes the file of exactly that name; true on success.
bool EraseFile(const std::string& path);

// True when the file exists and cannot be opened for reading and writing
// with all other access denied: another process has it open, or it cannot
// be written at all.
bool IsFileLocked(const std::string& path);

// One step of a character of a name: 0 to 9, then a to z; anything else is
// brought into that range, and an upper-case letter continues in lower case.
// False, with the character set to "z", when the step would pass "z" (the
// caller then carries to the left or gives up).
bool StepNameChar(char* c);

// Advances the last characters of the name (0-9, then a-z, carrying to the
// left within the extension) until no file of that name exists. False when
// the path has no extension or the extension is used up.
bool NextFreeName(std::string* path);

// Advances only the last character (0-9, then a-z) until the name is free.
// False when the path has no extension or the character would pass "z".
bool NextFreeLastChar(std::string* path);

// Creates one directory, ignoring every error. Always true.
bool MakeDirectory(const std::string& path);

// Creates the directory and every missing level above it, ignoring every
// error. Always true; callers that need to know test afterwards.
bool CreatePath(const std::string& path);

// Makes a configured directory (named by `keyword`) that is missing, and
// tells it in the log, also when it cannot be made: a typo in a path would
// otherwise make a directory where no tosser or mailer looks, and the mail
// would wait there for ever.
void MakeConfiguredDirectory(const std::string& log_file, const char* keyword,
                             const std::string& directory);

}  // namespace bundor

#endif  // BUNDOR_SUPPORT_FILES_H_
