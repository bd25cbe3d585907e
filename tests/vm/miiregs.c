/* miiregs: what an interface's driver answers under each MII request number, for the VM
 * suite's record of the real drivers: the PHY request under the device-private number and
 * under the standard one, then registers 0 to 7 under each read number that has a PHY.
 * One line per request, "<number> <answer>"; it only reads. Linked statically, so that it
 * runs in a guest of either build. */
#include <errno.h>
#include <linux/mii.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

static int ask(int fd, const char* name, unsigned long number, struct mii_ioctl_data* mii) {
  struct ifreq ifr;
  memset(&ifr, 0, sizeof ifr);
  strncpy(ifr.ifr_name, name, IFNAMSIZ - 1);
  memcpy(&ifr.ifr_ifru, mii, sizeof *mii);
  if (ioctl(fd, number, &ifr) < 0) return -errno;
  memcpy(mii, &ifr.ifr_ifru, sizeof *mii);
  return 0;
}

static void dump(int fd, const char* name, unsigned long phyNumber, unsigned long readNumber) {
  struct mii_ioctl_data mii = {0};
  int error = ask(fd, name, phyNumber, &mii);
  if (error < 0) {
    printf("0x%04lx %s\n", phyNumber, strerror(-error));
    return;
  }
  printf("0x%04lx phy %u\n", phyNumber, mii.phy_id);
  for (unsigned reg = 0; reg < 8; ++reg) {
    struct mii_ioctl_data read = {.phy_id = mii.phy_id, .reg_num = (unsigned short)reg};
    error = ask(fd, name, readNumber, &read);
    if (error < 0) {
      printf("0x%04lx register %u %s\n", readNumber, reg, strerror(-error));
    } else {
      printf("0x%04lx register %u 0x%04x\n", readNumber, reg, read.val_out);
    }
  }
}

int main(int argc, char** argv) {
  const char* name = argc > 1 ? argv[1] : "eth0";
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) {
    perror("socket");
    return 1;
  }
  dump(fd, name, SIOCDEVPRIVATE, SIOCDEVPRIVATE + 1);
  dump(fd, name, SIOCGMIIPHY, SIOCGMIIREG);
  close(fd);
  return 0;
}
