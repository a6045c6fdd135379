// Preloaded into the program's processes (LD_PRELOAD) by its tests: flock on a file whose name
// ends in ".log" fails with the errno in VLK_TEST_FLOCK_ERRNO, as on a file system that gives no
// lock; every other flock (the MPI library's own) goes to the C library.
#include <dlfcn.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool names_a_log(int fd) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  char buf[4096];
  const ssize_t n = readlink(link.c_str(), buf, sizeof buf);
  return n > 0 && std::string_view(buf, static_cast<size_t>(n)).ends_with(".log");
}

}  // namespace

extern "C" int flock(int fd, int operation) {
  const char* err = std::getenv("VLK_TEST_FLOCK_ERRNO");
  if (err != nullptr && names_a_log(fd)) {
    errno = std::atoi(err);
    return -1;
  }
  using Flock = int (*)(int, int);
  static const auto real = reinterpret_cast<Flock>(dlsym(RTLD_NEXT, "flock"));
  return real(fd, operation);
}
