#include <sys/stat.h>
#include <zip.h>

#include <cstdint>
#include <string>
#include <vector>

#include "archivers/zip_adds.h"
#include "support/paths.h"

namespace bundor {

namespace {

// zip -9's level.
constexpr zip_uint32_t kBestLevel = 9;

constexpr zip_uint16_t kTimeField = 0x5455;    // "UT", extended timestamp
constexpr zip_uint16_t kUnixIdField = 0x7875;  // "ux", Unix UID/GID

void PutLittle(uint32_t value, int bytes, std::vector<zip_uint8_t>* out) {
  for (int i = 0; i < bytes; ++i) {
    out->push_back(static_cast<zip_uint8_t>(value >> (8 * i)));
  }
}

std::string OpenErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

bool SetField(zip_t* zip, zip_uint64_t index, zip_uint16_t id,
              const std::vector<zip_uint8_t>& data, zip_flags_t where) {
  return zip_file_extra_field_set(zip, index, id, ZIP_EXTRA_FIELD_NEW,
                                  data.data(),
                                  static_cast<zip_uint16_t>(data.size()),
                                  where) == 0;
}

// The extra fields zip writes on Unix: the modification time (with the
// access time in the local header) and the owner's ids.
bool SetExtraFields(zip_t* zip, zip_uint64_t index, const struct stat& st) {
  std::vector<zip_uint8_t> central = {3}, local = {3}, ids = {1, 4};
  PutLittle(static_cast<uint32_t>(st.st_mtime), 4, &central);
  PutLittle(static_cast<uint32_t>(st.st_mtime), 4, &local);
  PutLittle(static_cast<uint32_t>(st.st_atime), 4, &local);
  PutLittle(static_cast<uint32_t>(st.st_uid), 4, &ids);
  ids.push_back(4);
  PutLittle(static_cast<uint32_t>(st.st_gid), 4, &ids);
  return SetField(zip, index, kTimeField, local, ZIP_FL_LOCAL) &&
         SetField(zip, index, kTimeField, central, ZIP_FL_CENTRAL) &&
         SetField(zip, index, kUnixIdField, ids, ZIP_FL_LOCAL) &&
         SetField(zip, index, kUnixIdField, ids, ZIP_FL_CENTRAL);
}

// Unix mode above, the DOS read-only bit below, as zip sets them.
zip_uint32_t ExternalAttributes(const struct stat& st) {
  const zip_uint32_t mode = static_cast<zip_uint32_t>(st.st_mode) & 0xFFFFu;
  return (mode << 16) | ((st.st_mode & S_IWUSR) != 0 ? 0u : 1u);
}

bool SetLikeZip(zip_t* zip, zip_uint64_t index, const struct stat& st) {
  return zip_set_file_compression(zip, index, ZIP_CM_DEFLATE, kBestLevel) ==
             0 &&
         zip_file_set_mtime(zip, index, st.st_mtime, 0) == 0 &&
         zip_file_set_external_attributes(zip, index, 0, ZIP_OPSYS_UNIX,
                                          ExternalAttributes(st)) == 0 &&
         SetExtraFields(zip, index, st);
}

// A name the archive holds already is an error: the caller gives each
// packet a name no member has, and no member is ever replaced.
std::string AddMember(zip_t* zip, const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return "unable to read " + path;
  }
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_file_create(path.c_str(), 0, -1, &error);
  if (source == nullptr) {
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return "unable to read " + path + ": " + text;
  }
  zip_error_fini(&error);
  const std::string name = path.substr(FileNameStart(path));
  const zip_int64_t index =
      zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_GUESS);
  if (index < 0) {
    zip_source_free(source);
    return "unable to add " + name + ": " + zip_strerror(zip);
  }
  if (!SetLikeZip(zip, static_cast<zip_uint64_t>(index), st)) {
    return "unable to add " + name + ": " + zip_strerror(zip);
  }
  return "";
}

}  // namespace

bool BuiltinZipAdds() { return true; }

std::string AddToZip(const std::string& archive,
                     const std::vector<std::string>& files) {
  int code = 0;
  zip_t* zip = zip_open(archive.c_str(), ZIP_CREATE, &code);
  if (zip == nullptr) {
    return "unable to open " + archive + ": " + OpenErrorText(code);
  }
  for (const std::string& file : files) {
    const std::string error = AddMember(zip, file);
    if (!error.empty()) {
      zip_discard(zip);
      return error;
    }
  }
  // Writes the new archive beside the old one, then renames it.
  if (zip_close(zip) != 0) {
    const std::string error = "unable to write " + archive + ": " +
                              zip_strerror(zip);
    zip_discard(zip);
    return error;
  }
  return "";
}

}  // namespace bundor
