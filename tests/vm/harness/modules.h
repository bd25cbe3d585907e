// The driver modules of the guests' kernel, as its Debian package ships them: under
// kernel/ in its modules folder, as .ko files (Debian 12) or .ko.xz (Debian 13), with
// modules.builtin naming those built into the kernel itself (virtio_pci on 6.12).
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace vmtest {

class KernelModules {
 public:
  explicit KernelModules(std::string dir);  // the kernel's modules folder

  // The modules named, after the modules each depends on, as insmod must load them; one
  // built into the kernel needs no loading and is left out. Empty, with *error saying
  // why, when one is neither a module nor built in.
  std::vector<std::string> LoadOrder(const std::vector<std::string>& names,
                                     std::string* error) const;
  // A module's bytes as insmod takes them: decompressed here when shipped compressed, since
  // busybox's insmod hands the kernel the file as it is.
  bool Contents(const std::string& name, std::string* bytes, std::string* error) const;

 private:
  bool AddInOrder(const std::string& name, std::vector<std::string>& order,
                  std::string* error) const;

  std::string dir_;
  std::map<std::string, std::string> files_;  // by the kernel's name for the module
  std::set<std::string> builtIn_;
};

// The kernel's name for a module: '_' where file names may have '-'.
std::string ModuleName(std::string name);

}  // namespace vmtest
