#ifndef SIMOPTIONS_H
#define SIMOPTIONS_H

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

/// Everything the command line chooses: the devices to play, where, and which faults to
/// inject. parse() fills it; defaults describe one ordinary operational device.
class CSimOptions
{
public:
    // Where and how many.
    QString interfaceName;
    int count = 1;
    QString idPrefix = QStringLiteral("NVSIM");
    QString macBase = QStringLiteral("00:1B:2C:00:00:01");

    // Identity and versions.
    QString name = QStringLiteral("Nerovia");
    QString friendlyName = QStringLiteral("Nerovia DSL Router");
    QString board = QStringLiteral("NVR4410B");
    QString build = QStringLiteral("5.2.0.8.1");
    QString variant = QStringLiteral("AA");
    QString tpVersion = QStringLiteral("1.2.4");
    QString igdxVersion = QStringLiteral("1.0");
    int mdapVersion = 12;
    bool mdap10Only = false;
    // Replies go to the requester's address and port instead of the group.
    bool replyUnicast = false;
    QString bootLoaderVersion = QStringLiteral("1.4.2");
    int seaVersion = 0x0123;
    QString confDate;
    QString confDescription = QStringLiteral("Default configuration");
    QString confService = QStringLiteral("PPPoE");
    QString confProvider = QStringLiteral("Nerovia");
    QString confRegion = QStringLiteral("EU");

    // Access.
    QString user;
    QString password;
    QString passwordAfterLoad;

    // Files and languages.
    bool noIspDef = false;
    QMap<QString, QByteArray> files;
    QStringList languages = {QStringLiteral("en"), QStringLiteral("fr"), QStringLiteral("de")};

    // Bootloader.
    bool startInBootLoader = false;
    int bootLoaderFlags = 0x04;
    int flashTimeMs = 5000;
    int bootTimeMs = 3000;
    int rebootTimeMs = 10000;
    int upgradeDelayMs = 2000;
    int bootpIntervalMs = 2000;
    int tftpBlockSize = 1024;
    QString tftpOptionName = QStringLiteral("BSIZE");
    int tftpPort = 8192;
    bool assignAddress = true;
    // The first device's bootloader sits behind a USB link offered on this frame socket.
    QString usbSocket;
    QString usbCapture;
    int usbCloseAfter = 0;

    // Faults.
    int ignoreFirst = 0;
    bool abortOnce = false;
    bool badChecksumOnce = false;
    int stallAfter = 0;

    QString logFile;

    // Image writer: set writeImage to write a file and exit.
    QString writeImage;
    QString imageBoard;
    QString imageVersion;
    QString imageConfigVersion = QStringLiteral("1.2.0");
    QString imageVariant;
    int imageSize = 65536;

    /// Reads the command line (args[0] is the program); false with *error set on a bad value.
    /// *helpShown is set when --help or --version was given and the text printed.
    bool parse(const QStringList &args, QString *error, bool *helpShown);

    /// The five numbers of a build text "a.b.c.d.e"; false unless there are exactly five,
    /// each 0..255.
    static bool parseBuild(const QString &text, QByteArray *bytes);
};

#endif // SIMOPTIONS_H
