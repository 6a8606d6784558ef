// The private directory in which an archiver extracts one bundle, and the
// delivery of what it extracted into UnpackDir.
//
// An archiver run straight in UnpackDir would overwrite an earlier packet of
// the same name (packet names of different links collide), or ask whether to
// and wait forever for an answer; and a tosser scanning UnpackDir meanwhile
// could take a packet that is still being written. So each bundle is
// extracted into an empty directory of this run's own inside UnpackDir
// (inside, so that it is on the same file system; its name begins with a
// dot and matches no packet or bundle name), and every file it leaves there
// is then renamed into UnpackDir: in one step, under its own name or, when
// that is taken, under a free name with the same extension.
#ifndef BUNDOR_UNPACK_EXTRACT_DIR_H_
#define BUNDOR_UNPACK_EXTRACT_DIR_H_

#include <string>
#include <vector>

namespace bundor {

// Advances the last characters of the file name before its extension
// (0-9, then a-z, carrying to the left within the name) until no file or
// directory of that name exists: 0000abcd.pkt becomes 0000abce.pkt. A name
// without a dot is advanced at its end. False when the name has no
// character before its extension, or every such name is taken; *path is
// then not a free name.
bool NextFreeKeepingExtension(std::string* path);

// Creates a new, empty directory ".bundor-<n>.tmp" inside `unpack_dir` (a
// full path ending in the separator), taking the first <n> that nobody else
// has. Its path, without a trailing separator, goes to *directory. False
// when no such directory can be created.
bool CreateExtractionDir(const std::string& unpack_dir, std::string* directory);

// Renames the file into `target_dir` (ending in the separator) under its
// own name, or under a free name when that is taken; never replaces a file.
// A file there with the same bytes under one of those names is the same
// packet, delivered by an earlier run that was stopped before it deleted
// its bundle: the copy is then removed instead of delivered twice. The path
// under which the packet lies in `target_dir` goes to *moved_to. False when
// the file could not be moved.
bool MoveIntoDirectory(const std::string& path, const std::string& name,
                       const std::string& target_dir, std::string* moved_to);

// Moves every regular file found in `directory` or any directory below it
// into `unpack_dir` (MoveIntoDirectory), removes symbolic links and special
// files without following them, then removes the directories below
// `directory`; `directory` itself stays, empty when everything was
// delivered. Returns the paths of the files (and unreadable directories)
// that could not be delivered; they stay where they are, and so do the
// directories holding them.
std::vector<std::string> DeliverExtractedFiles(const std::string& directory,
                                               const std::string& unpack_dir);

// The extraction directory of one run: claimed (CreateExtractionDir) when
// the first bundle needs it and used for every following bundle while
// delivery leaves it empty, so that a run does not create and remove a
// directory per bundle. A directory still holding what could not be
// delivered is released and left for the sysop; the next bundle gets a new
// one.
class ExtractionDir {
 public:
  // `unpack_dir` is a full path ending in the separator.
  explicit ExtractionDir(const std::string& unpack_dir);
  ExtractionDir(const ExtractionDir&) = delete;
  ExtractionDir& operator=(const ExtractionDir&) = delete;
  // Releases the directory.
  ~ExtractionDir();

  // The directory for the next bundle, claimed when none is held; "" when
  // none can be created.
  const std::string& Path();

  // Removes the directory held when it is empty, and stops using it.
  void Release();

 private:
  std::string unpack_dir_;
  std::string path_;
};

}  // namespace bundor

#endif  // BUNDOR_UNPACK_EXTRACT_DIR_H_
