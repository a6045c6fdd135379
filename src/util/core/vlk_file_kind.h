// What stands at a path, in the words of a message: "a file", "a FIFO", "a directory", ... The
// program writes and reads regular files only where it goes back to them (a log, a file read
// at start-up and again later), and says what else it found there.
#pragma once

#include <sys/types.h>

namespace vlk {

// "a file" for a regular file, else "a directory", "a FIFO", "a symbolic link", "a socket",
// "a character device", "a block device" or "a special file".
const char* file_kind(mode_t mode);

}  // namespace vlk
