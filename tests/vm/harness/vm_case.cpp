#include "vm_case.h"

#include <cstdlib>
#include <filesystem>

#include "initramfs.h"
#include "modules.h"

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

const KernelModules& Modules() {
  static const KernelModules modules(std::string(VM_KERNEL_DIR) + "/modules");
  return modules;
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

vmguest::Guest MakeGuest(const Case& c, std::string* error) {
  error->clear();
  vmguest::Guest guest;
  guest.workDir = std::string(VM_WORK_DIR) + "/" + c.name;
  vmguest::Initramfs initramfs;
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
  for (const auto& name : Modules().LoadOrder(c.modules, error)) {
    std::string bytes;
    if (!Modules().Contents(name, &bytes, error)) return {};
    initramfs.AddFile("/modules/" + name + ".ko", bytes);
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
  fs::create_directories(guest.workDir, ignored);
  std::string image = guest.workDir + "/initramfs.cpio";
  if (!initramfs.Write(image)) {
    *error = "cannot write " + image;
    return {};
  }
  guest.kernel = std::string(VM_KERNEL_DIR) + "/vmlinux";
  guest.initrd = image;
  guest.qemu = VM_QEMU;
  // The guest keeps time by QEMU's HPET, which counts the host's clock, not by the TSC: under
  // TCG the TSC's rate is measured at boot, and on a busy host the vCPU is preempted while it
  // is measured, so the rate can come out too low, and a clock kept by it runs fast (2.6 times
  // as fast, 20 ms sleeps over in 8 ms by the host's clock) until the kernel's watchdog
  // notices, or for the whole boot when it is a few per cent out. Durations in the port log,
  // stamped by the host, are then the guest's own. no_timer_check: the kernel's check at boot
  // that the PIT's interrupt comes through wants more than four ticks within a count of TSC
  // cycles (about 60 ms of the host's time); a vCPU preempted then misses them, and the kernel
  // tries the other routes and panics ("IO-APIC + timer doesn't work!"), though the first
  // route is the one that works on QEMU's PC. The boot and test deadlines: guest.h's.
  guest.append = "console=ttyS0 quiet panic=-1 clocksource=hpet no_timer_check";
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
