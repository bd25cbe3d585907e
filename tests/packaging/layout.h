// What an installation holds and where, and the helpers the packaging tests share: the
// system's tools, and running an installed lcdtext-sim safely.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "run_program.h"

namespace packaging {

struct Layout {
  std::string bindir, sbindir, libdir, libexecdir, mandir, docdir, simdocdir, unitdir, sysusersdir,
      modprobedir;
};

// The folders of an installation under the given prefix, as the build configured them
// (relative ones under the prefix), with the emulator library in `pkglibdir`.
Layout InstalledLayout(const std::string& prefix, const std::string& pkglibdir);

// The two parts of an installation, each a Debian package of its own: the appliance's
// (package lcdtext) and the simulator's (package lcdtext-sim).
enum class Part { kAppliance, kSim };
inline constexpr Part kParts[] = {Part::kAppliance, Part::kSim};
const char* PackageName(Part part);

// Every file (not folder) that this part of an installation with this layout holds, as
// absolute paths; with `debianPackage`, as its package holds them.
std::set<std::string> ExpectedFiles(const Layout& layout, Part part, bool debianPackage);
// Both parts: what cmake --install installs.
std::set<std::string> ExpectedFiles(const Layout& layout);

// Whether a file of a package, at this packaged path, is one to run (mode 0755, else 0644):
// the programs, and the example scripts that are executable in the sources.
bool Executable(const std::string& packagedPath);

// Every file and symbolic link below root, as paths that start at root ("/usr/...").
std::set<std::string> FilesBelow(const std::string& root);

// Runs a system tool found on PATH with these arguments (and these variables added to its
// environment).
testsupport::RunResult RunTool(const std::string& name, std::vector<std::string> arguments,
                               const std::string& input = "",
                               std::vector<std::pair<std::string, std::string>> env = {});

// Runs lcdtext-sim at this path (an installed one) as testsupport::RunSim runs the build's.
// The process and everything it starts lose CAP_SYS_RAWIO first, so that no mistake of an
// installation can reach a real port.
testsupport::RunResult RunSimAt(const std::string& simPath, const std::vector<std::string>& options,
                                const std::string& feed);

}  // namespace packaging
