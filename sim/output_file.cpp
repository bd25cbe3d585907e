#include "output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <tuple>

namespace sim {
namespace {

std::string Reason(const std::string& path) { return path + ": " + std::strerror(errno); }

std::string Directory(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Where a path leads through the symbolic links at its end, as open() follows them: to a file
// that exists, or to the name that open(O_CREAT) would make (a dangling link's target).
std::string FollowedToTheEnd(std::string path) {
  for (int links = 0; links < 40; ++links) {  // the kernel's own limit, after which open fails
    struct stat entry {};
    if (lstat(path.c_str(), &entry) != 0 || !S_ISLNK(entry.st_mode)) return path;
    char target[PATH_MAX];
    ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    if (n <= 0) return path;
    std::string to(target, static_cast<std::size_t>(n));
    path = to[0] == '/' ? to : Directory(path) + "/" + to;
  }
  return path;
}

// What a path names: the file, if it exists; else the name in its folder that it would be made
// as.
std::tuple<dev_t, ino_t, std::string> Identity(const std::string& path) {
  struct stat file {};
  if (stat(path.c_str(), &file) == 0) return {file.st_dev, file.st_ino, ""};
  std::string made = FollowedToTheEnd(path);
  struct stat folder {};
  if (stat(Directory(made).c_str(), &folder) == 0)
    return {folder.st_dev, folder.st_ino, BaseName(made)};
  return {0, 0, made};
}

// The path of an open file as the kernel knows it: where a name that was a dangling symbolic
// link made the file.
std::string PathOf(int fd) {
  char link[32];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char path[PATH_MAX];
  ssize_t n = readlink(link, path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : "";
}

// Reserves the room for the first `size` bytes of the file, so that writing them cannot fail
// for want of it. A file system that cannot reserve room is written to all the same.
bool Reserve(int fd, off_t size) {
  if (size == 0 || fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) == 0) return true;
  return errno == EOPNOTSUPP || errno == ENOSYS;
}

}  // namespace

std::unique_ptr<OutputFile> OutputFile::Open(const std::string& path, std::string* error) {
  struct stat before {};
  bool missing = stat(path.c_str(), &before) != 0 && errno == ENOENT;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    *error = Reason(path);
    return nullptr;
  }
  struct stat file {};
  fstat(fd, &file);
  std::string made = missing ? PathOf(fd) : "";
  int gathered = -1;
  if (S_ISREG(file.st_mode) && (gathered = memfd_create("lcdtext-sim output", MFD_CLOEXEC)) < 0) {
    *error = Reason(path);
    close(fd);
    if (!made.empty()) unlink(made.c_str());
    return nullptr;
  }
  return std::unique_ptr<OutputFile>(
      new OutputFile(fd, gathered, path, made, file.st_dev, file.st_ino));
}

OutputFile::OutputFile(int fd, int gathered, const std::string& given, std::string made,
                       dev_t device, ino_t inode)
    : fd_(fd),
      gathered_(gathered),
      given_(given),
      made_(std::move(made)),
      device_(device),
      inode_(inode),
      output_(gathered >= 0 ? gathered : fd, given) {}

OutputFile::~OutputFile() {
  if (fd_ >= 0) close(fd_);
  if (gathered_ >= 0) close(gathered_);
  struct stat file {};
  if (committed_ || made_.empty() || stat(made_.c_str(), &file) != 0) return;
  if (file.st_dev == device_ && file.st_ino == inode_) unlink(made_.c_str());
}

bool OutputFile::Commit(std::string* error) {
  if (!output_.Flush()) {
    *error = output_.Failure();
    return false;
  }
  if (gathered_ >= 0 && !WriteOver(error)) return false;
  int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) {
    *error = Reason(given_);
    return false;
  }
  committed_ = true;
  return true;
}

void OutputFile::StartAnew() {
  if (gathered_ < 0) return;
  output_.Discard();
  if (ftruncate(gathered_, 0) != 0 || lseek(gathered_, 0, SEEK_SET) != 0) {
    // A memory file that cannot be cut is left to grow: Commit writes the old and the new.
  }
}

// The gathered contents, over the old ones, from the start of the file; what is left of the old
// ones beyond their end is cut off.
bool OutputFile::WriteOver(std::string* error) {
  off_t size = lseek(gathered_, 0, SEEK_END);
  if (size < 0 || !Reserve(fd_, size)) {
    *error = Reason(given_);
    return false;
  }
  char block[64 * 1024];
  for (off_t at = 0; at < size;) {
    ssize_t n = pread(gathered_, block, sizeof block, at);
    if (n < 0 && errno == EINTR) continue;
    for (ssize_t done = 0; n > 0 && done < n;) {
      ssize_t written = pwrite(fd_, block + done, static_cast<std::size_t>(n - done), at + done);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        n = written;
        break;
      }
      done += written;
    }
    if (n <= 0) {
      if (n == 0) errno = EIO;  // a write or read that moves nothing never will
      *error = Reason(given_);
      return false;
    }
    at += n;
  }
  if (ftruncate(fd_, size) != 0) {
    *error = Reason(given_);
    return false;
  }
  return true;
}

bool SameFile(const std::string& a, const std::string& b) { return Identity(a) == Identity(b); }

}  // namespace sim
