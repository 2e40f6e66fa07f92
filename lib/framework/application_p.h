#ifndef APPLICATION_P_H
#define APPLICATION_P_H

#include "configuration.h"
#include "modversioninfo.h"

#include <QMap>
#include <QPointer>
#include <QTranslator>

#include <memory>
#include <vector>

class CApplication;
class QLocalServer;
class QWidget;

// Shared by the portable code and the platform backend (single instance, file layout).
class CApplicationPrivate
{
public:
    explicit CApplicationPrivate(CApplication *q);
    ~CApplicationPrivate();

    // The platform backend.
    static QString findResourceDir(const QString &exeDir, const QString &appName);
    bool acquireInstance(const QString &name);
    void releaseInstance();
    bool signalRunningInstance();
    void bringTargetToFront();

    void setTarget(QWidget *widget);

    CApplication *const q;
    QString title;
    QString iconName;
    QString appName;
    QString language;
    QString settingsPath;
    QString resourceDir;
    QMap<QString, QString> properties; // keys upper-cased
    std::vector<std::unique_ptr<QTranslator>> translators;
    bool initialized = false;
    CConfiguration configuration;
    std::unique_ptr<CModVersionInfo> versionInfo;

    // Single instance: the lock that a running instance holds (an open file with an exclusive
    // flock, -1 when none), and the channel through which a second start asks it to come
    // forward.
    int instanceLock = -1;
    QString instanceName;
    bool otherInstanceRunning = false;
    QLocalServer *activationServer = nullptr;
    QPointer<QWidget> target;
};

#endif // APPLICATION_P_H
