/*
 * Indexes a kernel's modules folder and works out which modules to load, and in what order. The
 * constructor scans the folder once into two name tables; the const methods look names up there
 * and read the module files afresh on each call. LoadOrder walks the dependencies depth first
 * through AddInOrder, which takes each module's bytes from Contents to find what it depends on.
 */
#include "modules.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "run_program.h"

namespace vmtest {
namespace {

namespace fs = std::filesystem;

// A module's file suffixes, and what turns each back into the module's own bytes.
struct Packing {
  std::string suffix;
  std::vector<std::string> decompress;  // empty: as it is
};
const std::vector<Packing> kPackings = {
    {".ko", {}},
    {".ko.xz", {"/usr/bin/xz", "-dc"}},
    {".ko.zst", {"/usr/bin/zstd", "-dcq"}},
};

// The suffixes cannot shadow one another: "tls.ko.xz" does not end with ".ko". A file named only
// by its suffix has no stem and is not matched.
const Packing* PackingOf(const std::string& file) {
  for (const auto& packing : kPackings)
    if (file.size() > packing.suffix.size() && file.ends_with(packing.suffix)) return &packing;
  return nullptr;
}

std::string StemOf(const std::string& file, const Packing& packing) {
  return ModuleName(file.substr(0, file.size() - packing.suffix.size()));
}

// The "depends=" entry of a module's .modinfo section.
std::vector<std::string> Dependencies(const std::string& bytes) {
  // The length is given because the leading NUL would otherwise end the literal; that NUL makes
  // the match start at an entry's beginning.
  std::string key = std::string("\0depends=", 9);
  auto at = bytes.find(key);
  if (at == std::string::npos) return {};
  std::string list = bytes.substr(at + key.size());
  list = list.substr(0, list.find('\0'));
  std::vector<std::string> names;
  std::stringstream stream(list);
  // An empty list gives no names; "a,b-c" gives "a" and "b_c".
  for (std::string name; std::getline(stream, name, ',');)
    if (!name.empty()) names.push_back(ModuleName(name));
  return names;
}

}  // namespace

std::string ModuleName(std::string name) {
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

KernelModules::KernelModules(std::string dir) : dir_(std::move(dir)) {
  std::error_code error;
  // The error_code overloads keep a missing folder from throwing: the index then stays empty.
  for (fs::recursive_directory_iterator it(dir_ + "/kernel", error), end; !error && it != end;
       it.increment(error)) {
    const Packing* packing = PackingOf(it->path().filename());
    if (packing) files_[StemOf(it->path().filename(), *packing)] = it->path();
  }
  // One path a line, as the module would have been installed: kernel/drivers/.../name.ko
  std::ifstream builtIn(dir_ + "/modules.builtin");
  for (std::string line; std::getline(builtIn, line);) {
    std::string file = fs::path(line).filename();
    if (const Packing* packing = PackingOf(file)) builtIn_.insert(StemOf(file, *packing));
  }
}

bool KernelModules::Contents(const std::string& name, std::string* bytes,
                             std::string* error) const {
  auto file = files_.find(name);
  if (file == files_.end()) {
    *error = "no module " + name + " in " + dir_;
    return false;
  }
  // Never null: the constructor stored only paths that PackingOf had matched.
  const Packing& packing = *PackingOf(file->second);
  if (packing.decompress.empty()) {
    std::ifstream in(file->second, std::ios::binary);
    std::ostringstream read;
    read << in.rdbuf();
    *bytes = read.str();
    if (in) return true;
    *error = "cannot read " + file->second;
    return false;
  }
  testsupport::RunOptions options;
  options.argv = packing.decompress;
  options.stdinPath = file->second;
  auto run = testsupport::Run(options);
  if (run.status != 0) {
    *error = packing.decompress[0] + " could not decompress " + file->second + ": " + run.err;
    return false;
  }
  *bytes = std::move(run.out);
  return true;
}

// A name is appended only after its dependencies, so virtio_net gives failover, net_failover,
// virtio_net. This relies on dependencies having no cycle.
bool KernelModules::AddInOrder(const std::string& name, std::vector<std::string>& order,
                               std::string* error) const {
  if (builtIn_.contains(name)) return true;
  if (std::find(order.begin(), order.end(), name) != order.end()) return true;
  std::string bytes;
  if (!Contents(name, &bytes, error)) return false;
  for (const auto& dependency : Dependencies(bytes))
    if (!AddInOrder(dependency, order, error)) return false;
  order.push_back(name);
  return true;
}

// An empty result also means that all names are built in; *error is not cleared here, so callers
// clear it first to tell the two apart.
std::vector<std::string> KernelModules::LoadOrder(const std::vector<std::string>& names,
                                                  std::string* error) const {
  std::vector<std::string> order;
  for (const auto& name : names)
    if (!AddInOrder(ModuleName(name), order, error)) return {};
  return order;
}

}  // namespace vmtest
