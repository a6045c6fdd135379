// A file written whole or not at all: the content goes to a temporary file beside the target
// (".NAME.vlktmp-" and six letters or digits), which replaces the target only once every write
// and the close have succeeded, so a failed run leaves the previous file as it was. A target
// that is not a regular file (a device, a pipe) cannot be replaced that way and is written in
// place, every write still checked.
//
// In a sticky folder that others can write (/tmp, a group scratch), anyone may have put a file
// at the name a run writes: a link there is followed, and a file, a FIFO or anything else there
// is written, only when it is the user's own or the folder owner's (trusted_entry), as the
// kernel's protected_symlinks, protected_regular and protected_fifos rules at their strictest
// would have it, whether or not those rules are on.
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

  // What open does with a target that is not a regular file (a FIFO, a device).
  enum class InPlace {
    allowed,  // written in place
    refused,  // refused: "it is a FIFO, not a file"
  };
  // Opens the stream for the new content of `path`; false with the reason in error().
  bool open(const std::string& path, InPlace in_place = InPlace::allowed);
  FILE* stream() const { return fp_; }
  // Whether the stream writes the target itself (a device, a pipe) instead of a temporary file.
  bool in_place() const { return fp_ != nullptr && temp_.empty(); }
  // Checks the stream and puts what it holds on the disk, the stream staying open; false with
  // the reason in error(), the temporary file removed and the target untouched.
  bool sync();
  // Checks the stream, closes it and puts the content in place; false with the reason in
  // error(), the temporary file removed and the target untouched.
  bool commit();
  // The same, but the stream stays open, writing on in the file now in place: the stream, the
  // caller's to close from then on, or null as commit fails.
  FILE* commit_keeping_stream();
  // Removes the temporary file without touching the target.
  void abandon();
  const std::string& error() const { return error_; }
  // The errno of the failure that error() tells, 0 when none stands behind it; after a
  // successful open, a failure is a failed write or rename, and this is its reason alone.
  int error_number() const { return errno_; }
  const std::string& target() const { return target_; }
  // After a failure: whether the target is a file of before that this one would have replaced,
  // and that stays as it was.
  bool previous_kept() const { return replacing_; }

 private:
  bool fail(const std::string& what, int err);
  bool put_in_place();
  static void remove_temp(void* self);

  FILE* fp_ = nullptr;
  std::string target_;  // the file that receives the content (a link's destination)
  std::string temp_;    // empty when writing in place
  std::string error_;
  int errno_ = 0;
  bool replacing_ = false;           // the target is a regular file of before
  std::optional<UndoOnFatal> undo_;  // while temp_ exists
};

// Whether a process of the effective user `me` may use an entry of type `type` (st_mode) owned
// by `owner` in a folder of mode `folder_mode` owned by `folder_owner`: follow it when it is a
// symbolic link, write it when it is a file, a FIFO or anything else but a folder. In a sticky
// folder that others can write (everyone, or its group: /tmp, a group scratch) only one's own
// entries and the folder owner's are used: anyone could have put another there, a link pointing
// at a file of yours, a file that hands your output to them, a FIFO that leaves the run
// waiting. Elsewhere, and for folders, everything is.
bool trusted_entry(mode_t type, uid_t owner, mode_t folder_mode, uid_t folder_owner, uid_t me);

// Where writing `path` leads: the path with every symbolic link met on the way, in any of its
// components, replaced by its target (a relative target taken from the link's folder), each
// link, and the file it leads to when there is one, judged by trusted_entry for this process's
// effective user. True with the file that would be written in *target (it need not exist; from
// a missing or unreadable folder on, the rest is kept as given); false with the reason in *why
// (the link or the file, its owner and its folder) when a link may not be followed, the file
// may not be written or the links loop.
bool follow_for_writing(const std::string& path, std::string* target, std::string* why);

// Opens the regular file that writing `path` leads to (follow_for_writing, *target) for writing
// without changing it, making it empty when it is missing (*made). -1 with the reason in *why:
// anything but a regular file or a folder there ("it is a FIFO, not a file") is refused without
// being opened, so that a FIFO never leaves the caller waiting; nothing is made then.
int open_unchanged(const std::string& path, std::string* target, bool* made, std::string* why);

// Whether `path` could receive an OutputFile: its folder exists and takes a new file, and the
// path is not a folder. False with the reason in *why. Nothing is left behind.
bool output_file_possible(const std::string& path, std::string* why);

// Whose temporary files remove_stale_temporaries looks for.
enum class Temporaries {
  of_path,           // those of `path` alone
  of_numbered_also,  // those of "PATH.<digits>" as well: the logs of every process
};

// Removes the temporary files that an OutputFile for `path` leaves beside it when its process
// is killed before the commit: the files of this mark, in the folder of `path` itself, that are
// regular files of the user running the process. Not beside the file a link at `path` points
// to, where the writer puts them (that folder may be anyone's). Only for a caller that knows no
// other process writes `path` now. The names removed, in no fixed order.
std::vector<std::string> remove_stale_temporaries(const std::string& path,
                                                  Temporaries which = Temporaries::of_path);

}  // namespace vlk
