/*
 * Builds the emulator from its options and wires its parts together. start() opens the log, then
 * the optional USB link and the BOOTP link, creates the devices with one bootloader apiece, and
 * after them opens the responder. From then on signals drive the bootloaders: bootLoaderRequested
 * starts the one that belongs to the device, and the device's change to Operational stops it. The
 * log and the links live in the private object and are handed on as plain pointers, so they have
 * to exist before the devices are created.
 */
#include "simulator.h"

#include "bootplink.h"
#include "eventlog.h"
#include "mdapresponder.h"
#include "simbootloader.h"
#include "simdevice.h"
#include "simoptions.h"
#include "simsocket.h"
#include "simusbbootloader.h"
#include "simusblink.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkInterface>

class CSimulatorPrivate
{
public:
    // Only the pointer is kept, so the caller's options must outlive the simulator.
    const CSimOptions *options = nullptr;
    CEventLog log;
    QList<CSimDevice *> devices;
    // Holds the network bootloaders alone; the USB one is kept in usbBootLoader, and stop() has to
    // visit both.
    QList<CSimBootLoader *> bootLoaders;
    CSimUsbBootLoader *usbBootLoader = nullptr;
    std::unique_ptr<CSimUsbLink> usbLink;
    std::unique_ptr<CMdapResponder> responder;
    std::unique_ptr<CBootpLink> bootpLink;
};

CSimulator::CSimulator(const CSimOptions &options, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<CSimulatorPrivate>())
{
    d->options = &options;
}

CSimulator::~CSimulator()
{
    // Has to happen here: QObject deletes the child devices and bootloaders only after d, with the
    // log and the links, is gone.
    stop();
}

// The emulator's parts started in the order they depend on one another.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
bool CSimulator::start(QString *error)
{
    const CSimOptions &o = *d->options;
    if (!d->log.open(o.logFile)) {
        *error = QStringLiteral("cannot open the log %1").arg(o.logFile);
        return false;
    }
    const bool network = !o.interfaceName.isEmpty();
    const QNetworkInterface intf = QNetworkInterface::interfaceFromName(o.interfaceName);
    if (network && !intf.isValid()) {
        *error = QStringLiteral("no interface %1").arg(o.interfaceName);
        return false;
    }
    QHostAddress address;
    int prefix = 24;
    // Without an interface name the lookup is skipped: no device is given an address, and the log
    // shows an empty one.
    const bool hasAddress
        = network && CSimSocket::interfaceAddress(o.interfaceName, &address, &prefix);
    if (!o.usbSocket.isEmpty()) {
        d->usbLink = std::make_unique<CSimUsbLink>(o.usbSocket);
        if (!d->usbLink->listen(error))
            return false;
        if (!o.usbCapture.isEmpty() && !d->usbLink->setCaptureFile(o.usbCapture, error))
            return false;
    }

    d->bootpLink = std::make_unique<CBootpLink>(o.interfaceName);
    QJsonArray ids;
    for (int i = 0; i < o.count; ++i) {
        auto *dev = new CSimDevice(o, i, &d->log, this);
        if (hasAddress)
            dev->setAddress(QHostAddress(address.toIPv4Address() + quint32(i)), prefix);
        d->devices.append(dev);
        ids.append(dev->antId());
        if (i == 0 && d->usbLink) {
            // The first device's bootloader is reached through the USB link only.
            auto *ubl = new CSimUsbBootLoader(o, dev, d->usbLink.get(), &d->log, this);
            connect(dev, &CSimDevice::bootLoaderRequested, ubl, &CSimUsbBootLoader::start);
            // With ubl as the context object the connection ends when ubl is deleted, so the
            // captured pointer is not used after that.
            connect(dev, &CSimDevice::stateChanged, ubl, [ubl](CSimDevice::State s) {
                if (s == CSimDevice::Operational)
                    ubl->stop();
            });
            d->usbBootLoader = ubl;
            continue;
        }
        auto *bl = new CSimBootLoader(o, dev, d->bootpLink.get(), &d->log, this);
        connect(dev, &CSimDevice::bootLoaderRequested, bl, &CSimBootLoader::start);
        connect(dev, &CSimDevice::stateChanged, bl, [bl](CSimDevice::State s) {
            if (s == CSimDevice::Operational)
                bl->stop();
        });
        d->bootLoaders.append(bl);
    }

    // Written before the responder opens: "started" without a later "ready" means that start() did
    // not get to its end. Of the password only its presence is logged.
    d->log.write(QStringLiteral("started"),
        {{QStringLiteral("interface"), o.interfaceName}, {QStringLiteral("count"), o.count},
            {QStringLiteral("ids"), ids}, {QStringLiteral("board"), o.board},
            {QStringLiteral("build"), o.build}, {QStringLiteral("variant"), o.variant},
            {QStringLiteral("mdap_version"), o.mdapVersion},
            {QStringLiteral("address"), hasAddress ? address.toString() : QString()},
            {QStringLiteral("password"), !o.password.isEmpty()},
            {QStringLiteral("bootloader"), o.startInBootLoader},
            {QStringLiteral("clock"), double(d->log.clockReference())},
            {QStringLiteral("usb_socket"), o.usbSocket}});

    if (network) {
        d->responder = std::make_unique<CMdapResponder>(o, d->devices, &d->log);
        if (!d->responder->open(error))
            return false;
    }
    // Comes after the loop because the connections made there must be in place for a request to
    // reach its bootloader. The cast keeps the low eight bits of the flags: 0x101 becomes 0x01.
    if (o.startInBootLoader) {
        for (CSimDevice *dev : std::as_const(d->devices))
            dev->enterBootLoader(quint8(o.bootLoaderFlags));
    }
    d->log.write(QStringLiteral("ready"));
    return true;
}

void CSimulator::stop()
{
    for (CSimBootLoader *bl : std::as_const(d->bootLoaders))
        bl->stop();
    if (d->usbBootLoader)
        d->usbBootLoader->stop();
}
