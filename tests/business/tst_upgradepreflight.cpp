/*
 * Feeds hand-made facts about a device and an image to CUpgradePreflight and checks the answers
 * that come before an upgrade. The first half is table-driven: two small builders give an
 * operational device and a newer image, and the rows copy them and bend a field or two, so a
 * failing row points at the rule it bends. Refusals are checked on top of the decision, as
 * refusal() takes what decide() returned. The later tests use device records, interfaces and a
 * temporary backup folder to check where such facts come from and when a backup or a restart is
 * offered.
 */
#include "bootloaderusbrelay.h"
#include "configbackup.h"
#include "deviceproperties.h"
#include "ipaddress.h"
#include "ipinterface.h"
#include "mdapreply.h"
#include "neroviadev.h"
#include "upgradepreflight.h"

#include <QTemporaryDir>
#include <QTest>

using P = CUpgradePreflight;
// QTest::addColumn() and QFETCH() carry values through the meta-type system, so a type used as a
// column is declared here, at global scope and ahead of its first use.
Q_DECLARE_METATYPE(P::DeviceFacts)
Q_DECLARE_METATYPE(P::ImageFacts)
Q_DECLARE_METATYPE(P::Options)
Q_DECLARE_METATYPE(P::Remark)
Q_DECLARE_METATYPE(P::Configuration)
Q_DECLARE_METATYPE(P::Refusal)

// What is decided before an upgrade, from plain facts: no device, no image file, no network.
class tst_UpgradePreflight : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs each private slot as a test and finds its table by name: decide_data() fills
    // the rows for decide(). Rename both of a pair together, or the test runs without its rows.
    void decide_data();
    void decide();
    void refusal_data();
    void refusal();
    void usbBootLoader_data();
    void usbBootLoader();
    void chooseImage_data();
    void chooseImage();
    void factsOfADevice();
    void overUsb();
    void pendingBackup();
    void restartIntoBootLoader_data();
    void restartIntoBootLoader();
};

namespace {

// The baseline the rows start from. operational and overUsb stay at their defaults, which the rows
// count on: only the bootloader and USB rows set them. tpVersion 12 equals the configVersionNumber
// of newerImage(), so the unchanged pair has a configuration distance of 0.
P::DeviceFacts operationalDevice()
{
    P::DeviceFacts d;
    d.board = QStringLiteral("NVR4410B");
    d.build = QStringLiteral("5.2.0.8.1");
    d.variant = QStringLiteral("BE");
    d.tpVersion = 12;
    d.factoryConfig = false;
    return d;
}

P::ImageFacts newerImage()
{
    P::ImageFacts i;
    i.board = QStringLiteral("NVR4410B");
    i.version = QStringLiteral("6.0.1.4.0");
    i.variant = QStringLiteral("BE");
    // decide() compares this text with the literal "1.2.0" on every row, so a row that needs
    // another configuration version changes configVersionNumber alone. The number is set by hand
    // here and does not follow the text.
    i.configVersion = QStringLiteral("1.2.0");
    i.configVersionNumber = 12;
    return i;
}

} // namespace

