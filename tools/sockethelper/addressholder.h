#ifndef ADDRESSHOLDER_H
#define ADDRESSHOLDER_H

/// "lease IFNAME": gives the port a temporary address (LinkAddress) and holds it for as long
/// as the program that asked keeps its end of the socket pair: it answers "leased ADDRESS/24",
/// renews the address's lifetime, and removes it (and nothing else) when the program sends
/// "release" (answered "released"), closes the pair or dies, or when this helper is told to
/// end (SIGTERM, SIGHUP). When somebody else removes the address, it answers "lost" and ends.
/// It holds CAP_NET_ADMIN alone, in effect only while it changes the address.
int serveLease(const char *interfaceName);

#endif // ADDRESSHOLDER_H
