/*
 * Turns a test case into a guest ready to boot, and reads a program's results back out of the
 * outcome. MakeGuest packs an initramfs from busybox, the init scripts, the two programs under
 * test with their C library, the kernel modules and the case's own files, then points the guest at
 * that image and the kernel. Module names pass through LoadOrder, which reads dependencies from
 * the module files themselves. Failures travel as a text in *error beside an empty result.
 */
#include "vm_case.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "initramfs.h"

namespace vmtest {
namespace {

namespace fs = std::filesystem;

// The C library and the loader of each build, where the guest's loader looks for them.
struct Runtime {
  const char* hostPath;
  const char* guestPath;
};
const std::vector<Runtime> kX86_64Runtime = {
    {"/lib/x86_64-linux-gnu/libc.so.6", "/lib/x86_64-linux-gnu/libc.so.6"},
    {"/lib64/ld-linux-x86-64.so.2", "/lib64/ld-linux-x86-64.so.2"},
};
const std::vector<Runtime> kI386Runtime = {
    {"/lib32/libc.so.6", "/lib/libc.so.6"},  // what the i386 build links against (libc6-i386)
    {"/lib/ld-linux.so.2", "/lib/ld-linux.so.2"},
};

std::string ModulesDir() { return std::string(VM_KERNEL_DIR) + "/modules/kernel"; }

std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The kernel's names for modules use '_' where file names may use '-'.
std::string ModuleName(std::string name) {
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

// The tree is walked once, on the first call, and the map kept for the whole process. A missing
// directory gives an empty map, which surfaces later as "no module" from AddInOrder.
const std::map<std::string, std::string>& ModuleFiles() {
  static const std::map<std::string, std::string> files = [] {
    std::map<std::string, std::string> found;
    std::error_code error;
    for (fs::recursive_directory_iterator it(ModulesDir(), error), end; !error && it != end;
         it.increment(error)) {
      // Keys are normalised like the names looked up: a file foo-bar.ko is found as foo_bar.
      if (it->path().extension() == ".ko") found[ModuleName(it->path().stem())] = it->path();
    }
    return found;
  }();
  return files;
}

// The "depends=" entry of a module's .modinfo section.
std::vector<std::string> Dependencies(const std::string& path) {
  std::string bytes = FileText(path);
  // The explicit length keeps the leading zero byte, at which a plain C string would end. That
  // byte makes the match start at the beginning of an entry, not inside a longer key ending in
  // "depends=".
  std::string key = std::string("\0depends=", 9);
  auto at = bytes.find(key);
  if (at == std::string::npos) return {};
  std::string list = bytes.substr(at + key.size());
  // The entry runs to its own zero byte: "depends=mii,usb-core" yields mii and usb_core, and a
  // bare "depends=" yields nothing.
  list = list.substr(0, list.find('\0'));
  std::vector<std::string> names;
  std::stringstream stream(list);
  for (std::string name; std::getline(stream, name, ',');)
    if (!name.empty()) names.push_back(ModuleName(name));
  return names;
}

// Depth first: a module is appended only after everything it depends on, and one already placed is
// skipped. If b needs a, asking for {b, a} gives a, b. The dependencies must form no cycle,
// because a name enters the order only after its recursion returns. On failure the order may be
// partly filled; LoadOrder discards it.
bool AddInOrder(const std::string& name, std::vector<std::string>& order, std::string* error) {
  if (std::find(order.begin(), order.end(), name) != order.end()) return true;
  auto file = ModuleFiles().find(name);
  if (file == ModuleFiles().end()) {
    *error = "no module " + name + " in " + ModulesDir();
    return false;
  }
  for (const auto& dependency : Dependencies(file->second))
    if (!AddInOrder(dependency, order, error)) return false;
  order.push_back(name);
  return true;
}

bool AddRuntime(vmguest::Initramfs& initramfs, Build build, std::string* error) {
  for (const auto& r : build == Build::kI386 ? kI386Runtime : kX86_64Runtime) {
    std::error_code ignored;
    // Resolves symbolic links, so the real file is what gets packed under the guest path; the
    // result is empty when the host lacks the file.
    std::string real = fs::canonical(r.hostPath, ignored);
    if (real.empty() || !initramfs.AddHostFile(r.guestPath, real)) {
      *error = std::string("cannot read ") + r.hostPath;
      return false;
    }
  }
  return true;
}

}  // namespace

std::string BuildName(Build build) { return build == Build::kI386 ? "i386" : "x86_64"; }

// For x86_64 any name but lcdtext gives miiprobe's path, so pass only these two.
std::string ProgramPath(Build build, const std::string& name) {
  if (build == Build::kI386) return std::string(VM_I386_DIR) + "/sbin/" + name;
  return name == "lcdtext" ? VM_X86_64_LCDTEXT : VM_X86_64_MIIPROBE;
}

// An empty result can mean no modules or a failure. *error tells them apart, and since success
// leaves it untouched, the caller must clear it first.
std::vector<std::string> LoadOrder(const std::vector<std::string>& names, std::string* error) {
  std::vector<std::string> order;
  for (const auto& name : names)
    if (!AddInOrder(ModuleName(name), order, error)) return {};
  return order;
}

vmguest::Guest MakeGuest(const Case& c, std::string* error) {
  error->clear();
  vmguest::Guest guest;
  guest.workDir = std::string(VM_WORK_DIR) + "/" + c.name;
  vmguest::Initramfs initramfs;
  // Character device 5,1 is Linux's console, which the kernel opens as init's standard streams
  // before any script could create it.
  initramfs.AddCharDevice("/dev/console", 5, 1);
  for (const char* dir : {"/proc", "/sys", "/tmp", "/etc"})
    initramfs.AddDirectory(dir);
  initramfs.AddFile("/etc/passwd", "root:x:0:0:root:/:/bin/sh\nnobody:x:65534:65534::/:/bin/sh\n");
  initramfs.AddFile("/etc/group", "root:x:0:\nnogroup:x:65534:\n");
  bool ok = initramfs.AddHostFile("/bin/busybox", VM_BUSYBOX) &&
            initramfs.AddHostFile("/init", std::string(VM_GUEST_DIR) + "/init") &&
            initramfs.AddHostFile("/vmguest.sh", VMGUEST_GUEST_SCRIPT, 0644);
  if (!ok) {
    *error = "cannot read busybox (" VM_BUSYBOX "), init or vmguest.sh";
    return {};
  }
  for (const char* program : {"lcdtext", "miiprobe"}) {
    if (!initramfs.AddHostFile(std::string("/usr/sbin/") + program,
                               ProgramPath(c.build, program))) {
      *error = "cannot read " + ProgramPath(c.build, program);
      return {};
    }
  }
  if (!AddRuntime(initramfs, c.build, error)) return {};

  std::string list;
  // When LoadOrder fails the loop has nothing to do, and a module that can't be read doesn't stop
  // it; the check after the loop catches both. The at() lookup finds every name, since AddInOrder
  // places only names present in that map.
  for (const auto& name : LoadOrder(c.modules, error)) {
    if (!initramfs.AddHostFile("/modules/" + name + ".ko", ModuleFiles().at(name), 0644)) {
      *error = "cannot read module " + name;
    }
    // One name per line, dependencies first, so loading from top to bottom satisfies each module.
    list += name + "\n";
  }
  if (!error->empty()) return {};
  initramfs.AddFile("/case/modules", list);
  for (const auto& [path, hostPath] : c.hostFiles) {
    if (!initramfs.AddHostFile(path, hostPath)) {
      *error = "cannot read " + hostPath;
      return {};
    }
  }
  initramfs.AddFile("/case/run.sh", c.script);
  for (const auto& [name, contents] : c.files)
    initramfs.AddFile("/case/" + name, contents);

  std::error_code ignored;
  // An error here is ignored because the Write below then fails and reports it.
  fs::create_directories(guest.workDir, ignored);
  std::string image = guest.workDir + "/initramfs.cpio";
  if (!initramfs.Write(image)) {
    *error = "cannot write " + image;
    return {};
  }
  // Set only once everything has succeeded: callers such as the boot tests take an empty kernel as
  // the sign of failure.
  guest.kernel = std::string(VM_KERNEL_DIR) + "/vmlinux";
  guest.initrd = image;
  guest.qemu = VM_QEMU;
  // With panic=-1 the kernel restarts at once after a panic instead of hanging, so a guest that
  // can't start needn't run into its deadline. Callers may append options, beginning with a space.
  guest.append = "console=ttyS0 quiet panic=-1";  // the boot and test deadlines: guest.h's
  return guest;
}

// For "uname" this reads the parts uname.out, uname.err and uname.status. A missing stream reads
// as empty, while a missing status leaves run.status at its initial value, not at what atoi would
// make of empty text.
ProgramRun RunOf(const vmguest::Outcome& outcome, const std::string& name) {
  ProgramRun run;
  auto part = [&](const std::string& stream) {
    auto found = outcome.parts.find(name + "." + stream);
    return found == outcome.parts.end() ? std::string() : found->second;
  };
  run.out = part("out");
  run.err = part("err");
  std::string status = part("status");
  if (!status.empty()) run.status = std::atoi(status.c_str());
  return run;
}

}  // namespace vmtest
