// The emulated MII driver: preloaded into a program (LD_PRELOAD), it stands in for the kernel
// and the Ethernet driver of one interface and answers the MII requests on it from an emulated
// PHY: give the PHY address, and read a PHY register. A driver takes them under the
// device-private numbers 0x89F0/0x89F1, under the standard numbers 0x8947/0x8948, or both; a
// number it does not take is refused with EOPNOTSUPP, as the kernel refuses it for such a
// driver. As the kernel does, it refuses the standard numbers with EPERM, before anything
// else, to a caller without CAP_NET_ADMIN in its effective set (the private numbers need no
// privilege). Every other request, and every request for another name, goes on to the
// kernel, which checks the same privilege itself.
//
// MIIEMU_CONFIG names a text file, one setting a line ('#' starts a comment line):
//   interface NAME          the interface it answers for (required); like the kernel it reads
//                           at most 15 characters of the record's name field
//   answers private|standard|both|none
//                           the numbers the driver takes (default private: 0x89F0/0x89F1)
//   private-commands enslave|pointer
//                           the private numbers are commands of the driver's own, not MII
//                           requests (whatever answers says): "enslave" as a bond's, whose
//                           0x89F0 enslaves and 0x89F1 releases the interface named at byte
//                           16 (EPERM without CAP_NET_ADMIN, which bonding checks itself;
//                           ENODEV for that name, as no interface of the emulator can be a
//                           slave); "pointer" as a bridge's or an ipip tunnel's, each of whose
//                           commands reads a pointer to its arguments at byte 16 (EFAULT for a
//                           null pointer, EINVAL for any other: the emulator carries out none)
//   phy-address N           what the PHY request answers (default 1; 0 to 0xFFFF)
//   phy-at N                the bus address where the PHY answers (default: phy-address's
//                           low 5 bits); a read at any other address gives 0xFFFF
//   register R VALUE        register R (0-31) after reset; for register 1 the link-status,
//                           jabber and remote-fault bits set the line's current conditions
//   link up|down            the line's conditions change, in the order of the lines: a link
//   jabber on|off           failure latches link status low, a jabber or a remote fault
//   remote-fault on|off     latches its bit high, until register 1 is next read
//   fail phy-address ERRNO [private|standard]
//                           the PHY request fails with ERRNO (a name such as EIO, or a
//                           number), under either number or only under the one named; this
//                           comes after the privilege check and before anything the driver
//                           does, as the kernel's own failures do (ENODEV when the device has
//                           gone)
//   fail register R|all ERRNO   the read of register R (or of every register) fails, under
//                           the numbers the driver takes
//   log PATH                emptied at load; each request the program makes gets one line
//   state PATH              the PHY is kept in PATH between runs: when PATH exists, the PHY
//                           is the one it holds (the register, link, jabber and remote-fault
//                           lines above made only the first run's PHY), and after each
//                           register read the PHY is written back, latches and all
//
// Log lines, one per ioctl call, numbers in hex:
//   answered request=0x89f1 name=<16 bytes> phy=0x0001 reg=0x0001 in=0x0000 out=0x0000
//            rest=<bytes 24 to the record's end> result=0x796d
//   refused request=0x8947 name=... (the same fields) result=errno:95
//   passed request=0x5401                     (a request left to the kernel)
// "refused" is every request for the interface under the four numbers that fails: for lack
// of privilege, for a number the driver does not take, for a failure the set-up gives, or as
// the driver's own command. The fields show the record as the program sent it, before the
// driver filled anything in.
#include <fcntl.h>
#include <linux/capability.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <dlfcn.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config.h"
#include "phy.h"
#include "state.h"

