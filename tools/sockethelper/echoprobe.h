#ifndef ECHOPROBE_H
#define ECHOPROBE_H

/// "probe ADDRESS IFNAME TIMEOUT": one ICMP echo request with a time-to-live of 1 to an
/// address on the network of the interface (or to an address of this computer), answered
/// "busy ADDRESS RTT" (the address that answered, milliseconds) or "free". The raw socket
/// it needs never leaves the helper: whoever holds a raw socket may send any IP packet.
int serveProbe(const char *addressText, const char *interfaceName, const char *timeoutText);

#endif // ECHOPROBE_H
