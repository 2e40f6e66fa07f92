#ifndef BOOTLOADERIMAGE_H
#define BOOTLOADERIMAGE_H

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>

class CBootLoaderImagePrivate;

/// A system software image file opened read-only, with its header parsed: the board it is
/// built for, its version, configuration version and build variant. The file itself is
/// served to the device unchanged, header included.
class CBootLoaderImage : public QFile
{
    Q_OBJECT

public:
    CBootLoaderImage();
    explicit CBootLoaderImage(const QString &fileName);
    ~CBootLoaderImage() override;

    /// Opens the file and parses its header; on failure the file is closed, every parsed
    /// field is empty and errorText() gives the reason. Images are always opened read-only.
    bool open(QIODevice::OpenMode mode) override;
    bool open(int mode) { return open(QIODevice::OpenMode(mode)); }
    void close() override;

    QString errorText() const;
    QString cookie() const;
    quint32 headerWord1() const;
    quint32 headerWord2() const;
    QString boardName() const;
    /// "%1.%2.%3.%4.%5" of the five version bytes.
    QString version() const;
    QString headerText() const;
    quint32 tagValue1() const;
    quint32 tagValue2() const;
    quint8 tagValue3() const;
    /// The 32 bytes of tag 4; empty without it.
    QByteArray configBlock() const;

    /// "%1.%2.%3" of the configuration block's first three bytes, "0.0.0" without one.
    QString configVersion() const;
    quint8 configVersionNumber() const;
    QString buildVariant() const;

    /// 1 when a is the later version, -1 when b is, 0 when they are equal.
    static int compareVersions(const QString &a, const QString &b);
    /// False with remark "Not compatible" for another board; otherwise true, with remark
    /// "Already installed" or "Downgrade" where that applies (remark unchanged otherwise).
    bool checkCompatible(const QString &deviceBoard, const QString &deviceBuild,
        const QString &deviceVariant, QString &remark) const;
    /// The same for an image of that board, version and variant.
    static bool checkCompatible(const QString &imageBoard, const QString &imageVersion,
        const QString &imageVariant, const QString &deviceBoard, const QString &deviceBuild,
        const QString &deviceVariant, QString &remark);

    static QString cannotOpenText();
    static QString tooShortText();
    static QString invalidCookieText();
    static QString unknownTagText();

private:
    bool parseHeader();
    void clearFields();

    Q_DISABLE_COPY(CBootLoaderImage)
    std::unique_ptr<CBootLoaderImagePrivate> const d;
};

#endif // BOOTLOADERIMAGE_H
