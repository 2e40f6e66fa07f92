#include "simoptions.h"

#include <QCommandLineParser>
#include <QFile>
#include <QRegularExpression>

#include <cstdio>

namespace {

// A number option with its inclusive range; parse() refuses a value outside it and does not clamp.
struct IntOption
{
    const char *name;
    // A pointer to member names a field without naming an object, so one constant table serves
    // every CSimOptions.
    int CSimOptions::*field;
    int minimum;
    int maximum;
};

// Texts are stored as given, without a check at that point; those that need a certain form are
// tested at the end of parse().
struct TextOption
{
    const char *name;
    QString CSimOptions::*field;
};

// A switch stores the listed value when given and otherwise leaves the field alone, so it can turn
// a field off as well as on.
struct FlagOption
{
    const char *name;
    bool CSimOptions::*field;
    bool value;
};

// A new number option takes a row here, a field in the class and a declaration in makeOptions().
// The bounds are applied only to values given on the command line, not to the defaults.
const IntOption intOptions[] = {
    {"count", &CSimOptions::count, 1, 64},
    {"sea-version", &CSimOptions::seaVersion, 0, 0xffff},
    {"bootloader-flags", &CSimOptions::bootLoaderFlags, 0, 0xff},
    {"flash-time", &CSimOptions::flashTimeMs, 0, 3600000},
    {"boot-time", &CSimOptions::bootTimeMs, 0, 3600000},
    {"reboot-time", &CSimOptions::rebootTimeMs, 0, 3600000},
    {"upgrade-delay", &CSimOptions::upgradeDelayMs, 0, 3600000},
    {"bootp-interval", &CSimOptions::bootpIntervalMs, 100, 3600000},
    {"tftp-bsize", &CSimOptions::tftpBlockSize, 0, 65464},
    {"tftp-port", &CSimOptions::tftpPort, 1, 65535},
    {"ignore-first", &CSimOptions::ignoreFirst, 0, 1000000},
    {"stall-after", &CSimOptions::stallAfter, 0, 1000000},
    {"usb-close-after", &CSimOptions::usbCloseAfter, 0, 1000000},
    {"image-size", &CSimOptions::imageSize, 0, 64 * 1024 * 1024},
};

// mdap-version, languages and file have no row because parse() has to convert, split or load their
// values.
const TextOption textOptions[] = {
    {"interface", &CSimOptions::interfaceName},
    {"id-prefix", &CSimOptions::idPrefix},
    {"mac", &CSimOptions::macBase},
    {"name", &CSimOptions::name},
    {"friendly-name", &CSimOptions::friendlyName},
    {"board", &CSimOptions::board},
    {"build", &CSimOptions::build},
    {"variant", &CSimOptions::variant},
    {"tp-version", &CSimOptions::tpVersion},
    {"igdx-version", &CSimOptions::igdxVersion},
    {"bootloader-version", &CSimOptions::bootLoaderVersion},
    {"conf-date", &CSimOptions::confDate},
    {"conf-description", &CSimOptions::confDescription},
    {"conf-service", &CSimOptions::confService},
    {"conf-provider", &CSimOptions::confProvider},
    {"conf-region", &CSimOptions::confRegion},
    {"user", &CSimOptions::user},
    {"password", &CSimOptions::password},
    {"password-after-load", &CSimOptions::passwordAfterLoad},
    {"tftp-option-name", &CSimOptions::tftpOptionName},
    {"log", &CSimOptions::logFile},
    {"usb-socket", &CSimOptions::usbSocket},
    {"usb-pcap", &CSimOptions::usbCapture},
    {"write-image", &CSimOptions::writeImage},
    {"image-board", &CSimOptions::imageBoard},
    {"image-version", &CSimOptions::imageVersion},
    {"image-config-version", &CSimOptions::imageConfigVersion},
    {"image-variant", &CSimOptions::imageVariant},
};

// no-assign-address is the one row that stores false, because assignAddress starts out true.
const FlagOption flagOptions[] = {
    {"mdap10-only", &CSimOptions::mdap10Only, true},
    {"reply-unicast", &CSimOptions::replyUnicast, true},
    {"no-isp-def", &CSimOptions::noIspDef, true},
    {"bootloader", &CSimOptions::startInBootLoader, true},
    {"no-assign-address", &CSimOptions::assignAddress, false},
    {"abort-once", &CSimOptions::abortOnce, true},
    {"bad-checksum-once", &CSimOptions::badChecksumOnce, true},
};

const char helpIntro[] = "Plays one or more Nerovia devices on one network interface: they answer "
                         "device searches and requests, restart, and run their bootloader "
                         "(BOOTP, TFTP, image check, flashing) when told to upgrade.";

// The defaults registered here serve the help text. parse() asks isSet(), which is false for an
// option that merely has a default, so these texts do not reach the fields.
QList<QCommandLineOption> makeOptions()
{
    // Without a value name the option is a switch that takes no argument. An empty default is not
    // registered, so the help text shows none.
    auto opt = [](const char *name, const char *text, const char *value = nullptr,
                   const QString &def = QString()) {
        QCommandLineOption o(QString::fromLatin1(name), QString::fromLatin1(text));
        if (value) {
            o.setValueName(QString::fromLatin1(value));
            if (!def.isEmpty())
                o.setDefaultValue(def);
        }
        return o;
    };
    // Taking defaults from a fresh object keeps the help text in step with the member
    // initializers. Defaults written as literals, such as 1.2 for mdap-version and 0 for the fault
    // counters, must be kept equal to their fields by hand.
    const CSimOptions d;
    // Used as n.arg(number) to turn a number into text. The output is decimal, so the SEA version
    // 0x0123 is shown as 291.
    const QString n = QStringLiteral("%1");
    return {
        opt("interface", "Network interface the devices sit on, or its IPv4 address (required).",
            "name"),
        opt("count", "Number of devices.", "n", n.arg(d.count)),
        opt("id-prefix", "Device identifier prefix; device i is <prefix><i, 4 digits>.", "text",
            d.idPrefix),
        opt("mac", "Hardware address of the first device; the others count up.", "mac", d.macBase),
        opt("name", "Device name (ANT-NAME).", "text", d.name),
        opt("friendly-name", "Product name (_PROD_FRIENDLY_NAME).", "text", d.friendlyName),
        opt("board", "Board name (_BOARD_NAME, at most 8 characters).", "text", d.board),
        opt("build", "Software build a.b.c.d.e (_BUILD).", "build", d.build),
        opt("variant", "Build variant, two characters (_BUILDVARIANT).", "text", d.variant),
        opt("tp-version",
            "TP version; 1.0.0 plays an old device without file and language "
            "lists.",
            "version", d.tpVersion),
        opt("igdx-version", "IGDX-VERSION header.", "version", d.igdxVersion),
        opt("mdap-version", "Highest protocol version understood (MDAP-VERSION).", "x.y",
            QStringLiteral("1.2")),
        opt("mdap10-only", "Speak protocol version 1.0 only (group 239.255.255.0:65000)."),
        opt("reply-unicast",
            "Send replies to the requester's address and port (as in TO-HOST) "
            "instead of to the group."),
        opt("bootloader-version", "Bootloader version x.y.z.", "version", d.bootLoaderVersion),
        opt("sea-version", "SEA version number.", "n", n.arg(d.seaVersion)),
        opt("conf-date", "CONF_DATE; empty means the factory configuration.", "text"),
        opt("conf-description", "CONF_DESCRIPTION.", "text", d.confDescription),
        opt("conf-service", "CONF_SERVICE.", "text", d.confService),
        opt("conf-provider", "CONF_PROVIDER.", "text", d.confProvider),
        opt("conf-region", "CONF_REGION.", "text", d.confRegion),
        opt("user", "User name the device asks for.", "name"),
        opt("password", "Password the device asks for; without one it is open.", "text"),
        opt("password-after-load", "New password once a configuration is loaded.", "text"),
        opt("no-isp-def", "The device has no isp.def."),
        opt("file", "Configuration file of the device, read from a host file (repeatable).",
            "name=path"),
        opt("languages", "Comma-separated language codes the device lists.", "list",
            d.languages.join(QLatin1Char(','))),
        opt("bootloader", "Start in the bootloader."),
        opt("bootloader-flags", "Bootloader flags when starting in the bootloader.", "n",
            n.arg(d.bootLoaderFlags)),
        opt("flash-time", "Milliseconds to write an image.", "ms", n.arg(d.flashTimeMs)),
        opt("boot-time", "Milliseconds to start the operational software.", "ms",
            n.arg(d.bootTimeMs)),
        opt("reboot-time", "Milliseconds of silence after \"system reboot\".", "ms",
            n.arg(d.rebootTimeMs)),
        opt("upgrade-delay",
            "Milliseconds between \"software upgrade\" and the first BOOTP "
            "request.",
            "ms", n.arg(d.upgradeDelayMs)),
        opt("bootp-interval", "Milliseconds between BOOTP requests.", "ms",
            n.arg(d.bootpIntervalMs)),
        opt("tftp-bsize", "Block size to ask for; 0 asks for none (512-byte blocks).", "n",
            n.arg(d.tftpBlockSize)),
        opt("tftp-option-name", "Name of the block size option.", "name", d.tftpOptionName),
        opt("tftp-port", "UDP port of the first device's TFTP client; device i uses port+i.",
            "port", n.arg(d.tftpPort)),
        opt("no-assign-address", "Do not put the BOOTP address on the interface."),
        opt("usb-socket",
            "The first device's bootloader sits behind a USB link: raw Ethernet frames on a "
            "SOCK_SEQPACKET socket listening at path. --interface is then optional (it "
            "serves the operational side).",
            "path"),
        opt("usb-pcap", "Write every frame of the USB link, both ways, to a pcap file.", "file"),
        opt("usb-close-after", "Fault: close the USB link once after n DATA blocks of a transfer.",
            "n", "0"),
        opt("ignore-first", "Fault: ignore the first n requests of each device.", "n", "0"),
        opt("abort-once", "Fault: answer the first request with status -2 (Aborted)."),
        opt("bad-checksum-once", "Fault: send one reply content with a wrong checksum."),
        opt("stall-after", "Fault: stop answering the first transfer after n datagrams.", "n", "0"),
        opt("log", "Event log file (one JSON object a line); \"-\" is standard output.", "file"),
        opt("write-image", "Write an image file and exit.", "file"),
        opt("image-board", "Board name of the image (default: --board).", "text"),
        opt("image-version", "Version of the image (default: --build).", "build"),
        opt("image-config-version", "Configuration version of the image.", "x.y.z",
            d.imageConfigVersion),
        opt("image-variant", "Build variant of the image (default: --variant).", "text"),
        opt("image-size", "Image data bytes after the header.", "n", n.arg(d.imageSize)),
    };
}

} // namespace

