#ifndef FAKEDEVICE_H
#define FAKEDEVICE_H

// NeroviaTest::FakeDevice: a modem played in the test's own process, for device actions and
// whole upgrade sessions without a network or root. It answers what a CNeroviaDev sends
// through the link it hands out (link()): INFO, the configuration and language lists, file
// transfers, "config load", "software upgrade", searches, and its bootloader's part of a
// download (the request for an address, the image's transfer, the start of the new software).
//
//     NeroviaTest::FakeDevice modem(QStringLiteral("NV0001"));
//     modem.files.insert(QStringLiteral("user.ini"), "...");
//     CNeroviaDev dev(QStringLiteral("Nerovia"), modem.antId, true);
//     modem.attach(&dev);              // dev's actions now talk to modem
//     ...
//     modem.vanish();                  // from now on it answers nothing
//
// Every answer arrives from the event loop, never inside the call that asked. The waits of
// its bootloader (the download's) are the host's times multiplied by timeScale.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class CNeroviaDev;
class CMdapRequest;

namespace NeroviaTest {

class FakeDeviceLink;

class FakeDevice : public QObject
{
    Q_OBJECT

public:
    explicit FakeDevice(const QString &antId, QObject *parent = nullptr);
    ~FakeDevice() override;

    /// Gives dev a link to this device (dev owns it) and the short clock of a test: searches
    /// every 10 ms, budget ticks of 10 ms.
    void attach(CNeroviaDev *device);

    /// From now on the device answers nothing: no reply, no search answer, no bootloader.
    void vanish();
    bool hasVanished() const { return m_vanished; }

    // What the device is.
    QString antId;
    QString name = QStringLiteral("Nerovia");
    QString board = QStringLiteral("NVR4410B");
    QString build = QStringLiteral("5.2.0.8.1");
    QString variant = QStringLiteral("AA");
    QString tpVersion = QStringLiteral("1.2.4");
    QString macAddress = QStringLiteral("00:12:a3:b4:c5:d6");
    /// Operational software running; false: its bootloader asks for an image.
    bool operational = true;
    /// The credentials it asks for; an empty password asks for none.
    QString user;
    QString password;
    /// Its files by name: "isp.def", "user.ini" and the configuration files.
    QMap<QString, QByteArray> files;
    /// What "config list" names, in this order; a listed file it does not have fails its
    /// download.
    QStringList listed;
    QStringList languages {QStringLiteral("en")};
    /// The bootloader's flag byte while it runs.
    quint8 bootLoaderFlags = 0x01;

    // Faults.
    /// Uploads are refused as a file it cannot write.
    bool refuseUploads = false;
    /// "config load" makes this the password (the restored configuration holds another one).
    QString passwordAfterLoad;
    /// Its bootloader refuses the image after the transfer and asks again (flag 0x02).
    bool rejectImage = false;
    /// Its bootloader asks for an address once and then never again.
    bool bootLoaderSilentAfterFirstRequest = false;
    /// The waits of its bootloader's download, as a share of the host's.
    double timeScale = 0.01;

    // What happened.
    QStringList commands;
    QMap<QString, QByteArray> uploaded;
    int configLoads = 0;
    int imagesReceived = 0;
    /// Every request's method and argument, in order ("INFO", "EXEC-CLI config list", ...).
    QStringList requests;

    // Used by its links.
    /// A request's answer: true when one follows (reply or failure), false for silence.
    void handle(FakeDeviceLink *link, const CMdapRequest &request);
    void startBootLoader(FakeDeviceLink *link);
    bool runsBootLoader() const { return !operational && !m_vanished; }

private:
    friend class FakeDeviceLink;
    QString infoText() const;
    QByteArray bootLoaderRequest() const;

    bool m_vanished = false;
    QList<QPointer<FakeDeviceLink>> m_links;
};

} // namespace NeroviaTest

#endif // FAKEDEVICE_H
