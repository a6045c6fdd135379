// A file written whole or not at all: the content goes to a temporary file beside the target
// (".NAME.vlktmp-" and six letters or digits), which replaces the target only once every write
// and the close have succeeded, so a failed run leaves the previous file as it was. A target
// that is not a regular file (a device, a pipe) cannot be replaced that way and is written in
// place, every write still checked. A symbolic link on the way is followed only where the
// kernel's protected_symlinks rule would follow it (link_followable), whether or not that rule
// is on: nothing is ever written through a link another user planted in a shared folder.
//
// The temporary file goes on every road that does not commit it: abandoned, destroyed, or the
// process ending through vlk::fatal while it is open. Only a process killed outright leaves it;
// remove_stale_temporaries clears such leftovers (beside a target that is not reached through a
// link).
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "vlk_fatal.h"

namespace vlk {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // abandons what was not committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens the stream for the new content of `path`; false with the reason in error().
  bool open(const std::string& path);
  FILE* stream() const { return fp_; }
  // Checks the stream, closes it and puts the content in place; false with the reason in
  // error(), the temporary file removed and the target untouched.
  bool commit();
  // Removes the temporary file without touching the target.
  void abandon();
  const std::string& error() const { return error_; }
  const std::string& target() const { return target_; }
  // After a failure: whether the target is a file of before that this one would have replaced,
  // and that stays as it was.
  bool previous_kept() const { return replacing_; }

 private:
  bool fail(const std::string& what, int err);
  static void remove_temp(void* self);

  FILE* fp_ = nullptr;
  std::string target_;  // the file that receives the content (a link's destination)
  std::string temp_;    // empty when writing in place
  std::string error_;
  bool replacing_ = false;           // the target is a regular file of before
  std::optional<UndoOnFatal> undo_;  // while temp_ exists
};

// Whether a process of the effective user `me` may follow a symbolic link of `link_owner` that
// lies in a folder of mode `folder_mode` owned by `folder_owner`, by the rule of the kernel's
// protected_symlinks: a link of one's own, any link in a folder that is not both sticky and
// writable by everyone, and a link of the folder's owner. Another user's link in a sticky folder
// that everyone can write (/tmp, a group scratch) is not followed: anyone could have planted it
// there, pointing at a file of yours.
bool link_followable(uid_t link_owner, mode_t folder_mode, uid_t folder_owner, uid_t me);

// Where writing `path` leads: the path with every symbolic link met on the way, in any of its
// components, replaced by its target (a relative target taken from the link's folder), each
// link judged by link_followable for this process's effective user. True with the file that
// would be written in *target (it need not exist; from a missing or unreadable folder on, the
// rest is kept as given); false with the reason in *why (the link, its owner and its folder)
// when a link may not be followed or the links loop.
bool follow_for_writing(const std::string& path, std::string* target, std::string* why);

// Opens the file that writing `path` leads to (follow_for_writing, *target) for writing without
// changing it, making it empty when it is missing (*made). -1 with the reason in *why; nothing
// is made then.
int open_unchanged(const std::string& path, std::string* target, bool* made, std::string* why);

// Whether `path` could receive an OutputFile: its folder exists and takes a new file, and the
// path is not a folder. False with the reason in *why. Nothing is left behind.
bool output_file_possible(const std::string& path, std::string* why);

// Removes the temporary files that an OutputFile for `path` leaves beside it when its process
// is killed before the commit: the files of this mark, in the folder of `path` itself, that are
// regular files of the user running the process. Not beside the file a link at `path` points
// to, where the writer puts them (that folder may be anyone's). Only for a caller that knows no
// other process writes `path` now. The names removed, in no fixed order.
std::vector<std::string> remove_stale_temporaries(const std::string& path);

}  // namespace vlk
