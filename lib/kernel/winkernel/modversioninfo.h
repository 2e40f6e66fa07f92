#ifndef MODVERSIONINFO_H
#define MODVERSIONINFO_H

#include <QString>

#include <memory>

class CModVersionInfoPrivate;

/// The version of one module file, by default the running executable.
class CModVersionInfo
{
public:
    explicit CModVersionInfo(const QString &fileName = QString());
    ~CModVersionInfo();

    bool hasVersion() const;
    /// "%d.%d.%d.%d" of the four file-version fields, each reduced to its low 8 bits, or
    /// "Unknown" when the file carries no version.
    QString versionText() const;
    bool isPrerelease() const;
    quint32 field(int index) const;

    /// The bytes of a version record, for tools and tests that write module files.
    static QByteArray makeRecord(
        quint32 major, quint32 minor, quint32 build, quint32 revision, bool prerelease);

private:
    Q_DISABLE_COPY(CModVersionInfo)
    std::unique_ptr<CModVersionInfoPrivate> const d;
};

#endif // MODVERSIONINFO_H
