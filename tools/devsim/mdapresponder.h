#ifndef MDAPRESPONDER_H
#define MDAPRESPONDER_H

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class CEventLog;
class CSimDevice;
class CSimOptions;
class CMdapResponderPrivate;

/// The devices' protocol endpoint: one socket per protocol version (224.0.0.103:3235 for 1.1
/// and later, 239.255.255.0:65000 for 1.0), joined on the devices' interface and shared by
/// all devices. Searches go to every device, other requests to the one named in "TO-ANT";
/// replies go to the group and port the request came in on, where the host listens, and name
/// the requester in "TO-HOST" (with --reply-unicast they go to that address and port).
class CMdapResponder : public QObject
{
    Q_OBJECT

public:
    CMdapResponder(const CSimOptions &options, const QList<CSimDevice *> &devices, CEventLog *log,
        QObject *parent = nullptr);
    ~CMdapResponder() override;

    /// False with *error set when a socket cannot be opened.
    bool open(QString *error);

private:
    void readPending(int endpoint);

    Q_DISABLE_COPY(CMdapResponder)
    std::unique_ptr<CMdapResponderPrivate> const d;
};

#endif // MDAPRESPONDER_H
