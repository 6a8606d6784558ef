#include "support/paths.h"

#include "support/build.h"
#include "support/text.h"

namespace bundor {

namespace {

// Only this many characters after the last dot are looked at for a
// separator, and only this many characters make a file name.
constexpr size_t kExtensionScan = 64;
constexpr size_t kMaxFileName = 64;
constexpr size_t kMaxExtension = 3;
constexpr size_t kDriveRootLength = 3;

bool EndsWithSeparator(const BuildConstants& build, const std::string& path) {
  return !path.empty() && path.back() == build.path_separator;
}

// The last character that ends a directory part: the separator, and on
// builds with drive letters the colon as well. npos when there is none.
size_t LastSeparator(const BuildConstants& build, const std::string& path) {
  if (build.drive_letters) {
    return path.find_last_of(std::string{build.path_separator, ':'});
  }
  return path.rfind(build.path_separator);
}

}  // namespace

bool IsRootPath(const BuildConstants& build, const std::string& path) {
  if (build.drive_letters) return path.size() <= kDriveRootLength;
  return path.size() == 1 && path[0] == build.path_separator;
}

std::string AddBackslash(const BuildConstants& build, const std::string& path) {
  if (path.empty() || EndsWithSeparator(build, path)) return path;
  return CutText(path + build.path_separator);
}

// Works on the uncut text: a path of the full 255 characters without a
// trailing separator comes back whole instead of losing its last character.
std::string StripBackslash(const BuildConstants& build,
                           const std::string& path) {
  if (path.empty()) return path;
  std::string result = path;
  if (!EndsWithSeparator(build, result)) result += build.path_separator;
  if (IsRootPath(build, result)) return result;
  result.pop_back();
  return CutText(result);
}

bool HasExtension(const BuildConstants& build, const std::string& path,
                  size_t* dot_position) {
  size_t dot = path.rfind('.');
  if (dot_position != nullptr) {
    *dot_position = dot == std::string::npos ? 0 : dot;
  }
  if (dot == std::string::npos) return false;
  std::string examined = path.substr(dot + 1, kExtensionScan);
  return examined.find(build.path_separator) == std::string::npos;
}

std::string ForceExtension(const BuildConstants& build, const std::string& path,
                           const std::string& extension) {
  size_t dot = 0;
  if (HasExtension(build, path, &dot)) {
    return CutText(path.substr(0, dot + 1) + extension);
  }
  return CutText(path + "." + extension);
}

std::string ExtractExtension(const BuildConstants& build,
                             const std::string& path) {
  size_t dot = 0;
  if (!HasExtension(build, path, &dot)) return "";
  return path.substr(dot + 1, kMaxExtension);
}

std::string ExtractFileName(const BuildConstants& build,
                            const std::string& path) {
  size_t separator = LastSeparator(build, path);
  size_t start = separator == std::string::npos ? 0 : separator + 1;
  return path.substr(start, kMaxFileName);
}

// With the separator at s: nothing before a first separator gives "", a
// separator first gives the root alone, a separator after a drive colon is
// kept (C:\), any other separator is dropped, and a drive colon is kept.
std::string ExtractDirectory(const BuildConstants& build,
                             const std::string& path) {
  size_t s = LastSeparator(build, path);
  if (s == std::string::npos) return "";
  if (s == 0) return path.substr(0, 1);
  bool after_drive = build.drive_letters && path[s - 1] == ':';
  if (path[s] == build.path_separator && !after_drive) {
    return path.substr(0, s);
  }
  return path.substr(0, s + 1);
}

bool IsRootPath(const std::string& path) {
  return IsRootPath(ThisBuild(), path);
}

std::string AddBackslash(const std::string& path) {
  return AddBackslash(ThisBuild(), path);
}

std::string StripBackslash(const std::string& path) {
  return StripBackslash(ThisBuild(), path);
}

bool HasExtension(const std::string& path, size_t* dot_position) {
  return HasExtension(ThisBuild(), path, dot_position);
}

std::string ForceExtension(const std::string& path,
                           const std::string& extension) {
  return ForceExtension(ThisBuild(), path, extension);
}

std::string ExtractExtension(const std::string& path) {
  return ExtractExtension(ThisBuild(), path);
}

std::string ExtractFileName(const std::string& path) {
  return ExtractFileName(ThisBuild(), path);
}

size_t FileNameStart(const std::string& path) {
  const size_t separator = LastSeparator(ThisBuild(), path);
  return separator == std::string::npos ? 0 : separator + 1;
}

std::string ExtractDirectory(const std::string& path) {
  return ExtractDirectory(ThisBuild(), path);
}

}  // namespace bundor
