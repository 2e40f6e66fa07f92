#ifndef SIMTFTPCLIENT_H
#define SIMTFTPCLIENT_H

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <memory>

class CSimTftpClientPrivate;

/// Reads one file by TFTP (RFC 1350) in mode "octet", as a bootloader does: a read request to
/// the server's port 69 with an optional block size option, then DATA blocks from the
/// server's own port, each acknowledged. A server that ignores the option sends 512-byte blocks
/// at once; one that accepts it answers with an OACK first. start() only starts the work;
/// exactly one of finished() or failed() ends it.
class CSimTftpClient : public QObject
{
    Q_OBJECT

public:
    explicit CSimTftpClient(QObject *parent = nullptr);
    ~CSimTftpClient() override;

    /// 0 asks for no option. The option's name is "BSIZE" unless told otherwise.
    void setBlockSize(int blockSize, const QString &optionName = QStringLiteral("BSIZE"));
    void setTimeout(int ms, int retries);

    /// Binds localAddress:localPort on the interface and sends the read request.
    bool start(const QString &interfaceName, const QHostAddress &localAddress, quint16 localPort,
        const QHostAddress &server, const QString &fileName, QString *error);
    void abort();

    int blockSize() const;
    int blocks() const;
    quint16 serverPort() const;
    bool optionAcknowledged() const;

Q_SIGNALS:
    void finished(const QByteArray &data);
    void failed(const QString &reason);
    void optionAcknowledgedBy(int blockSize);

private:
    void readPending();
    void retransmit();
    void fail(const QString &reason);

    Q_DISABLE_COPY(CSimTftpClient)
    std::unique_ptr<CSimTftpClientPrivate> const d;
};

#endif // SIMTFTPCLIENT_H