void tst_UpgradePreflight::decide_data()
{
    QTest::addColumn<P::DeviceFacts>("device");
    QTest::addColumn<P::ImageFacts>("image");
    QTest::addColumn<P::Options>("options");
    QTest::addColumn<bool>("compatible");
    QTest::addColumn<P::Remark>("remark");
    QTest::addColumn<bool>("required");
    QTest::addColumn<bool>("canStart");
    QTest::addColumn<P::Configuration>("configuration");
    QTest::addColumn<bool>("confirm");

    const P::DeviceFacts dev = operationalDevice();
    const P::ImageFacts img = newerImage();
    const P::Options none;

    QTest::newRow("newer image, same configuration version")
        << dev << img << none << true << P::RemarkNone << true << true << P::ConfigurationPreserved
        << false;

    // The distance is 13 - 12 = 1, which still counts as preserved and asks nothing.
    P::ImageFacts nextConfig = img;
    nextConfig.configVersionNumber = 13;
    QTest::newRow("configuration one version on")
        << dev << nextConfig << none << true << P::RemarkNone << true << true
        << P::ConfigurationPreserved << false;
    // The distance is 14 - 12 = 2, the first one at which the configuration is at risk. That alone
    // makes the confirmation necessary, with no remark on the version.
    P::ImageFacts farConfig = img;
    farConfig.configVersionNumber = 14;
    QTest::newRow("configuration two versions on")
        << dev << farConfig << none << true << P::RemarkNone << true << true
        << P::ConfigurationAtRisk << true;

    P::DeviceFacts factory = dev;
    factory.factoryConfig = true;
    QTest::newRow("factory configuration: nothing to tell")
        << factory << img << none << true << P::RemarkNone << true << true << P::ConfigurationUntold
        << false;

    // 5.1 is below the 5.2 of the device. A downgrade still counts as an upgrade to run, but it
    // has to be confirmed.
    P::ImageFacts older = img;
    older.version = QStringLiteral("5.1.0.0.0");
    QTest::newRow("downgrade") << dev << older << none << true << P::RemarkDowngrade << true << true
                               << P::ConfigurationPreserved << true;

    P::ImageFacts same = img;
    same.version = dev.build;
    QTest::newRow("already installed: no upgrade")
        << dev << same << none << true << P::RemarkAlreadyInstalled << false << true
        << P::ConfigurationPreserved << false;
    // Forcing or expert mode turns upgradeRequired on for an installed build, and the remark
    // stays. The price is the confirmation, which the plain row above does without because nothing
    // would be run.
    P::Options force;
    force.forceUpgrade = true;
    QTest::newRow("already installed, forced")
        << dev << same << force << true << P::RemarkAlreadyInstalled << true << true
        << P::ConfigurationPreserved << true;
    P::Options expert;
    expert.expertMode = true;
    QTest::newRow("already installed, expert")
        << dev << same << expert << true << P::RemarkAlreadyInstalled << true << true
        << P::ConfigurationPreserved << true;
    // The variant is part of what is installed: the same 5.2.0.8.1 as DE instead of BE is other
    // software, so the remark goes away and the upgrade is required without any force.
    P::ImageFacts otherVariant = same;
    otherVariant.variant = QStringLiteral("DE");
    QTest::newRow("same build, other variant")
        << dev << otherVariant << none << true << P::RemarkNone << true << true
        << P::ConfigurationPreserved << false;

    // A wrong board makes the image incompatible, yet canStart() stays true: it speaks of the USB
    // bootloader only. What holds the upgrade back here is the confirmation, and refusal() in an
    // unattended run.
    P::ImageFacts otherBoard = img;
    otherBoard.board = QStringLiteral("OTHERBRD");
    QTest::newRow("other board") << dev << otherBoard << none << false << P::RemarkNotCompatible
                                 << true << true << P::ConfigurationPreserved << true;

    // A loss that the caller chose by option needs no confirmation, unlike the same
    // ConfigurationLost in the bootloader row, which nobody asked for.
    P::Options noBackup;
    noBackup.noBackup = true;
    QTest::newRow("no backup") << dev << img << noBackup << true << P::RemarkNone << true << true
                               << P::ConfigurationLost << false;

    // Built from empty facts and not from dev, so variant and tpVersion keep their defaults, as no
    // build is running that could tell them.
    P::DeviceFacts bootLoader;
    bootLoader.board = dev.board;
    bootLoader.build = QStringLiteral("?");
    bootLoader.operational = false;
    QTest::newRow("bootloader") << bootLoader << img << none << true << P::RemarkNone << true
                                << true << P::ConfigurationLost << true;
    P::DeviceFacts empty = bootLoader;
    empty.noOperationalSoftware = true;
    QTest::newRow("bootloader without operational software")
        << empty << img << none << true << P::RemarkNone << true << true << P::ConfigurationUntold
        << true;
    // A device in its bootloader runs no build: nothing is installed already.
    P::DeviceFacts bootLoaderSame = bootLoader;
    // Build and variant equal the image's, so the remark is still "already installed". The upgrade
    // is required all the same, where an operational device with the same match needs force or
    // expert mode.
    bootLoaderSame.build = img.version;
    bootLoaderSame.variant = img.variant;
    QTest::newRow("bootloader holding the image's build")
        << bootLoaderSame << img << none << true << P::RemarkAlreadyInstalled << true << true
        << P::ConfigurationLost << true;

    // 1.9.9 is below the 2.0.0 that an upgrade over USB needs. required stays true while canStart
    // turns false: the upgrade is wanted but cannot begin.
    P::DeviceFacts usbOld = dev;
    usbOld.overUsb = true;
    usbOld.bootLoaderVersion = QStringLiteral("1.9.9");
    QTest::newRow("USB, old bootloader") << usbOld << img << none << true << P::RemarkNone << true
                                         << false << P::ConfigurationPreserved << false;
    P::DeviceFacts usbNew = usbOld;
    usbNew.bootLoaderVersion = QStringLiteral("2.1.0");
    QTest::newRow("USB, bootloader 2.1.0") << usbNew << img << none << true << P::RemarkNone << true
                                           << true << P::ConfigurationPreserved << false;
    // The same 1.9.9 bootloader as in the USB row, with only the connection changed, shows that
    // the version limit applies to USB alone.
    P::DeviceFacts ethernetOld = usbOld;
    ethernetOld.overUsb = false;
    QTest::newRow("Ethernet, old bootloader") << ethernetOld << img << none << true << P::RemarkNone
                                              << true << true << P::ConfigurationPreserved << false;
}

