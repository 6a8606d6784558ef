// Path operations without file-system access. The separator is the build's
// ("/" on POSIX, "\" on Windows, where ":" after a drive letter separates
// too). The function names keep the word "Backslash" for the separator.
// The root of the build ("/", or a drive root such as "C:\") keeps its
// trailing separator wherever a rule strips one.
#ifndef BUNDOR_SUPPORT_PATHS_H_
#define BUNDOR_SUPPORT_PATHS_H_

#include <string>

namespace bundor {

struct BuildConstants;

// True for the path that plays the part of a drive root: "/" on POSIX, a
// path of 3 characters or fewer on builds with drive letters.
bool IsRootPath(const std::string& path);

// Appends the separator unless the path is empty or ends with one.
std::string AddBackslash(const std::string& path);

// AddBackslash, then the separator removed again unless the path is a root.
std::string StripBackslash(const std::string& path);

// Whether the path has an extension: it has a "." and no separator occurs
// among the (at most 64) characters examined after its last ".". The index
// of that last "." (0 when there is none) goes to *dot_position.
bool HasExtension(const std::string& path, size_t* dot_position = nullptr);

// The path up to its last dot followed by the extension, or the path with
// "." and the extension appended when it has none.
std::string ForceExtension(const std::string& path,
                           const std::string& extension);

// At most the first 3 characters after the last dot; "" when none.
std::string ExtractExtension(const std::string& path);

// The characters after the last separator, at most the first 64.
std::string ExtractFileName(const std::string& path);

// The index at which the file name of the path begins: just after its last
// separator, 0 when it has none. Unlike ExtractFileName, no length limit.
size_t FileNameStart(const std::string& path);

// The directory part: "" when there is no separator, the root kept with its
// separator, otherwise without the trailing separator.
std::string ExtractDirectory(const std::string& path);

// The same operations under the path rules of any build, so that the rules
// of every build can be checked on this one. The functions above use
// ThisBuild().
bool IsRootPath(const BuildConstants& build, const std::string& path);
std::string AddBackslash(const BuildConstants& build, const std::string& path);
std::string StripBackslash(const BuildConstants& build,
                           const std::string& path);
bool HasExtension(const BuildConstants& build, const std::string& path,
                  size_t* dot_position = nullptr);
std::string ForceExtension(const BuildConstants& build, const std::string& path,
                           const std::string& extension);
std::string ExtractExtension(const BuildConstants& build,
                             const std::string& path);
std::string ExtractFileName(const BuildConstants& build,
                            const std::string& path);
std::string ExtractDirectory(const BuildConstants& build,
                             const std::string& path);

}  // namespace bundor

#endif  // BUNDOR_SUPPORT_PATHS_H_
