// The guests' modules as Debian 12 and 13 ship them: a module found as .ko or .ko.xz (or
// .ko.zst, which the kernel's build also makes), read out decompressed (busybox's insmod
// hands the kernel the file as it is), its dependencies read from inside it, and one built
// into the kernel left out instead of reported missing.
// A fault shows as "no module ..." for a module that is there or built in, a wrong order,
// or compressed bytes given to the guest.
#include "modules.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "temp_dir.h"

namespace vmtest {
namespace {

namespace fs = std::filesystem;

// A module file as far as the lookup reads it: an ELF-like header and a .modinfo entry.
std::string ModuleBytes(const std::string& name, const std::string& depends) {
  return std::string(
             "\x7f"
             "ELF",
             4) +
         std::string(60, '\0') + "name=" + name + '\0' + "depends=" + depends + '\0' +
         "vermagic=6.12.0" + '\0';
}

// One kernel's modules folder, laid out as its Debian package ships it.
class ModulesFolder {
 public:
  // compress: the command that packs a module file in place, as the kernel's build does
  ModulesFolder(const std::string& name, std::string compress)
      : dir_(folder_.path() + "/" + name), compress_(std::move(compress)) {
    fs::create_directories(dir_ + "/kernel/drivers/net");
    fs::create_directories(dir_ + "/kernel/lib");
  }
  void Add(const std::string& path, const std::string& name, const std::string& depends) {
    std::string file = dir_ + "/kernel/" + path + "/" + name + ".ko";
    std::ofstream(file, std::ios::binary) << ModuleBytes(name, depends);
    if (!compress_.empty()) {
      EXPECT_EQ(std::system((compress_ + " " + file).c_str()), 0);
    }
  }
  void BuiltIn(const std::string& lines) { std::ofstream(dir_ + "/modules.builtin") << lines; }
  const std::string& dir() const { return dir_; }

 private:
  testsupport::TempDir folder_;  // the test's own, removed with the modules
  std::string dir_;
  std::string compress_;
};

struct Layout {
  const char* name;
  const char* compress;
};

class KernelModulesTest : public testing::TestWithParam<Layout> {
 protected:
  void SetUp() override {
    // e1000 needs nothing; bonding needs tls, which needs nothing; virtio_net needs
    // net_failover, which needs failover; virtio_pci is built in.
    folder_.Add("drivers/net", "e1000", "");
    folder_.Add("drivers/net", "bonding", "tls");
    folder_.Add("lib", "tls", "");
    folder_.Add("drivers/net", "virtio_net", "net_failover");
    folder_.Add("drivers/net", "net_failover", "failover");
    folder_.Add("lib", "failover", "");
    folder_.BuiltIn("kernel/drivers/virtio/virtio.ko\nkernel/drivers/virtio/virtio_pci.ko\n");
  }
  ModulesFolder folder_{GetParam().name, GetParam().compress};
};

TEST_P(KernelModulesTest, ModulesComeInLoadOrderWithoutTheBuiltInOnes) {
  KernelModules modules(folder_.dir());
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> order;
  } cases[] = {
      {{"e1000"}, {"e1000"}},
      {{"bonding", "e1000"}, {"tls", "bonding", "e1000"}},
      {{"virtio_pci", "virtio-net"}, {"failover", "net_failover", "virtio_net"}},
      {{"virtio_pci"}, {}},
      {{"tls", "bonding"}, {"tls", "bonding"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.names));
    std::string error;
    EXPECT_EQ(modules.LoadOrder(c.names, &error), c.order);
    EXPECT_EQ(error, "");
  }
}

TEST_P(KernelModulesTest, AModuleIsReadOutAsTheKernelLoadsIt) {
  KernelModules modules(folder_.dir());
  std::string bytes, error;
  ASSERT_TRUE(modules.Contents("bonding", &bytes, &error)) << error;
  EXPECT_EQ(bytes, ModuleBytes("bonding", "tls"));
}

TEST_P(KernelModulesTest, AModuleThatIsNeitherThereNorBuiltInIsNamed) {
  KernelModules modules(folder_.dir());
  std::string error;
  EXPECT_TRUE(modules.LoadOrder({"e1000", "8139cp"}, &error).empty());
  EXPECT_EQ(error, "no module 8139cp in " + folder_.dir());
}

INSTANTIATE_TEST_SUITE_P(Debian, KernelModulesTest,
                         testing::Values(Layout{"plain", ""}, Layout{"xz", "xz --check=crc32"},
                                         Layout{"zstd", "zstd -q --rm"}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace vmtest