void tst_UpgradePreflight::decide()
{
    QFETCH(P::DeviceFacts, device);
    QFETCH(P::ImageFacts, image);
    QFETCH(P::Options, options);
    QFETCH(bool, compatible);
    QFETCH(P::Remark, remark);
    QFETCH(bool, required);
    QFETCH(bool, canStart);
    QFETCH(P::Configuration, configuration);
    QFETCH(bool, confirm);

    const P::Result result = P::decide(device, image, options);
    QCOMPARE(result.compatibility.compatible, compatible);
    QCOMPARE(result.compatibility.remark, remark);
    // Indexed by the value of the expected remark, so the order has to follow the Remark enum:
    // none, not compatible, already installed, downgrade. A remark added to the enum needs its
    // text here too, or the lookup reads past the end.
    const QString texts[] = {QString(), QStringLiteral("Not compatible"),
        QStringLiteral("Already installed"), QStringLiteral("Downgrade")};
    QCOMPARE(result.compatibility.remarkText, texts[remark]);
    QCOMPARE(result.upgradeRequired, required);
    QCOMPARE(result.canStart(), canStart);
    // The two are exact opposites on every row: an unsupported USB bootloader is the one thing
    // that keeps canStart() false.
    QCOMPARE(result.usbNotSupported, !canStart);
    QCOMPARE(result.configuration, configuration);
    QCOMPARE(result.needsConfirmation, confirm);
    // The text shown for the target is version and variant, for example "6.0.1.4.0 (BE)".
    QCOMPARE(
        result.upgradeTo, image.version + QStringLiteral(" (") + image.variant + QLatin1Char(')'));
    QCOMPARE(result.configVersion, QStringLiteral("1.2.0"));
}

void tst_UpgradePreflight::refusal_data()
{
    QTest::addColumn<P::DeviceFacts>("device");
    QTest::addColumn<P::ImageFacts>("image");
    QTest::addColumn<P::Refusal>("refusal");

    const P::DeviceFacts dev = operationalDevice();
    const P::ImageFacts img = newerImage();
    QTest::newRow("newer image") << dev << img << P::RefusalNone;
    P::ImageFacts same = img;
    same.version = dev.build;
    QTest::newRow("the version it runs") << dev << same << P::RefusalSameVersion;
    P::ImageFacts older = img;
    older.version = QStringLiteral("5.1.0.0.0");
    QTest::newRow("an older version") << dev << older << P::RefusalOlderVersion;
    // Copied from older, so two reasons apply at once, the board and the version. The board has to
    // win.
    P::ImageFacts otherBoard = older;
    otherBoard.board = QStringLiteral("OTHERBRD");
    QTest::newRow("another board comes first") << dev << otherBoard << P::RefusalNotCompatible;
    P::DeviceFacts usbOld = dev;
    usbOld.overUsb = true;
    usbOld.bootLoaderVersion = QStringLiteral("1.9.9");
    QTest::newRow("USB, old bootloader") << usbOld << img << P::RefusalUsbBootLoader;
    // Again two reasons at once: the older version is named before the USB bootloader. Together
    // with the row on the board this fixes the order: board, version, USB bootloader.
    QTest::newRow("USB, old bootloader, older image") << usbOld << older << P::RefusalOlderVersion;
    // A configuration that may not fit is the wizard's question, not a refusal.
    P::ImageFacts farConfig = img;
    farConfig.configVersionNumber = 14;
    QTest::newRow("configuration at risk") << dev << farConfig << P::RefusalNone;
}

