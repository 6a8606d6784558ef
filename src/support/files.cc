#include "support/files.h"

#include "support/build.h"
#include "support/log.h"
#include "support/paths.h"
#include "support/platform/platform.h"
#include "support/text.h"

namespace bundor {

bool FileExists(const std::string& path) {
  uint8_t attributes = 0;
  return GetAttributes(path, &attributes) == 0;
}

bool DirectoryHasEntries(const std::string& directory) {
  // An existing directory always lists its "." entry, so its attributes
  // answer without reading a listing that may hold thousands of names; a
  // drive root, which lists no ".", is still searched.
  uint8_t attributes = 0;
  if (GetAttributes(directory, &attributes) == 0 &&
      (attributes & kAttrDirectory) != 0) {
    return true;
  }
  DirSearch search;
  DirEntry entry;
  return search.First(AddBackslash(directory) + "*.*", kAllEntriesMask,
                      &entry) == 0;
}

int32_t FileSizeOf(const std::string& path) {
  DirSearch search;
  DirEntry entry;
  if (search.First(path, kAllEntriesMask, &entry) != 0) return -1;
  return entry.size;
}

bool EraseFile(const std::string& path) { return RemoveFile(path) == 0; }

bool IsFileLocked(const std::string& path) {
  ByteFile file;
  // A missing file is not locked; asked only after a failed open, as the
  // common case is a file that opens.
  if (file.Open(path, ByteFile::Mode::kReadWriteExclusive) != 0) {
    return FileExists(path);
  }
  file.Close();
  return false;
}

namespace {

// The free-name searches need an extension of at least one character.
bool HasNonEmptyExtension(const std::string& path) {
  size_t dot = 0;
  return HasExtension(path, &dot) && dot + 1 < path.size();
}

// The characters that end the extension when the carry reaches them.
bool EndsExtension(char c) {
  const BuildConstants& build = ThisBuild();
  return c == '.' || c == build.path_separator ||
         (build.drive_letters && c == ':');
}

}  // namespace

bool StepNameChar(char* c) {
  unsigned char next = static_cast<unsigned char>(LowCaseChar(*c)) + 1;
  if (next > '9' && next < 'a') next = 'a';
  if (next < '0') next = '0';
  if (next > 'z') {
    *c = 'z';
    return false;
  }
  *c = static_cast<char>(next);
  return true;
}

bool NextFreeName(std::string* path) {
  if (!HasNonEmptyExtension(*path)) return false;
  size_t k = path->size() - 1;
  while (FileExists(*path)) {
    if (!StepNameChar(&(*path)[k])) {
      if (k == 0) return false;
      --k;
    }
    if (EndsExtension((*path)[k])) return false;
  }
  return true;
}

bool NextFreeLastChar(std::string* path) {
  if (!HasNonEmptyExtension(*path)) return false;
  char& last = (*path)[path->size() - 1];
  while (FileExists(*path)) {
    if (!StepNameChar(&last)) return false;
  }
  return true;
}

bool MakeDirectory(const std::string& path) {
  std::string directory = path;
  char separator = ThisBuild().path_separator;
  if (!IsRootPath(directory) && !directory.empty() &&
      directory.back() == separator) {
    directory.pop_back();
  }
  // Every error (it exists, a parent is missing) is ignored by design.
  (void)CreateDir(directory);
  return true;
}

bool CreatePath(const std::string& path) {
  // A level that exists in another letter case is that level: nothing is
  // made beside it.
  std::string full = NameOnDisk(FullPath(path));
  if (IsRootPath(full)) return true;
  char separator = ThisBuild().path_separator;
  if (!full.empty() && full.back() == separator) full.pop_back();
  for (size_t i = 0; i < full.size(); ++i) {
    // The separator of the root leaves nothing before it on POSIX.
    if (full[i] == separator && i > 0) MakeDirectory(full.substr(0, i));
  }
  MakeDirectory(full);
  return true;
}

void MakeConfiguredDirectory(const std::string& log_file, const char* keyword,
                             const std::string& directory) {
  const std::string path = StripBackslash(directory);
  if (IsRootPath(path) || FileExists(path)) return;
  CreatePath(path);
  const std::string named =
      "Directory \"" + path + "\" of " + keyword + " did not exist";
  LogLine(
      log_file, kMarkError,
      FileExists(path) ? named + "; made it" : named + " and cannot be made");
}

}  // namespace bundor
