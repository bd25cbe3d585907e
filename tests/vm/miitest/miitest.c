// SPDX-License-Identifier: GPL-2.0
/*
 * miitest: a network interface for tests only, whose driver answers the device-private MII
 * requests (SIOCDEVPRIVATE, SIOCDEVPRIVATE + 1) from PHY registers given at load time:
 *
 *   insmod miitest.ko phy=1 regs=0x1140,0x782d,0x0141,0x0c20,0x01e1,0x45e1,0x0007,0x2001
 *
 * (phy_error=5 makes the PHY address request fail with that errno, EIO, as a failing device's
 * driver does) registers the interface miitest0 and logs every request it is asked, with whether it came
 * from a 32-bit process (through the kernel's compat path), as "miitest: ..." in the kernel
 * log. It sends and receives nothing.
 */
#include <linux/compat.h>
#include <linux/etherdevice.h>
#include <linux/mii.h>
#include <linux/module.h>
#include <linux/netdevice.h>
#include <linux/sockios.h>

#define MIITEST_REGISTERS 8

static ushort phy = 1;
module_param(phy, ushort, 0444);
MODULE_PARM_DESC(phy, "the PHY address the driver reports");

static ushort regs[MIITEST_REGISTERS];
static int regs_given;
module_param_array(regs, ushort, &regs_given, 0444);
MODULE_PARM_DESC(regs, "MII registers 0 to 7 of the PHY");

static int phy_error;
module_param(phy_error, int, 0444);
MODULE_PARM_DESC(phy_error, "an errno the PHY address request fails with (0: it is answered)");

static struct net_device *miitest_dev;

static const char *caller(void)
{
	return in_compat_syscall() ? "a 32-bit process" : "a 64-bit process";
}

static int miitest_siocdevprivate(struct net_device *dev, struct ifreq *ifr,
				  void __user *data, int cmd)
{
	struct mii_ioctl_data *mii = if_mii(ifr);

	switch (cmd) {
	case SIOCDEVPRIVATE:
		if (phy_error) {
			pr_info("miitest: request 0x%x from %s: failed with %d\n", cmd, caller(),
				phy_error);
			return -phy_error;
		}
		mii->phy_id = phy;
		pr_info("miitest: request 0x%x from %s: phy %u\n", cmd, caller(), phy);
		return 0;
	case SIOCDEVPRIVATE + 1:
		if (mii->phy_id != phy || mii->reg_num >= MIITEST_REGISTERS) {
			pr_info("miitest: request 0x%x from %s: phy %u register %u refused\n",
				cmd, caller(), mii->phy_id, mii->reg_num);
			return -EIO;
		}
		mii->val_out = regs[mii->reg_num];
		pr_info("miitest: request 0x%x from %s: phy %u register %u = 0x%04x\n", cmd,
			caller(), mii->phy_id, mii->reg_num, mii->val_out);
		return 0;
	default:
		pr_info("miitest: request 0x%x from %s refused\n", cmd, caller());
		return -EOPNOTSUPP;
	}
}

static netdev_tx_t miitest_xmit(struct sk_buff *skb, struct net_device *dev)
{
	dev_kfree_skb(skb); /* nothing is wired to it */
	return NETDEV_TX_OK;
}

static const struct net_device_ops miitest_ops = {
	.ndo_start_xmit = miitest_xmit,
	.ndo_siocdevprivate = miitest_siocdevprivate,
};

static int __init miitest_init(void)
{
	int err;

	miitest_dev = alloc_netdev(0, "miitest%d", NET_NAME_ENUM, ether_setup);
	if (!miitest_dev)
		return -ENOMEM;
	miitest_dev->netdev_ops = &miitest_ops;
	eth_hw_addr_random(miitest_dev);
	err = register_netdev(miitest_dev);
	if (err)
		free_netdev(miitest_dev);
	return err;
}

static void __exit miitest_exit(void)
{
	unregister_netdev(miitest_dev);
	free_netdev(miitest_dev);
}

module_init(miitest_init);
module_exit(miitest_exit);
MODULE_DESCRIPTION("Test-only interface answering the device-private MII requests");
MODULE_LICENSE("GPL");
