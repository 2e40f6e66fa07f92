#ifndef WIZARDTESTSUPPORT_H
#define WIZARDTESTSUPPORT_H

// Helpers shared by the wizard tests: properties, message boxes, image files, devices, main().

#include "application.h"
#include "imagefiles.h"
#include "neroviadev.h"

#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace WizardTest {

inline void clearProperties()
{
    CApplication *app = CApplication::instance();
    for (const QString &key : app->propertyNames())
        app->removeProperty(key);
}

/// Answers the next modal message box with button (a QMessageBox::StandardButton) and
/// records its text; keeps looking for up to timeoutMs.
class BoxAnswerer
{
public:
    explicit BoxAnswerer(QMessageBox::StandardButton button, int timeoutMs = 10000)
        : m_button(button)
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this, timeoutMs] {
            m_waited += 20;
            if (m_waited > timeoutMs) {
                m_timer.stop();
                return;
            }
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            texts.append(box->text());
            if (QAbstractButton *b = box->button(m_button))
                b->click();
            else
                box->reject();
        });
        m_timer.start();
    }

    QStringList texts;

private:
    QMessageBox::StandardButton m_button;
    QTimer m_timer;
    int m_waited = 0;
};

/// Closes every modal dialog but message boxes with reject(); records their class names.
class DialogCloser
{
public:
    DialogCloser()
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (dialog && !qobject_cast<QMessageBox *>(dialog)) {
                closed.append(QString::fromLatin1(dialog->metaObject()->className()));
                dialog->reject();
            }
        });
        m_timer.start();
    }

    QStringList closed;

private:
    QTimer m_timer;
};

// The device emulator's image writer (imagefiles.h), where the wizard tests look for it.
using NeroviaTest::writeImage;

/// Image files in a folder of their own that goes with the test object.
class ImageFolder
{
public:
    /// Writes name with the image writer's args; empty (and a warning) on failure.
    QString image(const QString &name, const QStringList &args)
    {
        QString error;
        const QString path = writeImage(m_dir.filePath(name), args, &error);
        if (path.isEmpty())
            qWarning("image writer: %s", qPrintable(error));
        return path;
    }

    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

/// An operational device as its INFO describes it (the emulator's defaults).
inline CNeroviaDev operationalDevice(const QString &build = QStringLiteral("5.2.0.8.1"))
{
    CNeroviaDev dev(QStringLiteral("Nerovia"), QStringLiteral("NV0001"), true);
    dev.setProperty(QStringLiteral("_BUILD"), build);
    dev.setProperty(QStringLiteral("_BUILDVARIANT"), QStringLiteral("AA"));
    dev.setProperty(QStringLiteral("_BOARD_NAME"), QStringLiteral("NVR4410B"));
    dev.setProperty(QStringLiteral("_TPVERSION"), QStringLiteral("1.2.4"));
    return dev;
}

/// Runs a wizard test: its own runtime folder (the instance lock), no secret store, the
/// standard paths in test mode.
template<class Test>
int runTest(int argc, char **argv)
{
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    qputenv("NEROVIA_TEST_SECRETS", "none");
    QStandardPaths::setTestModeEnabled(true);
    CApplication app(argc, argv);
    Test test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace WizardTest

#define NEROVIA_WIZARD_TEST_MAIN(TestObject)                                                       \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        return WizardTest::runTest<TestObject>(argc, argv);                                        \
    }

#endif // WIZARDTESTSUPPORT_H
