#ifndef LISTCOMMAND_H
#define LISTCOMMAND_H

#include "clicommand.h"

#include <QStringList>

#include <map>
#include <memory>

class CNeroviaDev;
class CNeroviaDevFinder;

/// `nerovia-cli list`: searches for N seconds (both protocol versions and the bootloaders),
/// asks every operational device for its information, then prints each device once.
class CListCommand : public CCliCommand
{
    Q_OBJECT

public:
    static constexpr int DefaultSeconds = 5;

    explicit CListCommand(CCliOutput *output, QObject *parent = nullptr);
    ~CListCommand() override;

    QString name() const override { return QStringLiteral("list"); }
    QString summary() const override;
    QString arguments() const override { return QString(); }
    QString details() const override;
    QList<ExitCode> exitCodes() const override;
    void addOptions(QCommandLineParser *parser) override;
    bool parse(const QCommandLineParser *parser, QString *error) override;
    void start() override;
    void interrupt() override;

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void slotFound(const CNeroviaDev &device);
    void slotDied(const CNeroviaDev &device);
    void queryNext();
    void report();

    std::unique_ptr<CNeroviaDevFinder> m_finder;
    std::map<QString, std::unique_ptr<CNeroviaDev>> m_devices;
    QStringList m_pending;
    CNeroviaDev *m_querying = nullptr;
    QStringList m_locked;
    QString m_filter;
    int m_seconds = DefaultSeconds;
    int m_timer = 0;
};

#endif // LISTCOMMAND_H
