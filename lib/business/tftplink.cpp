/*
 * Supplies only the constructor and destructor of the abstract datagram endpoint.
 */
#include "tftplink.h"

CTftpLink::CTftpLink(QObject *parent)
    : CObject(parent)
{ }

CTftpLink::~CTftpLink() = default;
