#ifndef SIMIMAGE_H
#define SIMIMAGE_H

#include <QByteArray>
#include <QString>

/// A system software image as the emulator makes and checks it: the 32-byte header (cookie
/// "BLI1", data length, board name, five version bytes, tag area length), a tag area with a
/// tag 1 record and the 32-byte configuration block of tag 4 (configuration version and build
/// variant), and the image data.
class CSimImage
{
public:
    void setBoard(const QString &board) { m_board = board; }
    void setVersion(const QString &version) { m_version = version; }
    void setConfigVersion(const QString &version) { m_configVersion = version; }
    void setVariant(const QString &variant) { m_variant = variant; }
    void setDataSize(int size) { m_dataSize = size; }

    /// The whole image; empty with *error set when a value does not fit the header.
    QByteArray build(QString *error) const;
    bool write(const QString &fileName, QString *error) const;

    /// What a bootloader learns from an image it loaded.
    struct Check
    {
        bool ok = false;
        QString reason;
        QString board;
        QString version;
        QString variant;
        QString configVersion;
    };
    /// Checks an image for the device's board: cookie, board, tag area, and the data length
    /// the header announces (when it announces one).
    static Check check(const QByteArray &image, const QString &deviceBoard);

private:
    QString m_board;
    QString m_version;
    QString m_configVersion = QStringLiteral("1.2.0");
    QString m_variant;
    int m_dataSize = 65536;
};

#endif // SIMIMAGE_H
