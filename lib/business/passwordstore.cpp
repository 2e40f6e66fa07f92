#include "passwordstore.h"

#include "businesslog_p.h"
#include "coredumpguard.h"
#include "sessionbus.h"
#include "settings.h"

#include <QDataStream>
#include <QEventLoop>
#include <QIODevice>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <memory>

namespace {

// A secret service that does not answer must not freeze the dialog for good.
constexpr int SecretStoreTimeoutMs = 15000;
// Marks the layout of the secret, so that a later version can change it.
constexpr quint8 SecretFormat = 1;

QString serviceName()
{
    return QStringLiteral("Nerovia device passwords");
}

bool g_unavailableLogged = false;

void noteFailure(QKeychain::Error error, const QString &text)
{
    if (error == QKeychain::EntryNotFound)
        return;
    if (!g_unavailableLogged) {
        g_unavailableLogged = true;
        qCWarning(lcPasswords).noquote()
            << "No usable secret store (" + text + "); device passwords are not remembered";
    }
}

// Runs a job to its end. Returns false when it did not finish in time; such a job deletes
// itself once it ends, a finished one is the caller's to delete.
bool runJob(QKeychain::Job *job)
{
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&]() {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(SecretStoreTimeoutMs, &loop, &QEventLoop::quit);
    job->start();
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!finished)
        job->setAutoDelete(true);
    return finished;
}

QByteArray encode(const CPasswordStore::Entry &entry)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << SecretFormat << entry.user << entry.password;
    return bytes;
}

bool decode(const QByteArray &bytes, CPasswordStore::Entry *entry)
{
    QDataStream in(bytes);
    quint8 format = 0;
    QString user;
    QString password;
    in >> format >> user >> password;
    if (in.status() != QDataStream::Ok || format != SecretFormat)
        return false;
    entry->user = user;
    entry->password = password;
    return true;
}

// Written by older versions: "user:password" in clear.
bool lookupPlain(const QString &key, CPasswordStore::Entry *entry)
{
    const QString plain = CSettings().readEntry(key);
    const int colon = plain.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    entry->user = plain.left(colon);
    entry->password = plain.mid(colon + 1);
    return true;
}

} // namespace

QString CPasswordStore::keyFor(const QString &settingsPath, const QString &target)
{
    return settingsPath + QStringLiteral("/passwords/") + target;
}

bool CPasswordStore::lookup(const QString &key, Entry *entry)
{
    // The secret store's answer passes through this process's memory.
    CCoreDumpGuard::passwordHeld();
    // Without the desktop's bus, asking would start a bus and a secret service of their own
    // that outlive the program.
    if (!CSessionBus::isRunning()) {
        noteFailure(QKeychain::NoBackendAvailable, QStringLiteral("no session bus"));
        return lookupPlain(key, entry);
    }
    auto *job = new QKeychain::ReadPasswordJob(serviceName());
    job->setKey(key);
    if (!runJob(job)) {
        noteFailure(QKeychain::OtherError, QStringLiteral("no answer"));
    } else {
        const std::unique_ptr<QKeychain::ReadPasswordJob> done(job);
        if (job->error() == QKeychain::NoError) {
            if (decode(job->binaryData(), entry))
                return true;
            qCWarning(lcPasswords) << "Ignoring a remembered password in an unknown format";
        } else {
            noteFailure(job->error(), job->errorString());
        }
    }
    return lookupPlain(key, entry);
}

bool CPasswordStore::store(const QString &key, const Entry &entry)
{
    if (!CSessionBus::isRunning()) {
        noteFailure(QKeychain::NoBackendAvailable, QStringLiteral("no session bus"));
        return false;
    }
    auto *job = new QKeychain::WritePasswordJob(serviceName());
    job->setKey(key);
    job->setBinaryData(encode(entry));
    if (!runJob(job)) {
        noteFailure(QKeychain::OtherError, QStringLiteral("no answer"));
        return false;
    }
    const std::unique_ptr<QKeychain::WritePasswordJob> done(job);
    if (job->error() != QKeychain::NoError) {
        noteFailure(job->error(), job->errorString());
        return false;
    }
    // The pair is safe now; an old clear-text copy must not outlive it.
    CSettings settings;
    if (!settings.readEntry(key).isNull())
        settings.removeEntry(key);
    return true;
}
