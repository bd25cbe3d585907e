#include "output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// The permissions open(2) gives a new file: 0666 less the umask.
unsigned NewFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// What a path names: the file, if it exists; else the name in its folder.
std::tuple<dev_t, ino_t, std::string> Identity(const std::string& path) {
  struct stat file {};
  if (stat(path.c_str(), &file) == 0) return {file.st_dev, file.st_ino, ""};
  struct stat folder {};
  if (stat(Directory(path).c_str(), &folder) == 0)
    return {folder.st_dev, folder.st_ino, BaseName(path)};
  return {0, 0, path};
}

}  // namespace

std::unique_ptr<OutputFile> OutputFile::Open(const std::string& path, std::string* error) {
  struct stat existing {};
  bool exists = stat(path.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) {
    errno = EISDIR;
    *error = Reason(path);
    return nullptr;
  }
  if (exists && !S_ISREG(existing.st_mode)) {
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
      *error = Reason(path);
      return nullptr;
    }
    return std::unique_ptr<OutputFile>(new OutputFile(fd, path, path, "", 0));
  }
  std::string target = path;
  if (exists) {  // through a link, the file it names is replaced, not the link
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) != nullptr) target = resolved;
  }
  std::string temporary = Directory(target) + "/." + BaseName(target) + ".XXXXXX";
  int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    *error = Reason(path);
    return nullptr;
  }
  unsigned mode = exists ? existing.st_mode & 07777 : NewFileMode();
  return std::unique_ptr<OutputFile>(new OutputFile(fd, path, target, temporary, mode));
}

OutputFile::OutputFile(int fd, const std::string& given, std::string path, std::string temporary,
                       unsigned mode)
    : fd_(fd),
      given_(given),
      path_(std::move(path)),
      temporary_(std::move(temporary)),
      mode_(mode),
      output_(fd, given) {}

OutputFile::~OutputFile() {
  if (fd_ >= 0) close(fd_);
  if (!committed_ && !temporary_.empty()) unlink(temporary_.c_str());
}

bool OutputFile::Commit(std::string* error) {
  if (!output_.Flush()) {
    *error = output_.Failure();
    return false;
  }
  bool closed = (temporary_.empty() || fchmod(fd_, mode_) == 0) && close(fd_) == 0;
  fd_ = -1;
  if (!closed || (!temporary_.empty() && rename(temporary_.c_str(), path_.c_str()) != 0)) {
    *error = Reason(given_);
    return false;
  }
  committed_ = true;
  return true;
}

bool SameFile(const std::string& a, const std::string& b) { return Identity(a) == Identity(b); }

}  // namespace sim