namespace miiemu {
namespace {

// The MII requests, under both sets of numbers.
struct MiiRequest {
  unsigned long number;
  NumberSet set;
  bool phyAddress;  // true: give the PHY address; false: read a register
};
constexpr MiiRequest kMiiRequests[] = {
    {0x89F0, kPrivateNumbers, true},    // SIOCDEVPRIVATE
    {0x89F1, kPrivateNumbers, false},   // SIOCDEVPRIVATE + 1
    {0x8947, kStandardNumbers, true},   // SIOCGMIIPHY
    {0x8948, kStandardNumbers, false},  // SIOCGMIIREG
};

// The request record as the kernel sees it: a 16-byte name, then the MII data in the union.
constexpr size_t kNameSize = 16;
constexpr size_t kPhyOffset = 16;
constexpr size_t kLocationOffset = 18;
constexpr size_t kValueInOffset = 20;
constexpr size_t kValueOutOffset = 22;
constexpr size_t kRestOffset = 24;
constexpr size_t kRecordSize = sizeof(struct ifreq);  // 32 on i386, 40 on x86_64

struct Driver {
  explicit Driver(Config loaded) : config(std::move(loaded)), bus(config.phy, config.busAddress) {}
  Config config;
  Bus bus;
};

Driver* G_driver;  // made at load, never released: requests may come until the very end

uint16_t Field(const unsigned char* record, size_t offset) {
  uint16_t value = 0;
  std::memcpy(&value, record + offset, sizeof value);
  return value;
}

void SetField(unsigned char* record, size_t offset, uint16_t value) {
  std::memcpy(record + offset, &value, sizeof value);
}

std::string Hex(const unsigned char* bytes, size_t count) {
  std::string text;
  char pair[3];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
    text += pair;
  }
  return text;
}

void AppendToLog(const std::string& line) {
  int fd = open(G_driver->config.logPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ssize_t written = write(fd, line.data(), line.size());
  (void)written;  // a test that finds its log short fails on that
  close(fd);
}

std::string Describe(const MiiRequest& mii, const unsigned char* record) {
  char fields[128];
  std::snprintf(fields, sizeof fields, "request=0x%lx name=", mii.number);
  std::string line = fields + Hex(record, kNameSize);
  std::snprintf(fields, sizeof fields,
                " phy=0x%04x reg=0x%04x in=0x%04x out=0x%04x rest=", Field(record, kPhyOffset),
                Field(record, kLocationOffset), Field(record, kValueInOffset),
                Field(record, kValueOutOffset));
  return line + fields + Hex(record + kRestOffset, kRecordSize - kRestOffset);
}

const MiiRequest* FindMiiRequest(unsigned long number) {
  for (const MiiRequest& mii : kMiiRequests)
    if (mii.number == number) return &mii;
  return nullptr;
}

bool IsSocket(int fd) {
  int type = 0;
  socklen_t length = sizeof type;
  return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0;
}

// The kernel terminates the name field at its 16th byte before it looks the name up.
bool NamesOurInterface(const unsigned char* record) {
  const char* name = reinterpret_cast<const char*>(record);
  return std::string(name, strnlen(name, kNameSize - 1)) == G_driver->config.interface;
}

void KeepPhy() {
  const std::string& path = G_driver->config.statePath;
  if (!path.empty() && !SavePhyState(path, G_driver->config.phy.State()))
    std::fprintf(stderr, "miiemu: cannot write %s\n", path.c_str());
}

// The calling process's effective capabilities, as the kernel checks them.
bool CallerHasNetAdmin() {
  __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  return (data[CAP_NET_ADMIN / 32].effective & (1u << (CAP_NET_ADMIN % 32))) != 0;
}

// A private number as the driver's own command, with the probe's record as its arguments.
int OwnCommand(PrivateCommands commands, const unsigned char* record) {
  if (commands == PrivateCommands::kEnslave) {
    if (!CallerHasNetAdmin()) return EPERM;
    return ENODEV;  // the interface named at byte 16, empty or not, is none the bond can take
  }
  void* arguments = nullptr;
  std::memcpy(&arguments, record + kPhyOffset, sizeof arguments);
  return arguments == nullptr ? EFAULT : EINVAL;
}

// Answers one request under the four numbers; returns 0 or the errno it fails with.
int Answer(const MiiRequest& mii, unsigned char* record) {
  const Config& config = G_driver->config;
  // The kernel's own check, before it looks the name up.
  if (mii.set == kStandardNumbers && !CallerHasNetAdmin()) return EPERM;
  if (mii.phyAddress && config.phyRequestError[mii.set] != 0)
    return config.phyRequestError[mii.set];
  if (mii.set == kPrivateNumbers && config.privateCommands != PrivateCommands::kNone)
    return OwnCommand(config.privateCommands, record);
  if (!config.answers[mii.set]) return EOPNOTSUPP;
  if (mii.phyAddress) {
    SetField(record, kPhyOffset, config.reportedAddress);
    return 0;
  }
  uint16_t location = Field(record, kLocationOffset) & (kRegisterCount - 1);
  if (config.readError[location] != 0) return config.readError[location];
  SetField(record, kValueOutOffset, G_driver->bus.Read(Field(record, kPhyOffset), location));
  KeepPhy();
  return 0;
}

int AnswerAndLog(const MiiRequest& mii, unsigned char* record) {
  std::string fields = Describe(mii, record);
  int error = Answer(mii, record);
  char result[32];
  if (error != 0) {
    std::snprintf(result, sizeof result, " result=errno:%d\n", error);
  } else {
    std::snprintf(result, sizeof result, " result=0x%04x\n",
                  Field(record, mii.phyAddress ? kPhyOffset : kValueOutOffset));
  }
  AppendToLog((error != 0 ? "refused " : "answered ") + fields + result);
  return error;
}

int RealIoctl(int fd, unsigned long request, void* argument) {
  using IoctlFunction = int (*)(int, unsigned long, ...);
  static auto real = reinterpret_cast<IoctlFunction>(dlsym(RTLD_NEXT, "ioctl"));
  return real(fd, request, argument);
}

void Load() {
  const char* path = std::getenv("MIIEMU_CONFIG");
  Config config;
  std::string error;
  if (path == nullptr) error = "MIIEMU_CONFIG is not set";
  if (path == nullptr || !LoadConfig(path, &config, &error)) {
    std::fprintf(stderr, "miiemu: %s\n", error.c_str());
    _exit(125);  // a broken set-up must not look like an answer of the program under test
  }
  if (!config.statePath.empty()) {
    PhyState kept;
    switch (LoadPhyState(config.statePath, &kept, &error)) {
      case StateFile::kLoaded:
        config.phy.Restore(kept);
        break;
      case StateFile::kAbsent:
        break;  // the first run: the PHY is the one the set-up made
      case StateFile::kBroken:
        std::fprintf(stderr, "miiemu: %s\n", error.c_str());
        _exit(125);
    }
  }
  G_driver = new Driver(std::move(config));
  if (!G_driver->config.logPath.empty()) {
    int fd = open(G_driver->config.logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
  }
}

}  // namespace
}  // namespace miiemu

__attribute__((constructor)) static void LoadEmulatedDriver() { miiemu::Load(); }

// glibc's ioctl takes the request as unsigned long and one optional pointer argument.
extern "C" __attribute__((visibility("default"))) int ioctl(int fd, unsigned long request, ...) {
  using namespace miiemu;
  va_list arguments;
  va_start(arguments, request);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);

  auto* record = static_cast<unsigned char*>(argument);
  const MiiRequest* mii = FindMiiRequest(request);
  bool ours = mii != nullptr && record != nullptr && IsSocket(fd) && NamesOurInterface(record);
  if (!ours) {
    char line[48];
    std::snprintf(line, sizeof line, "passed request=0x%lx\n", request);
    AppendToLog(line);
    return RealIoctl(fd, request, argument);
  }
  int error = AnswerAndLog(*mii, record);
  if (error == 0) return 0;
  errno = error;
  return -1;
}
