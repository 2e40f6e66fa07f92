#ifndef WIZARDTESTSUPPORT_H
#define WIZARDTESTSUPPORT_H

// Helpers shared by the wizard tests: properties, message boxes, image files.

#include "application.h"

#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStringList>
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

/// Writes an image file with the device emulator's image writer; empty on failure.
inline QString writeImage(const QString &path, const QStringList &args, QString *error = nullptr)
{
    QProcess p;
    p.start(QStringLiteral(NEROVIA_DEVSIM_PATH),
        QStringList {QStringLiteral("--interface"), QStringLiteral("lo"),
            QStringLiteral("--write-image"), path}
            + args);
    if (!p.waitForFinished(10000) || p.exitCode() != 0) {
        if (error)
            *error = QString::fromLocal8Bit(p.readAllStandardError());
        return QString();
    }
    return path;
}

} // namespace WizardTest

#endif // WIZARDTESTSUPPORT_H
