#ifndef TFTPOFFER_P_H
#define TFTPOFFER_P_H

#include "tftptxn.h"

#include <QHostAddress>
#include <QPointer>
#include <QString>
#include <QTimer>

// The offer's state; CTftpServer, which serves it, reads and changes it.
class CTftpOfferPrivate
{
public:
    QString filePath;
    QString remoteName;
    QHostAddress peer;
    QPointer<CTftpTxn> txn;
    QTimer startTimer;
    bool taken = false; // a read request of the peer was taken up
    bool done = false;
    QString refusedName;
    QString peerError;
    int refusedBlockSize = 0;
};

#endif // TFTPOFFER_P_H
