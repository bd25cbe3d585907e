// The suite's guests: Debian's kernel with an initramfs made for one case, holding busybox,
// one build of the programs (x86_64 or i386) with its C library, the driver modules the case
// names and the case's script, booted through vmguest.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "guest.h"

namespace vmtest {

enum class Build { kX86_64, kI386 };

inline constexpr Build kBuilds[] = {Build::kX86_64, Build::kI386};

std::string BuildName(Build build);  // "x86_64", "i386"
// lcdtext or miiprobe of the build: this build tree's, or the nested i386 build's.
std::string ProgramPath(Build build, const std::string& name);

struct Case {
  std::string name;  // names the guest's log folder; unique within the suite
  Build build = Build::kX86_64;
  std::string script;  // /case/run.sh: sh, with vmguest.sh's functions and vmcase_run
  std::map<std::string, std::string> files = {};  // more files in /case, by name
  std::vector<std::string> modules = {};          // loaded with their dependencies, before run.sh;
                                                  // those built into the kernel are there already
  std::map<std::string, std::string> hostFiles = {};  // guest path -> a host file to copy there
};

// The guest for a case, its initramfs written to its log folder; the caller adds devices.
// Returns a guest with an empty kernel (and says why in *error) when something is missing.
vmguest::Guest MakeGuest(const Case& c, std::string* error);

// What vmcase_run NAME sent back.
struct ProgramRun {
  std::string out, err;
  int status = -1;
};
ProgramRun RunOf(const vmguest::Outcome& outcome, const std::string& name);

}  // namespace vmtest
