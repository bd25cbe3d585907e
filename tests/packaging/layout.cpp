/*
 * Computes, from the build's configured folders, the file list an installation should have, reads
 * the list it does have, and runs programs against it. A prefix becomes a Layout, ExpectedFiles
 * turns that into absolute paths, and FilesBelow lists a real tree in the same form, so a test can
 * compare the two sets directly. The functions share no state and can be called in any order, but
 * the example files and their modes are read from the source tree at run time.
 */
#include "layout.h"

#include <filesystem>
#include <utility>

#include "no_rawio.h"
#include "sim_run.h"

namespace fs = std::filesystem;

namespace packaging {

Layout InstalledLayout(const std::string& prefix, const std::string& pkglibdir) {
  auto under = [&](const std::string& dir) { return prefix + "/" + dir; };
  // Filled by position: the order must match the fields of Layout, and as all are strings the
  // compiler accepts a swapped pair.
  return Layout{under(INSTALL_BINDIR), under(INSTALL_SBINDIR),
                under(pkglibdir),      under(INSTALL_LIBEXECDIR) + "/lcdtext",
                under(INSTALL_MANDIR), under(INSTALL_DOCDIR),
                under(SIM_DOCDIR),     under(SYSTEMD_UNITDIR),
                under(SYSUSERSDIR),    under(MODPROBEDIR)};
}

const char* PackageName(Part part) { return part == Part::kAppliance ? "lcdtext" : "lcdtext-sim"; }

std::set<std::string> ExpectedFiles(const Layout& layout, Part part, bool debianPackage) {
  std::set<std::string> files;
  std::string docdir;
  if (part == Part::kAppliance) {
    docdir = layout.docdir;
    files = {
        layout.sbindir + "/lcdtext",           layout.sbindir + "/miiprobe",
        layout.libexecdir + "/status-feed",    layout.mandir + "/man8/lcdtext.8.gz",
        layout.mandir + "/man8/miiprobe.8.gz", layout.unitdir + "/lcdtext.service",
        layout.unitdir + "/lcdtext.socket",    layout.unitdir + "/lcdtext-status.service",
        layout.sysusersdir + "/lcdtext.conf",  layout.modprobedir + "/lcdtext.conf",
        docdir + "/examples/demo.feed",
    };
  } else {
    docdir = layout.simdocdir;
    files = {
        layout.bindir + "/lcdtext-sim",
        layout.libdir + "/libpanelemu.so",
        layout.libdir + "/lcdtext",
        layout.mandir + "/man1/lcdtext-sim.1.gz",
        layout.mandir + "/man5/lcdtext-feed.5.gz",  // the feed's description, as lcdtext(8)'s
    };
    // Read from the sources, so a new example is expected here without an edit, while the
    // appliance's list names its single one.
    for (const auto& example : fs::directory_iterator(fs::path(SOURCE_DIR) / "examples"))
      files.insert(docdir + "/examples/" + example.path().filename().string());
  }
  files.insert(docdir + "/copyright");
  if (debianPackage) {
    files.insert(docdir + "/changelog.Debian.gz");
    // Fixed under /usr whatever the layout's prefix.
    files.insert(std::string("/usr/share/lintian/overrides/") + PackageName(part));
  }
  return files;
}

std::set<std::string> ExpectedFiles(const Layout& layout) {
  std::set<std::string> files;
  // A path that both parts named would merge into one here, so an overlap shows only when the
  // parts are compared singly.
  for (Part part : kParts)
    files.merge(ExpectedFiles(layout, part, false));
  return files;
}

bool Executable(const std::string& packagedPath) {
  for (const char* folder : {"/bin/", "/sbin/", "/libexec/"})
    if (packagedPath.find(folder) != std::string::npos) return true;
  if (packagedPath.ends_with("/lcdtext-sim/lcdtext")) return true;  // the simulator's copy
  size_t examples = packagedPath.find("/examples/");
  if (examples == std::string::npos) return false;
  // Skipping the slash keeps the path relative: ".../examples/demo.feed" gives
  // "examples/demo.feed" below SOURCE_DIR, where an absolute path would replace it.
  fs::path source = fs::path(SOURCE_DIR) / packagedPath.substr(examples + 1);
  return (fs::status(source).permissions() & fs::perms::owner_exec) != fs::perms::none;
}

std::set<std::string> FilesBelow(const std::string& root) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // is_directory() follows links, so without the second test a link to a folder would be left
    // out. Empty folders leave no entry.
    if (entry.is_directory() && !entry.is_symlink()) continue;
    files.insert("/" + fs::relative(entry.path(), root).string());
  }
  return files;
}

testsupport::RunResult RunTool(const std::string& name, std::vector<std::string> arguments,
                               const std::string& input,
                               std::vector<std::pair<std::string, std::string>> env) {
  testsupport::RunOptions options;
  options.env = std::move(env);
  options.argv.push_back(testsupport::FindOnPath(name));
  // A missing tool gives a result with status 127, as a shell does, so the caller's status check
  // fails with the tool's name.
  if (options.argv[0].empty()) return testsupport::RunResult{"", name + ": not on PATH\n", 127};
  options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
  options.input = input;
  options.timeoutSeconds = 300;
  return testsupport::Run(options);
}

testsupport::RunResult RunSimAt(const std::string& simPath, const std::vector<std::string>& options,
                                const std::string& feed) {
  testsupport::RunOptions run = testsupport::SimOptions(options, feed);
  // Only the program is swapped; the arguments and feed stay as SimOptions set them.
  run.argv[0] = simPath;
  run.inChild = testsupport::DropRawIoOrExit;
  return testsupport::Run(run);
}

}  // namespace packaging
