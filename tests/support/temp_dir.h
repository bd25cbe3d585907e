#pragma once

#include <string>

namespace testsupport {

// A fresh folder below the system's temporary folder, removed with everything in it at exit.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }  // "" when none could be made

 private:
  std::string path_;
};

}  // namespace testsupport
