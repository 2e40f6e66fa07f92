#ifndef DEVICELAB_H
#define DEVICELAB_H

// A namespace network with the device emulator on it: the test thread sits in the "host"
// namespace (10.77.0.1/24 on h0), the emulator runs in "dev" (10.77.0.2/24 on d0). Each
// instance is one throw-away network; the destructor ends the emulator and removes it.

#include "emulatorlog.h"
#include "imagefiles.h"
#include "netnslab.h"
#include "testsupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

class DeviceLab
{
public:
    bool setUp()
    {
        if (!dir.isValid())
            return fail(QStringLiteral("no temporary directory"));
        if (!lab.addHostAndDevice(QString(), QStringLiteral("10.77.0.1/24"),
                QStringLiteral("10.77.0.2/24"), &hostNs, &devNs)
            || !lab.enter(hostNs))
            return fail(lab.lastError());
        return true;
    }

    /// Starts an emulator (more than one may run) and waits until it listens.
    QProcess *startSim(const QStringList &args, const QString &logName = QStringLiteral("sim"))
    {
        const QString log = logPath(logName);
        QFile::remove(log);
        QProcess *sim = lab.start(devNs,
            QStringList {QStringLiteral(NEROVIA_DEVSIM_PATH), QStringLiteral("--interface"),
                QStringLiteral("d0"), QStringLiteral("--log"), log}
                + args);
        const bool ready = NeroviaTest::waitFor(
            [&] {
                return sim->state() == QProcess::NotRunning
                    || !events(QStringLiteral("ready"), logName).isEmpty();
            },
            10000);
        if (!ready || sim->state() == QProcess::NotRunning) {
            error = QStringLiteral("emulator did not start: ")
                + QString::fromLocal8Bit(sim->readAll());
            return nullptr;
        }
        return sim;
    }

    /// Plays count devices ("NVB00...", "NVB01...", each emulator its own MAC addresses) with
    /// as many emulators as it takes: one plays at most 64.
    bool startManySims(int count)
    {
        for (int first = 0, sim = 0; first < count; first += 64, ++sim) {
            const QStringList args {QStringLiteral("--count"),
                QString::number(std::min(64, count - first)), QStringLiteral("--id-prefix"),
                QStringLiteral("NVB%1").arg(sim, 2, 10, QLatin1Char('0')), QStringLiteral("--mac"),
                QStringLiteral("00:1b:2c:%1:00:01").arg(sim + 16, 2, 16)};
            if (!startSim(args, QStringLiteral("sim%1").arg(sim)))
                return false;
        }
        return true;
    }

    /// Writes an image file with the emulator.
    QString writeImage(const QStringList &args, const QString &name = QStringLiteral("image.bin"))
    {
        return NeroviaTest::writeImage(dir.filePath(name), args, &error);
    }

    QString logPath(const QString &logName = QStringLiteral("sim")) const
    {
        return dir.filePath(logName + QStringLiteral(".jsonl"));
    }

    QList<QJsonObject> events(
        const QString &name = QString(), const QString &logName = QStringLiteral("sim")) const
    {
        return NeroviaTest::emulatorEvents(logPath(logName), name);
    }

    QString path(const QString &name) const { return dir.filePath(name); }

    NeroviaTest::NetnsLab lab;
    QTemporaryDir dir;
    QString hostNs;
    QString devNs;
    QString error;

private:
    bool fail(const QString &text)
    {
        error = text;
        return false;
    }
};

#endif // DEVICELAB_H