bool CSimOptions::parseBuild(const QString &text, QByteArray *bytes)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    // split() keeps empty parts, so 5.2..8.1 passes this count and is refused below, where the
    // empty part does not convert.
    if (parts.size() != 5)
        return false;
    QByteArray out;
    for (const QString &p : parts) {
        bool ok = false;
        const uint v = p.toUInt(&ok);
        if (!ok || v > 255)
            return false;
        out.append(char(v));
    }
    // A null pointer asks for the check alone, as parse() does for --build.
    if (bytes)
        *bytes = out;
    return true;
}

// Every option checked in the order of the help text, each with its own error.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
bool CSimOptions::parse(const QStringList &args, QString *error, bool *helpShown)
{
    *helpShown = false;
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(helpIntro));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions(makeOptions());
    // QCommandLineParser::parse() reports a bad option through its result, where process() would
    // print the message and end the program; this leaves the reaction to the caller.
    if (!parser.parse(args)) {
        *error = parser.errorText();
        return false;
    }
    // Tested before the values, so help appears even beside a number that is out of range. The
    // fields still hold their defaults on this return, and the caller must look at *helpShown to
    // tell it from a normal success.
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        *helpShown = true;
        return true;
    }
    // showVersion() prints the version and ends the process itself, so this path does not return
    // to the caller.
    if (parser.isSet(QStringLiteral("version"))) {
        parser.showVersion();
    }
    // The program takes options only, so a word left over, for example after a switch that takes
    // no value, is an error.
    if (!parser.positionalArguments().isEmpty()) {
        *error
            = QStringLiteral("unexpected argument: %1").arg(parser.positionalArguments().first());
        return false;
    }

    for (const IntOption &o : intOptions) {
        const QString name = QString::fromLatin1(o.name);
        if (!parser.isSet(name))
            continue;
        bool ok = false;
        const QString text = parser.value(name);
        // Hexadecimal needs the prefix 0x with a small x: 0x04 gives 4. Other text is read as
        // decimal, so a leading zero does not mean octal and 010 gives 10.
        const int v
            = text.startsWith(QLatin1String("0x")) ? text.mid(2).toInt(&ok, 16) : text.toInt(&ok);
        // The range alone is not enough: a failed conversion returns 0, which is a valid value for
        // the options whose minimum is 0.
        if (!ok || v < o.minimum || v > o.maximum) {
            *error = QStringLiteral("--%1 must be a number from %2 to %3")
                         .arg(name)
                         .arg(o.minimum)
                         .arg(o.maximum);
            return false;
        }
        // The dot binds tighter than ->*, so o.field is read from the table first and then applied
        // to this object.
        this->*o.field = v;
    }
    for (const TextOption &o : textOptions) {
        const QString name = QString::fromLatin1(o.name);
        // When an option is repeated, value() returns the last text given.
        if (parser.isSet(name))
            this->*o.field = parser.value(name);
    }
    for (const FlagOption &o : flagOptions) {
        if (parser.isSet(QString::fromLatin1(o.name)))
            this->*o.field = o.value;
    }
    if (parser.isSet(QStringLiteral("mdap-version"))) {
        // One digit is allowed on each side: 1.2 becomes 1 * 10 + 2 = 12, while 0.9 and 1.10 are
        // refused. The result therefore lies between 10 and 99.
        static const QRegularExpression re(QStringLiteral("^([1-9])\\.([0-9])$"));
        const QRegularExpressionMatch m = re.match(parser.value(QStringLiteral("mdap-version")));
        if (!m.hasMatch()) {
            *error = QStringLiteral("--mdap-version must read x.y");
            return false;
        }
        mdapVersion = m.captured(1).toInt() * 10 + m.captured(2).toInt();
    }
    // Comes after --mdap-version so that the switch wins when both are given.
    if (mdap10Only)
        mdapVersion = 10;
    // The given list replaces the default one. Empty entries are dropped, so en,,fr gives two
    // languages and an empty text gives none.
    if (parser.isSet(QStringLiteral("languages")))
        languages
            = parser.value(QStringLiteral("languages")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    // values() returns every occurrence in the order given, and insert() replaces an entry of the
    // same name, so the last file for a name counts.
    for (const QString &entry : parser.values(QStringLiteral("file"))) {
        // The first equals sign splits the entry, so the path may contain more of them. Position 0
        // is refused along with -1, because the name would be empty.
        const int eq = entry.indexOf(QLatin1Char('='));
        if (eq <= 0) {
            *error = QStringLiteral("--file wants name=path: %1").arg(entry);
            return false;
        }
        QFile f(entry.mid(eq + 1));
        if (!f.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read %1: %2").arg(f.fileName(), f.errorString());
            return false;
        }
        // The whole content is held in memory from here on, so later changes to the host file are
        // not seen.
        files.insert(entry.left(eq), f.readAll());
    }

    // These fallbacks must follow the option loops, since they copy the final device values. An
    // image option given with an empty text falls back too.
    if (imageBoard.isEmpty())
        imageBoard = board;
    if (imageVersion.isEmpty())
        imageVersion = build;
    if (imageVariant.isEmpty())
        imageVariant = variant;

    if (!parseBuild(build, nullptr)) {
        *error = QStringLiteral("--build must be five numbers a.b.c.d.e");
        return false;
    }
    // The board field of the image header is eight bytes wide and its text ends at the first zero
    // byte, so a name containing one would be read back cut short.
    if (board.isEmpty() || board.size() > 8 || board.toLatin1().contains(char(0))) {
        *error = QStringLiteral("--board must have 1 to 8 characters");
        return false;
    }
    // The checks below concern running devices and do not apply to writing an image. Build and
    // board are tested above because the image falls back to them.
    if (!writeImage.isEmpty())
        return true;
    // With a USB socket the interface name may stay empty, so code that uses interfaceName after a
    // successful parse() must allow for that.
    if (interfaceName.isEmpty() && usbSocket.isEmpty()) {
        *error = QStringLiteral("--interface is required");
        return false;
    }
    // The bootloader announces its identifier in a 16-byte field.
    if (idPrefix.size() + 4 > 16) {
        *error = QStringLiteral("--id-prefix must leave room for four digits in 16 characters");
        return false;
    }
    // The reverse is accepted: a password may be given without a user name.
    if (!user.isEmpty() && password.isEmpty()) {
        *error = QStringLiteral("--user needs --password");
        return false;
    }
    return true;
}
