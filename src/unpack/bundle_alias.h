// The name under which an EXTRACT command sees a bundle: one Bundor chose,
// inside its private work directory, so that no received name (which a
// peer chooses) can reach an archiver, which might read it as a pattern
// of other bundles or as an option.
#ifndef BUNDOR_UNPACK_BUNDLE_ALIAS_H_
#define BUNDOR_UNPACK_BUNDLE_ALIAS_H_

#include <string>

namespace bundor {

class BundleAlias {
 public:
  BundleAlias() = default;
  BundleAlias(const BundleAlias&) = delete;
  BundleAlias& operator=(const BundleAlias&) = delete;
  // Removes the alias; the bundle stays.
  ~BundleAlias();

  // Makes "bundle.<extension>" in `dir` (ending in the separator) a hard
  // link to the bundle, else a symbolic link, else a copy; the
  // extension is the bundle's own, letters and digits only (archivers
  // that add a default extension to a name without one find it so).
  // 0, or the error code.
  [[nodiscard]] int Make(const std::string& bundle, const std::string& dir);
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The alias file name for a bundle of that name.
std::string AliasName(const std::string& bundle);

}  // namespace bundor

#endif  // BUNDOR_UNPACK_BUNDLE_ALIAS_H_
