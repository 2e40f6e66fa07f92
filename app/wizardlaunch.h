#ifndef WIZARDLAUNCH_H
#define WIZARDLAUNCH_H

#include "ipinterface.h"

#include <QList>
#include <QString>

class CMyWizard;
class CWindowSizeMemory;
class QByteArray;
class QWidget;

/// Creates the wizard window, checks the host and runs the wizard; returns the event loop's
/// exit code, 0 when a check failed and the window was never shown.
int launchWizard(const QString &deviceFilter);

/// The host checks before the wizard may run: IPv4 present, a usable address where the
/// system needs one, the download ports free. Each failure is shown over parent.
bool startupChecks(QWidget *parent, const QList<CIpInterface> &interfaces);

/// For a shown wizard with all its pages made: gives the window the size that those pages
/// give it where it has another (a remembered size that was wrong), and remembers the size
/// under key.
void keepNaturalSize(CMyWizard *wizard, const CWindowSizeMemory &memory, const QByteArray &key);

/// The wizard window's caption from the application title and the start-up properties.
QString wizardCaption(const QString &title);

#endif // WIZARDLAUNCH_H
