#include "devicelink.h"

CDeviceLink::CDeviceLink(QObject *parent)
    : CObject(parent)
{ }

CDeviceLink::~CDeviceLink() = default;
