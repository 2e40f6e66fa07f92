#ifndef WIZARDHELPERS_P_H
#define WIZARDHELPERS_P_H

// Shorthands the pages share for the application's run-time properties; without an
// application object every property is absent.

#include "application.h"
#include "appproperties.h"
#include "devauthhandler.h"
#include "diagnosticlog.h"
#include "mywizard.h"
#include "richtexttable.h"
#include "upgradepreflight.h"
#include "wizard.h"

#include <QCoreApplication>
#include <QPalette>
#include <QString>
#include <QStringList>
#include <QTextEdit>
#include <QWidget>

namespace WizardHelpers {

// Keys are the names of appproperties.h.
inline bool hasProperty(QLatin1String key)
{
    CApplication *app = CApplication::instance();
    return app && app->hasProperty(key);
}

inline QString property(QLatin1String key)
{
    CApplication *app = CApplication::instance();
    return app ? app->property(key) : QString();
}

inline void setProperty(QLatin1String key, const QString &value)
{
    if (CApplication *app = CApplication::instance())
        app->setProperty(key, value);
}

inline int autoRunTimeout()
{
    bool ok = false;
    const int ms = property(AppProperty::AutoRunTimeout).toInt(&ok, 10);
    return ok ? ms : 1000;
}

// The wizard's options as the checks before an upgrade read them.
inline CUpgradePreflight::Options preflightOptions()
{
    CUpgradePreflight::Options options;
    options.expertMode = hasProperty(AppProperty::ExpertMode);
    options.forceUpgrade = hasProperty(AppProperty::ForceUpgrade);
    options.noBackup = hasProperty(AppProperty::NoBackup);
    return options;
}

// The remark of an image as the pages show it, in the user's language.
inline QString remarkText(CUpgradePreflight::Remark remark)
{
    switch (remark) {
    case CUpgradePreflight::RemarkNone:
        break;
    case CUpgradePreflight::RemarkNotCompatible:
        return QCoreApplication::translate("CImageItem", "Not compatible");
    case CUpgradePreflight::RemarkAlreadyInstalled:
        return QCoreApplication::translate("CImageItem", "Already installed");
    case CUpgradePreflight::RemarkDowngrade:
        return QCoreApplication::translate("CImageItem", "Downgrade");
    }
    return QString();
}

inline QString exeDir()
{
    CApplication *app = CApplication::instance();
    return app ? app->exeDir() : QCoreApplication::applicationDirPath();
}

// A read-only text view that reads as part of the page rather than as an input field.
inline void showOnWindowBackground(QWidget *view)
{
    QPalette palette = view->palette();
    palette.setColor(QPalette::Base, view->palette().color(QPalette::Window));
    view->setPalette(palette);
}

// Asks for the device's credentials while the window blocks input without greying; the caller
// connects the handler's results, starts it and calls endAuthentication() when it is over.
inline CDevAuthHandler *beginAuthentication(CWizard *window, CNeroviaDev *device)
{
    if (!window || !device)
        return nullptr;
    window->setCursor(Qt::WaitCursor);
    window->setEnabled(false);
    return new CDevAuthHandler(window, device);
}

inline void endAuthentication(CWizard *window)
{
    if (!window)
        return;
    window->unsetCursor();
    window->setEnabled(true);
}

// The devices of a run of several with their results, as the last pages list them: a table
// of text, whatever a device calls itself; columns are the page's own titles for name, serial
// number, version and result.
inline void showDeviceResults(
    QTextEdit *view, const QStringList &columns, const QList<CMyWizard::DeviceResult> &results)
{
    const auto cell = [](const QString &tag, const QString &text) {
        return QLatin1Char('<') + tag + QStringLiteral(" align=left valign=top>")
            + CRichTextTable::escaped(text) + QStringLiteral("</") + tag + QLatin1Char('>');
    };
    QString html = QStringLiteral("<table width=100% cellspacing=0 cellpadding=2><tr>");
    for (const QString &column : columns)
        html += cell(QStringLiteral("th"), column);
    html += QStringLiteral("</tr>");
    for (const CMyWizard::DeviceResult &result : results) {
        const QString build = result.buildAfter.isEmpty() ? result.buildBefore : result.buildAfter;
        html += QStringLiteral("<tr>")
            + cell(QStringLiteral("td"), CDiagnosticLog::oneLine(result.name))
            + cell(QStringLiteral("td"), CDiagnosticLog::oneLine(result.antId))
            + cell(QStringLiteral("td"),
                build.isEmpty() ? QStringLiteral("-") : CDiagnosticLog::oneLine(build))
            + cell(QStringLiteral("td"), result.result) + QStringLiteral("</tr>");
    }
    view->setHtml(html + QStringLiteral("</table>"));
}

} // namespace WizardHelpers

#endif // WIZARDHELPERS_P_H
