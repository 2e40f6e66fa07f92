// Renders wizard pages at the wizard's normal size to PNG files, for reviewing their look:
//   render_wizardpages <folder>
// Runs without a display (offscreen) unless QT_QPA_PLATFORM says otherwise. The device is made
// up on the spot and the images are written by the device emulator; nothing is sent on the
// network.

#include "mywizard.h"
#include "pagetestaccess_p.h"
#include "wizardtestsupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

// The build 5.2.0.8.1 lies between the sample images 5.1.0.0.0 and 6.0.1.4.0, so the folder with
// two images holds one older and one newer than the device. The board name differs from the
// OTHERBRD given to the incompatible image.
CNeroviaDev device()
{
    CNeroviaDev dev(QStringLiteral("Nerovia"), QStringLiteral("NV0001"), true);
    dev.setProperty(QStringLiteral("_BUILD"), QStringLiteral("5.2.0.8.1"));
    dev.setProperty(QStringLiteral("_BUILDVARIANT"), QStringLiteral("AA"));
    dev.setProperty(QStringLiteral("_BOARD_NAME"), QStringLiteral("NVR4410B"));
    dev.setProperty(QStringLiteral("_TPVERSION"), QStringLiteral("1.2.4"));
    return dev;
}

bool writeImage(const QDir &dir, const QString &name, const QStringList &args)
{
    QString error;
    // An empty result means failure, with the reason left in error.
    if (WizardTest::writeImage(dir.filePath(name), args, &error).isEmpty()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(error));
        return false;
    }
    return true;
}

// Shows the image page with what Have Disk found at path.
bool renderImagePage(const QString &path, const QDir &target, const QString &name)
{
    // The device is selected before the page is shown, and the disk selection follows once the
    // window is up, so the page meets these steps in that order.
    CMyWizard wizard;
    wizard.selectDevice(device());
    auto *page = static_cast<CPageSelectImageImpl *>(wizard.page(CMyWizard::PageSelectImage));
    wizard.showPage(page);
    wizard.show();
    // An unexposed window is only reported; the picture is still taken, since grab() renders the
    // widget itself rather than reading the screen.
    if (!QTest::qWaitForWindowExposed(&wizard))
        std::fprintf(stderr, "%s: window not exposed\n", qPrintable(name));
    page->useDiskSelection(path);
    // Handles the layout and update events that the new selection has queued, so that the grab
    // shows the settled page.
    QApplication::processEvents();
    const QString file = target.filePath(name + QStringLiteral(".png"));
    // The file format follows from the .png suffix.
    if (!wizard.grab().save(file)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // Must happen before the application object exists, because Qt picks its platform plug-in
    // while constructing it. A variable that is set but empty counts as unset here.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    CApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 1;
    }
    QDir target(QString::fromLocal8Bit(argv[1]));
    target.mkpath(QStringLiteral("."));
    // These folders are deleted with their contents when main returns, so they have to outlive the
    // rendering below.
    QTemporaryDir two;
    QTemporaryDir longName;
    QTemporaryDir other;
    const QDir twoDir(two.path());
    const QDir longDir(longName.path());
    const QDir otherDir(other.path());
    const QStringList older {QStringLiteral("--image-version"), QStringLiteral("5.1.0.0.0")};
    const QStringList newer {QStringLiteral("--image-version"), QStringLiteral("6.0.1.4.0")};
    // The first image that cannot be written stops the chain, and nothing is rendered then.
    bool ok = writeImage(twoDir, QStringLiteral("nerovia-5.1.0.0.0.bin"), older)
        && writeImage(twoDir, QStringLiteral("nerovia-6.0.1.4.0.bin"), newer)
        && writeImage(longDir,
            QStringLiteral("nerovia-nvr4410b-6.0.1.4.0-release-candidate-2026-12-18-build.bin"),
            newer)
        && writeImage(longDir, QStringLiteral("nerovia-5.2.0.8.1.bin"),
            {QStringLiteral("--image-version"), QStringLiteral("5.2.0.8.1")})
        && writeImage(otherDir, QStringLiteral("nerovia-otherboard-6.0.1.4.0.bin"),
            {QStringLiteral("--image-board"), QStringLiteral("OTHERBRD")});
    if (!ok)
        return 1;
    // Unlike &&, the &= operator still calls the function after a failure, so one bad page does
    // not keep the others from being rendered; the exit code becomes 1 all the same.
    ok &= renderImagePage(twoDir.path(), target, QStringLiteral("imagepage-two"));
    ok &= renderImagePage(longDir.path(), target, QStringLiteral("imagepage-longname"));
    // Passes the file itself, where the two calls above pass a folder.
    ok &= renderImagePage(otherDir.filePath(QStringLiteral("nerovia-otherboard-6.0.1.4.0.bin")),
        target, QStringLiteral("imagepage-incompatible"));
    return ok ? 0 : 1;
}
