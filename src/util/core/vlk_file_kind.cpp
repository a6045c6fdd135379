/*
 * Turns the file type in a stat mode into a phrase for messages, falling back to "a special file"
 * for any unlisted type.
 */
#include "vlk_file_kind.h"

#include <sys/stat.h>

namespace vlk {

const char* file_kind(mode_t mode) {
  if (S_ISREG(mode)) return "a file";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  // Only a mode from lstat can be a link, since stat describes the link's destination instead.
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "a special file";
}

}  // namespace vlk
