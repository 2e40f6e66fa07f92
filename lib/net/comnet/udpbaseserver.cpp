/*
 * Passes the parent on to CObject; the interface itself keeps no state.
 */
#include "udpbaseserver.h"

CUdpBaseServer::CUdpBaseServer(QObject *parent)
    : CObject(parent)
{ }

CUdpBaseServer::~CUdpBaseServer() = default;
