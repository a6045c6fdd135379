// Preloaded into the program's processes (LD_PRELOAD) by its tests, file systems that misbehave:
// - flock on a file whose name ends in ".log" fails with the errno in VLK_TEST_FLOCK_ERRNO, as
//   on a file system that gives no lock; every other flock (the MPI library's own) goes to the
//   C library;
// - open of a file whose path (made absolute) ends in VLK_TEST_SLOW_OPEN waits
//   VLK_TEST_SLOW_SECONDS first, as a slow file system does; every other open goes on at once.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

namespace {

bool names_a_log(int fd) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  char buf[4096];
  const ssize_t n = readlink(link.c_str(), buf, sizeof buf);
  return n > 0 && std::string_view(buf, static_cast<size_t>(n)).ends_with(".log");
}

void wait_if_slow(const char* path) {
  const char* slow = std::getenv("VLK_TEST_SLOW_OPEN");
  if (slow == nullptr || path == nullptr) return;
  std::string full = path;
  if (!full.starts_with('/')) {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr) return;
    full = std::string(cwd) + "/" + full;
  }
  if (!full.ends_with(slow)) return;
  const char* seconds = std::getenv("VLK_TEST_SLOW_SECONDS");
  std::this_thread::sleep_for(std::chrono::seconds(seconds != nullptr ? std::atoi(seconds) : 1));
}

using Open = int (*)(const char*, int, ...);

int slow_open(const char* name, const char* path, int flags, va_list ap) {
  // The mode is there only for a file that may be made.
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(ap, mode_t) : 0;
  wait_if_slow(path);
  const auto real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, name));
  return real(path, flags, mode);
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const int fd = slow_open("open", path, flags, ap);
  va_end(ap);
  return fd;
}

extern "C" int open64(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  const int fd = slow_open("open64", path, flags, ap);
  va_end(ap);
  return fd;
}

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
