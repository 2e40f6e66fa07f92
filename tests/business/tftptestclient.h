/*
 * Reads a file over TFTP from a single UDP socket and leaves the outcome in public fields for the
 * test to inspect. request() sends the read request, and readPending() then handles whatever comes
 * back, collecting the data and sending the acknowledgements. This runs from socket signals, so
 * the test has to keep the event loop turning, for instance with waitFor(). The expected block
 * number is not reset, so each transfer needs a client of its own.
 */
#ifndef TFTPTESTCLIENT_H
#define TFTPTESTCLIENT_H

#include "tftppacket.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QObject>
#include <QTest>
#include <QUdpSocket>

// A small TFTP reader for tests: it can ask for "BSIZE", stop acknowledging, or answer
// from another port, and it records every packet it receives. Its socket lives in the
// network namespace the thread is in when it is created.
class TftpTestClient : public QObject
{
    Q_OBJECT

public:
    struct Received
    {
        CTftpPacket packet;
        QHostAddress from;
        quint16 port;
    };

    bool acknowledge = true;
    int blockSize = 512;
    QByteArray data;
    QList<Received> received;
    // -1 stands for no error yet; a test that expects a second error sets it back first.
    int errorCode = -1;
    bool complete = false;

    TftpTestClient()
    {
        m_socket.bind(QHostAddress::AnyIPv4, 0);
        connect(&m_socket, &QUdpSocket::readyRead, this, &TftpTestClient::readPending);
    }

    quint16 localPort() const { return m_socket.localPort(); }

    void sendTo(const QByteArray &bytes, const QHostAddress &to, quint16 port)
    {
        m_socket.writeDatagram(bytes, to, port);
    }

    void request(const QHostAddress &server, const QString &name, uint bsize = 0,
        const QString &mode = QStringLiteral("octet"), quint16 port = 69)
    {
        sendTo(CTftpPacket::readRequest(name, mode, bsize).bytes(), server, port);
    }

    bool waitFor(const std::function<bool()> &done, int timeoutMs)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < timeoutMs)
            QTest::qWait(10);
        return done();
    }

    int count(int opcode, int block = -1) const
    {
        int n = 0;
        for (const Received &r : received)
            n += r.packet.opcode() == opcode && (block < 0 || r.packet.blockNumber() == block);
        return n;
    }

private:
    void readPending()
    {
        while (m_socket.hasPendingDatagrams()) {
            const QNetworkDatagram dg = m_socket.receiveDatagram();
            const CTftpPacket p(dg.data());
            const QHostAddress from = dg.senderAddress();
            const quint16 port = quint16(dg.senderPort());
            received.append({p, from, port});
            if (p.opcode() == CTftpPacket::Error) {
                errorCode = p.errorCode();
                continue;
            }
            if (p.opcode() == CTftpPacket::Oack) {
                // Taken over before the first data block, because the end of the file is
                // recognised by comparing with it.
                blockSize = int(p.blockSize());
                if (acknowledge)
                    sendTo(CTftpPacket::ack(0).bytes(), from, port);
            } else if (p.opcode() == CTftpPacket::Data) {
                // A repeated block is acknowledged again below but not appended twice.
                if (p.blockNumber() == m_expected) {
                    data += p.payload();
                    ++m_expected;
                    // A block shorter than blockSize ends the file: 70000 bytes at 1024 are 68
                    // full blocks and one of 368. An exact multiple ends with an empty block.
                    if (p.payload().size() < blockSize)
                        complete = true;
                }
                if (acknowledge)
                    sendTo(CTftpPacket::ack(p.blockNumber()).bytes(), from, port);
            }
        }
    }

    QUdpSocket m_socket;
    quint16 m_expected = 1;
};

#endif // TFTPTESTCLIENT_H
