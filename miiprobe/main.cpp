// miiprobe: tells whether an Ethernet interface has a link. It asks the interface's driver for
// its PHY's address, reads the PHY's MII registers 0 to 7 and decides on the status register.
// The requests go under the device-private numbers first, and once more under the standard
// ones when the driver does not answer those as MII requests.
#include <fcntl.h>
#include <linux/mii.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <array>

static_assert(offsetof(ifreq, ifr_ifru) + offsetof(mii_ioctl_data, phy_id) == 16);
static_assert(offsetof(ifreq, ifr_ifru) + offsetof(mii_ioctl_data, reg_num) == 18);
static_assert(offsetof(ifreq, ifr_ifru) + offsetof(mii_ioctl_data, val_in) == 20);
static_assert(offsetof(ifreq, ifr_ifru) + offsetof(mii_ioctl_data, val_out) == 22);
static_assert(sizeof(mii_ioctl_data) <= sizeof(ifreq::ifr_ifru));
#if defined(__i386__)
static_assert(sizeof(ifreq) == 32);  // the appliance's record; 64-bit pointers make it 40
#endif

namespace {

// The drivers of this appliance answer the device-private numbers. Since Linux 5.15 the kernel
// refuses those with EOPNOTSUPP for every driver without a device-private hook, and most
// drivers answer the same requests under the standard numbers instead, which the kernel
// passes on only for a caller with CAP_NET_ADMIN (the private range needs no privilege).
constexpr unsigned long kPrivatePhyRequest = SIOCDEVPRIVATE;       // 0x89F0
constexpr unsigned long kPrivateReadRequest = SIOCDEVPRIVATE + 1;  // 0x89F1
constexpr unsigned long kStandardPhyRequest = SIOCGMIIPHY;         // 0x8947
constexpr unsigned long kStandardReadRequest = SIOCGMIIREG;        // 0x8948

constexpr int kRegisterCount = 32;  // the MII register space of one PHY
constexpr int kReadCount = 8;       // registers 0 to 7 are read
// A link only when the link is up and neither jabber nor a remote fault has been seen.
constexpr int kLinkMask = BMSR_LSTATUS | BMSR_JCD | BMSR_RFAULT;
constexpr const char* kDefaultInterface = "eth0";
constexpr int kLink = 0;
constexpr int kNoLink = 1;

}  // namespace

int skfd = -1;
struct ifreq ifr;  // one record for every request of the process, zero at start
// The register reads go under the numbers that the PHY address request was answered under.
unsigned long reg_request = kPrivateReadRequest;

int mdio_read(int fd, int phy_id, int location);
int show_basic_mii(int fd, int phy_id);

