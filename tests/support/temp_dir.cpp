/*
 * Makes a uniquely named folder and removes it with its owner; path_ is set only once the folder
 * is ready, so an empty path_ means nothing to remove.
 */
#include "temp_dir.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace testsupport {

TempDir::TempDir(Reach reach) {
  fs::path parent = reach == Reach::kEveryUser ? fs::path("/tmp") : fs::temp_directory_path();
  std::string pattern = (parent / "lcdtext-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return;
  // mkdtemp creates the folder with mode 0700; chmod then opens it whatever the umask is.
  if (reach == Reach::kEveryUser && chmod(pattern.c_str(), 0755) != 0) {
    rmdir(pattern.c_str());
    return;
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  if (!path_.empty()) fs::remove_all(path_, ignored);
}

void TempDir::Empty() const {
  std::error_code ignored;
  if (path_.empty()) return;
  for (const auto& entry : fs::directory_iterator(path_, ignored))
    fs::remove_all(entry.path(), ignored);
}

}  // namespace testsupport
