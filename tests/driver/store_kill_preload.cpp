// Loaded before the program (LD_PRELOAD) by the store's program tests: the process that
// reserves the store's block is killed as soon as it has it, the way a job's end (mpirun's
// SIGKILL, a time limit, the OOM killer the reservation can wake) can meet it there. Every
// other file is reserved as usual.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

bool is_store_file(int fd) {
  char name[4096] = {};
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  return readlink(link.c_str(), name, sizeof name - 1) > 0 &&
         std::strstr(name, "/velknnsr-store.") != nullptr;
}

}  // namespace

extern "C" int posix_fallocate(int fd, off_t offset, off_t length) {
  using Fallocate = int (*)(int, off_t, off_t);
  const auto real = reinterpret_cast<Fallocate>(dlsym(RTLD_NEXT, "posix_fallocate"));
  const int err = real != nullptr ? real(fd, offset, length) : ENOSYS;
  if (is_store_file(fd)) kill(getpid(), SIGKILL);
  return err;
}

extern "C" int posix_fallocate64(int fd, off_t offset, off_t length) {
  return posix_fallocate(fd, offset, length);
}