namespace {

// The MII data travels in the record's union, laid out as struct mii_ioctl_data; its fields
// are copied in and out bytewise, which the aliasing rules allow.
void put_mii_field(size_t offset, uint16_t value) {
  memcpy(reinterpret_cast<unsigned char*>(&ifr.ifr_ifru) + offset, &value, sizeof value);
}

uint16_t get_mii_field(size_t offset) {
  uint16_t value = 0;
  memcpy(&value, reinterpret_cast<const unsigned char*>(&ifr.ifr_ifru) + offset, sizeof value);
  return value;
}

// The kernel reads at most IFNAMSIZ - 1 characters of the name field, so a longer name would
// ask about the interface that its first 15 characters name: such a name names no interface.
bool names_an_interface(const char* name) { return strlen(name) < IFNAMSIZ; }

// Fills the name field of the zeroed record with a name that names_an_interface accepts.
void copy_name(const char* name) { memcpy(ifr.ifr_name, name, strlen(name) + 1); }

void report_phy_failure(const char* name, int error) {
  fprintf(stderr, "SIOCGMIIPHY on %s failed: %s\n", name, strerror(error));
}

// Asks for the PHY's address under the device-private number, in a record that holds the name
// and zero bytes elsewhere. Returns 0, the address then being in the record, or the error.
int request_private_phy_address(const char* name) {
  memset(&ifr, 0, sizeof ifr);
  copy_name(name);
  if (ioctl(skfd, kPrivatePhyRequest, &ifr) == -1) return errno;
  return 0;
}

// Asks again under the standard number, with the record as fresh as for the first request.
// Returns 0, the register reads then going under the standard number too, or the error.
int request_standard_phy_address(const char* name) {
  memset(&ifr, 0, sizeof ifr);
  copy_name(name);
  if (ioctl(skfd, kStandardPhyRequest, &ifr) == -1) return errno;
  reg_request = kStandardReadRequest;
  return 0;
}

// Errors of the private request that say nothing about the interface's MII: the kernel's
// refusal of the private range for a driver without device-private requests (EOPNOTSUPP),
// and what a driver whose private numbers mean commands of its own makes of the record's
// zero bytes: a bond's enslave request finds no slave of an empty name (ENODEV, which is
// also the kernel's answer for a name no interface has), a bridge's or a tunnel's command
// reads a null pointer (EFAULT).
bool says_nothing_about_mii(int error) {
  return error == EOPNOTSUPP || error == ENODEV || error == EFAULT;
}

// The reason to report when both PHY requests failed: the one that a user can act on.
int phy_failure_reason(int private_error, int standard_error) {
  // The driver took the private request as its own and failed it: its error is the news.
  if (!says_nothing_about_mii(private_error)) return private_error;
  // Without CAP_NET_ADMIN the kernel refuses the standard request before it looks the name
  // up, and a bond refuses its enslave request itself, with EPERM: so an ENODEV beside that
  // EPERM is the kernel's, for a name no interface has, which privilege would not mend.
  if (private_error == ENODEV && standard_error == EPERM) return ENODEV;
  // Otherwise the standard request tells: Operation not supported (the interface exists and
  // answers neither number), Operation not permitted (CAP_NET_ADMIN is needed to ask), No
  // such device, or the driver's own failure.
  return standard_error;
}

// Returns the PHY address that the driver gives for the named interface, or -1. After a
// failure of the private request the standard one is asked once; there is no third.
int request_phy_address(const char* name) {
  if (!names_an_interface(name)) {
    report_phy_failure(name, ENODEV);
    return -1;
  }
  int private_error = request_private_phy_address(name);
  if (private_error != 0) {
    int standard_error = request_standard_phy_address(name);
    if (standard_error != 0) {
      report_phy_failure(name, phy_failure_reason(private_error, standard_error));
      return -1;
    }
  }
  return get_mii_field(offsetof(mii_ioctl_data, phy_id));
}

int probe(const char* name) {
  int phy_id = request_phy_address(name);
  if (phy_id < 0) return kNoLink;
  return show_basic_mii(skfd, phy_id);
}

// The answer is all that goes to standard output, and scripts decide on the exit status: a
// write that fails (a full disk, a closed standard output, a pipe whose reader has gone) is
// told on standard error, and the status still tells the link.
void print_answer(const char* answer) {
  if (fputs(answer, stdout) == EOF || fflush(stdout) == EOF) perror("standard output");
}

// With standard output or standard error closed, the socket would take its number, and the
// answer or the messages would be written into the socket. Moved up, it leaves the number
// closed, so such a write fails as it should. Where no higher number is free, it stays.
int socket_above_standard_streams(int fd) {
  if (fd > STDERR_FILENO) return fd;
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (moved == -1) return fd;
  close(fd);
  return moved;
}

}  // namespace

// Returns the value of one MII register, 0 to 65535, or -1 when the driver refuses the read.
int mdio_read(int fd, int phy_id, int location) {
  put_mii_field(offsetof(mii_ioctl_data, phy_id), static_cast<uint16_t>(phy_id));
  put_mii_field(offsetof(mii_ioctl_data, reg_num), static_cast<uint16_t>(location));
  if (ioctl(fd, reg_request, &ifr) == -1) {
    fprintf(stderr, "SIOCGMIIREG on %.*s failed: %s\n", IFNAMSIZ, ifr.ifr_name, strerror(errno));
    return -1;
  }
  return get_mii_field(offsetof(mii_ioctl_data, val_out));
}

// Reads registers 0 to 7, each once, prints the answer and returns 0 for a link, 1 for none.
// The link bit latches low, so a link that failed since the last read counts as none.
int show_basic_mii(int fd, int phy_id) {
  std::array<uint16_t, kRegisterCount> mii_val;  // 8 to 31 are not read
  for (int location = 0; location < kReadCount; ++location) {
    // A failed read is kept as 0xFFFF, whose jabber and remote-fault bits are set: a failed
    // read of the status register is never a link.
    mii_val[static_cast<size_t>(location)] = static_cast<uint16_t>(mdio_read(fd, phy_id, location));
  }
  if ((mii_val[MII_BMSR] & kLinkMask) == BMSR_LSTATUS) {
    print_answer("You have a link.\n");
    return kLink;
  }
  print_answer("You don't have a link.\n");
  return kNoLink;
}

int main(int argc, char** argv) {
  // A reader that has gone makes the write fail with EPIPE, which print_answer tells, instead
  // of ending the probe by a signal, whose status would say nothing about the link.
  signal(SIGPIPE, SIG_IGN);
  skfd = socket(AF_INET, SOCK_DGRAM, 0);
  if (skfd == -1) {
    perror("socket");
    return -1;
  }
  skfd = socket_above_standard_streams(skfd);
  int status = probe(argc > 1 ? argv[1] : kDefaultInterface);
  close(skfd);
  return status;
}