// What an unattended run does not do without being forced; forced, it does all of it.
void tst_UpgradePreflight::refusal()
{
    QFETCH(P::DeviceFacts, device);
    QFETCH(P::ImageFacts, image);
    QFETCH(P::Refusal, refusal);
    const P::Options none;
    // The same options go to decide() and to refusal(), so the decision and the judgement on it
    // never rest on different settings.
    QCOMPARE(P::refusal(P::decide(device, image, none), none), refusal);
    P::Options force;
    force.forceUpgrade = true;
    // Checked on every row, so force has to lift each refusal in the table, the wrong board and
    // the old USB bootloader included.
    QCOMPARE(P::refusal(P::decide(device, image, force), force), P::RefusalNone);
}

void tst_UpgradePreflight::usbBootLoader_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("supported");
    QTest::newRow("none") << QString() << false;
    QTest::newRow("1.9.9") << "1.9.9" << false;
    QTest::newRow("2.0.0") << "2.0.0" << true;
    QTest::newRow("2.1.0") << "2.1.0" << true;
    // By number, not as text: "10" sorts before "2" as text.
    QTest::newRow("10.0.0") << "10.0.0" << true;
    // The first number decides: 1 is below 2, however large the 10 behind it is.
    QTest::newRow("1.10.0") << "1.10.0" << false;
    QTest::newRow("2.10.3") << "2.10.3" << true;
    // A version that does not begin with a number counts as unsupported, and so does one with a
    // leading blank in the next row: the text is not trimmed first.
    QTest::newRow("not a number") << "v2.1" << false;
    QTest::newRow("blank first") << " 2.1.0" << false;
}

void tst_UpgradePreflight::usbBootLoader()
{
    QFETCH(QString, version);
    QFETCH(bool, supported);
    QCOMPARE(P::usbBootLoaderSupportsUpgrade(version), supported);
}

void tst_UpgradePreflight::chooseImage_data()
{
    QTest::addColumn<bool>("compatible");
    QTest::addColumn<bool>("expert");
    QTest::addColumn<bool>("choose");
    QTest::newRow("compatible") << true << false << true;
    QTest::newRow("other board") << false << false << false;
    // Expert mode opens the choice of an image for another board. Without it, compatibility alone
    // decides.
    QTest::newRow("other board, expert") << false << true << true;
}

void tst_UpgradePreflight::chooseImage()
{
    QFETCH(bool, compatible);
    QFETCH(bool, expert);
    QFETCH(bool, choose);
    P::Compatibility c;
    c.compatible = compatible;
    P::Options options;
    options.expertMode = expert;
    QCOMPARE(P::canChoose(c, options), choose);
}

// The facts are what the device record says.
void tst_UpgradePreflight::factsOfADevice()
{
    CNeroviaDev dev(QStringLiteral("Nerovia"), QStringLiteral("NV0001"), true);
    // The record is fed as the text of an INFO answer, KEY:value lines divided by CRLF, so the
    // parser and the reading of the facts are checked together.
    QVERIFY(dev.parseInfo(QStringLiteral("_BUILD:5.2.0.8.1\r\n_BUILDVARIANT:BE\r\n"
                                         "_BOARD_NAME:NVR4410B\r\n_TPVERSION:1.2.0\r\n"
                                         "_BOOTLOADER_VERSION:2.1.0\r\nCONF_DATE:2026-12-01")));
    P::DeviceFacts facts = P::DeviceFacts::of(dev);
    QCOMPARE(facts.board, QStringLiteral("NVR4410B"));
    QCOMPARE(facts.build, QStringLiteral("5.2.0.8.1"));
    QCOMPARE(facts.variant, QStringLiteral("BE"));
    QVERIFY(facts.operational);
    QVERIFY(!facts.overUsb);
    QCOMPARE(facts.bootLoaderVersion, QStringLiteral("2.1.0"));
    // The dotted _TPVERSION 1.2.0 becomes the number 12, the form in which it is compared with an
    // image's configVersionNumber.
    QCOMPARE(facts.tpVersion, 12);
    QVERIFY(!facts.factoryConfig);
    QVERIFY(!facts.noOperationalSoftware);

    // A device in its bootloader tells its bootloader's version itself.
    CNeroviaDev boot(QStringLiteral("Nerovia"), QStringLiteral("NV0002"), false);
    boot.setProperty(DeviceProperty::BootLoaderVersion, QStringLiteral("2.2.3"));
    boot.setProperty(DeviceProperty::NoOperationalSoftware, QStringLiteral("1"));
    facts = P::DeviceFacts::of(boot);
    QVERIFY(!facts.operational);
    QCOMPARE(facts.bootLoaderVersion, QStringLiteral("2.2.3"));
    QVERIFY(facts.noOperationalSoftware);
}

