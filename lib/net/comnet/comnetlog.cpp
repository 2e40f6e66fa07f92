/*
 * Defines the network layer's logging categories, each under the name by which logging rules
 * switch it on or off.
 */
#include "comnetlog_p.h"

Q_LOGGING_CATEGORY(lcIpMonitor, "nerovia.net.monitor")
Q_LOGGING_CATEGORY(lcUdpServer, "nerovia.net.udpserver")
Q_LOGGING_CATEGORY(lcIcmp, "nerovia.net.icmp")
Q_LOGGING_CATEGORY(lcSocketHelper, "nerovia.net.sockethelper")
Q_LOGGING_CATEGORY(lcUdp, "nerovia.net.udp")
Q_LOGGING_CATEGORY(lcAddressLease, "nerovia.net.addresslease")
Q_LOGGING_CATEGORY(lcAddressClaim, "nerovia.net.addressclaim")
