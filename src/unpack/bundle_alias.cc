#include "unpack/bundle_alias.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "support/files.h"
#include "support/paths.h"
#include "support/platform/platform.h"

namespace bundor {

namespace {

bool IsPlainChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

std::string AliasName(const std::string& bundle) {
  std::string extension;
  for (char c : ExtractExtension(bundle)) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (IsPlainChar(c)) extension += c;
  }
  return "bundle." + (extension.empty() ? std::string("bdl") : extension);
}

BundleAlias::~BundleAlias() {
  if (!path_.empty()) (void)EraseFile(path_);
}

int BundleAlias::Make(const std::string& bundle, const std::string& dir) {
  const std::string path = AddBackslash(dir) + AliasName(bundle);
  // One left by a run stopped at this step.
  (void)EraseFile(path);
  // A link costs no space; a symbolic one also reaches a bundle on another
  // file system (UnpackDir on its own disk); a copy is the last resort.
  std::error_code error;
  std::filesystem::create_hard_link(bundle, path, error);
  if (error) {
    error.clear();
    std::filesystem::create_symlink(FullPath(bundle), path, error);
  }
  if (error) {
    FileStamp stamp;
    if (const int rc = CopyFileForUpdate(bundle, path, &stamp)) return rc;
  }
  path_ = path;
  return 0;
}

}  // namespace bundor