void tst_UpgradePreflight::overUsb()
{
    // The USB modem and the Ethernet interface below carry the same address and mask, so only the
    // description can make the difference.
    CIpInterface modem(1);
    modem.setDescription(QStringLiteral("Nerovia USB Modem"));
    modem.addAddress(CIpAddress(QStringLiteral("192.168.1.64"), QStringLiteral("255.255.255.0")));
    QVERIFY(P::isOverUsb(modem));
    CIpInterface ethernet(2);
    ethernet.setDescription(QStringLiteral("eth0"));
    ethernet.addAddress(
        CIpAddress(QStringLiteral("192.168.1.64"), QStringLiteral("255.255.255.0")));
    QVERIFY(!P::isOverUsb(ethernet));
    CIpInterface relay(3);
    relay.setDescription(QStringLiteral("lo"));
    relay.addAddress(CIpAddress(QStringLiteral("127.0.0.1"), QStringLiteral("255.0.0.0")));
    // Compares with the relay's own answer instead of a fixed true or false, so the two classes
    // have to agree on the loopback interface whatever the relay says of it.
    QCOMPARE(P::isOverUsb(relay), CBootLoaderUsbRelay::isRelayedInterface(relay));
}

void tst_UpgradePreflight::pendingBackup()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    CNeroviaDev dev(QStringLiteral("Nerovia"), QStringLiteral("NV0001"), true);
    QVERIFY(!P::pendingBackup(dev, root.path()).isValid());

    CConfigBackup saved;
    // The antId ties a backup to its device. Without it the search for dev would not have anything
    // to match.
    saved.antId = dev.antId();
    saved.files.append({QStringLiteral("user.ini"), CConfigBackup::RoleUserIni, "a=1\n"});
    QVERIFY2(saved.save(root.path()), qPrintable(saved.errorText()));
    QCOMPARE(P::pendingBackup(dev, root.path()).folder(), saved.folder());
    // Nothing is offered to a device in its bootloader, nor without a folder to look in.
    CNeroviaDev boot(QStringLiteral("Nerovia"), dev.antId(), false);
    // boot has the antId of the saved backup, so a match exists on disk and only the bootloader
    // state can be the reason for the empty answer.
    QVERIFY(!P::pendingBackup(boot, root.path()).isValid());
    QVERIFY(!P::pendingBackup(dev, QString()).isValid());
    // A restored backup waits no more.
    saved.state = CConfigBackup::StateRestored;
    // pendingBackup() gets just the device and the folder, so the new state has to reach the disk
    // before it can count.
    QVERIFY(saved.update());
    QVERIFY(!P::pendingBackup(dev, root.path()).isValid());
}

void tst_UpgradePreflight::restartIntoBootLoader_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("operational");
    QTest::addColumn<bool>("granted");
    QTest::addColumn<bool>("restart");
    // Three conditions have to hold together: the setting is "1", the device is operational and it
    // grants access. Each row below breaks one of them.
    QTest::newRow("set, open device") << "1" << true << true << true;
    QTest::newRow("not set") << "" << true << true << false;
    QTest::newRow("set to 0") << "0" << true << true << false;
    QTest::newRow("locked device") << "1" << true << false << false;
    QTest::newRow("already in its bootloader") << "1" << false << true << false;
}

void tst_UpgradePreflight::restartIntoBootLoader()
{
    QFETCH(QString, setting);
    QFETCH(bool, operational);
    QFETCH(bool, granted);
    QFETCH(bool, restart);
    CNeroviaDev dev(QStringLiteral("Nerovia"), QStringLiteral("NV0001"), operational);
    // An operational device grants access once it answered a request.
    if (granted && operational)
        dev.slotMdapRequestFinished(
            CMdapReply(CMdapHeader::Info, 12), CIpInterface(), QString(), QByteArray());
    // A device in its bootloader grants access without having answered anything, so the last row's
    // false comes from its state and not from a lock.
    QCOMPARE(dev.isAccessGranted(), granted || !operational);
    QCOMPARE(P::restartsIntoBootLoader(dev, setting), restart);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(tst_UpgradePreflight)
#include "tst_upgradepreflight.moc"
