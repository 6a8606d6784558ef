// The built-in zip adds over libzip, which both builds have.
#include <zip.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "archivers/zip_adds.h"
#include "archivers/zip_member_look.h"
#include "support/paths.h"

namespace bundor {

namespace {

// zip -9's level.
constexpr zip_uint32_t kBestLevel = 9;

// The text for a zip_open error code. No archive handle exists to ask, so the code is wrapped in a
// temporary error structure that is released before the text is returned.
std::string OpenErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// Adds the bytes as a new extra field of the member at `index`, in the header that `where` names.
// ZIP_EXTRA_FIELD_NEW appends the field instead of replacing one with the same id.
bool SetField(zip_t* zip, zip_uint64_t index, zip_uint16_t id,
              const std::vector<uint8_t>& data, zip_flags_t where) {
  return zip_file_extra_field_set(zip, index, id, ZIP_EXTRA_FIELD_NEW,
                                  data.data(),
                                  static_cast<zip_uint16_t>(data.size()),
                                  where) == 0;
}

// Stops at the first field libzip refuses. AddMember then reports it, and AddToZip discards the
// whole archive.
bool SetExtraFields(zip_t* zip, zip_uint64_t index,
                    const std::vector<ZipExtraField>& fields) {
  for (const ZipExtraField& field : fields) {
    if (!SetField(zip, index, field.id, field.data,
                  field.local ? ZIP_FL_LOCAL : ZIP_FL_CENTRAL)) {
      return false;
    }
  }
  return true;
}

// Gives the new member what zip would record: deflate at level 9, the file's time, the build's
// "made by" system and attributes, and its extra fields. The && chain stops at the first failed
// call, and the caller reads that call's text with zip_strerror.
bool SetLikeZip(zip_t* zip, zip_uint64_t index, const ZipMemberLook& look) {
  return zip_set_file_compression(zip, index, ZIP_CM_DEFLATE, kBestLevel) ==
             0 &&
         zip_file_set_mtime(zip, index, static_cast<time_t>(look.mtime), 0) ==
             0 &&
         zip_file_set_external_attributes(zip, index, 0, look.opsys,
                                          look.external_attributes) == 0 &&
         SetExtraFields(zip, index, look.extra_fields);
}

// A name the archive holds already is an error: the caller gives each
// packet a name no member has, and no member is ever replaced.
std::string AddMember(zip_t* zip, const std::string& path) {
  ZipMemberLook look;
  // The file's look is taken first, so a missing file or a directory is refused before libzip
  // opens it.
  const std::string unreadable = LookOfZipMember(path, &look);
  if (!unreadable.empty()) return unreadable;
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_file_create(path.c_str(), 0, -1, &error);
  if (source == nullptr) {
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return "unable to read " + path + ": " + text;
  }
  zip_error_fini(&error);
  // Only the file name goes into the archive: "/spool/out/0a1b2c3d.pkt" becomes the member
  // "0a1b2c3d.pkt".
  const std::string name = path.substr(FileNameStart(path));
  const zip_int64_t index =
      zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_GUESS);
  if (index < 0) {
    // The source is freed here only because zip_file_add failed. Once added, the archive owns it.
    zip_source_free(source);
    return "unable to add " + name + ": " + zip_strerror(zip);
  }
  // The source already belongs to the archive, so it is not freed here; discarding the archive
  // releases it.
  if (!SetLikeZip(zip, static_cast<zip_uint64_t>(index), look)) {
    return "unable to add " + name + ": " + zip_strerror(zip);
  }
  return "";
}

}  // namespace

// Outside the unnamed namespace because the header declares it, and the member-look code uses it
// to build extra fields.
void PutLittle(uint32_t value, int bytes, std::vector<uint8_t>* out) {
  for (int i = 0; i < bytes; ++i) {
    out->push_back(static_cast<uint8_t>(value >> (8 * i)));
  }
}

bool BuiltinZipAdds() { return true; }

std::string AddToZip(const std::string& archive,
                     const std::vector<std::string>& files) {
  int code = 0;
  // ZIP_CREATE makes an empty archive when the file does not exist. An existing archive keeps its
  // members as they are.
  zip_t* zip = zip_open(archive.c_str(), ZIP_CREATE, &code);
  if (zip == nullptr) {
    return "unable to open " + archive + ": " + OpenErrorText(code);
  }
  for (const std::string& file : files) {
    const std::string error = AddMember(zip, file);
    if (!error.empty()) {
      // zip_discard drops every change made so far, so the file on disk stays as it was.
      zip_discard(zip);
      return error;
    }
  }
  // Writes the new archive beside the old one, then renames it.
  if (zip_close(zip) != 0) {
    const std::string error = "unable to write " + archive + ": " +
                              zip_strerror(zip);
    // A failed zip_close leaves the handle open. Discarding it frees the handle without writing.
    zip_discard(zip);
    return error;
  }
  return "";
}

}  // namespace bundor
