// An initramfs written directly as the kernel reads it (the cpio "newc" format, no
// compression), so that a test makes its guest's root file system without a cpio tool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vmguest {

class Initramfs {
 public:
  // Paths are absolute in the guest ("/bin/busybox"); missing parent folders are added.
  void AddDirectory(const std::string& path, unsigned mode = 0755);
  void AddFile(const std::string& path, const std::string& contents, unsigned mode = 0644);
  // A host file's bytes; false (and nothing added) when it cannot be read.
  bool AddHostFile(const std::string& path, const std::string& hostPath, unsigned mode = 0755);
  void AddSymlink(const std::string& path, const std::string& target);
  void AddCharDevice(const std::string& path, unsigned major, unsigned minor, unsigned mode = 0600);

  bool Write(const std::string& file) const;

 private:
  struct Entry {
    std::string path;  // without the leading slash, as the archive names it
    unsigned mode = 0;
    std::string data;
    unsigned rdevMajor = 0, rdevMinor = 0;
  };
  void AddParents(const std::string& path);
  void Add(Entry entry);
  bool Has(const std::string& path) const;

  std::vector<Entry> entries_;
};

}  // namespace vmguest
