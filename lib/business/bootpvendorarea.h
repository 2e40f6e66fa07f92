#ifndef BOOTPVENDORAREA_H
#define BOOTPVENDORAREA_H

#include <QByteArray>
#include <QString>

#include <array>

/// The 64-byte vendor area of a BOOTP message: the magic cookie, tag/length/data options up
/// to tag 255, and the values of the product family's vendor-specific option 43, whose data
/// starts with "NV" and continues with sub-records of a sub-tag byte and fixed-size data.
///
///     CBootpVendorArea v;
///     v.startOptions();
///     v.addOption(1, mask, 4);
///     v.endOptions();
class CBootpVendorArea
{
public:
    enum { Size = 64, CookieSize = 4, VendorOption = 43, EndTag = 255 };
    enum Flag {
        RequestCli = 0x01,
        InvalidDownload = 0x02,
        NoOperSoftware = 0x04,
        FlashingFailed = 0x08,
        InvalidRip = 0x10,
        OperStartupFailed = 0x20,
        RequestButton = 0x40
    };

    CBootpVendorArea();
    /// Copies up to 64 raw bytes and reads their options.
    explicit CBootpVendorArea(const QByteArray &raw);

    /// Copies up to 64 raw bytes and reads the vendor option from them.
    void parse(const QByteArray &raw);

    QByteArray raw() const;
    const uchar *data() const { return m_raw.data(); }
    int usedLength() const { return m_used; }

    /// Offset of the option's tag byte in the raw area, or -1.
    int findOption(int tag) const;
    /// The option's data bytes (empty when it is missing).
    QByteArray optionData(int tag) const;

    void startOptions();
    /// False, and nothing written, when 2 + length bytes no longer fit (or length > 255).
    bool addOption(int tag, const void *data, int length);
    /// False when not even the end tag fits.
    bool endOptions();

    bool isBootLoaderRequest() const;

    int subRecordCount() const { return m_subRecords; }
    bool hasError() const { return m_error; }
    /// The two identifier bytes at the start of option 43 ("NV" in a bootloader request).
    QByteArray identifier() const { return m_identifier; }

    quint16 vendorWord() const { return m_vendorWord; }
    const std::array<uchar, 3> &bootLoaderVersion() const { return m_bootLoaderVersion; }
    QString bootLoaderVersionText() const;
    quint8 flags() const { return m_flags; }
    /// Sub-tag 8 as sent, without the zero padding.
    QString deviceId() const { return m_deviceId; }
    quint16 seaVersion() const { return m_seaVersion; }
    QString seaVersionText() const;
    const std::array<uchar, 12> &vendorBytes() const { return m_vendorBytes; }
    const std::array<uchar, 8> &buildBytes() const { return m_build; }
    /// "%1.%2.%3.%4.%5" of the first five build bytes, "?" when the first is 255.
    QString buildText() const;
    quint8 marker() const { return m_marker; }

    /// The device property names of the flag bits that are set, lowest bit first.
    static QStringList flagNames(quint8 flags);

private:
    void clearValues();
    void readVendorOption();

    std::array<uchar, Size> m_raw = {};
    int m_used = 0;
    int m_subRecords = 0;
    bool m_error = false;
    QByteArray m_identifier;
    quint16 m_vendorWord = 0;
    std::array<uchar, 3> m_bootLoaderVersion = {};
    quint8 m_flags = 0;
    QString m_deviceId;
    quint16 m_seaVersion = 0;
    std::array<uchar, 12> m_vendorBytes = {};
    // Build bytes start as 255 ("no build") until a sub-tag 11 says otherwise.
    std::array<uchar, 8> m_build = {255, 0, 0, 0, 0, 0, 0, 0};
    quint8 m_marker = 0;
};

#endif // BOOTPVENDORAREA_H
