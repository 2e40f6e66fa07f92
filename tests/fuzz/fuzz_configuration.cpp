// The XML configuration file and its path language. The input's first line holds the paths
// to look up (separated by '|'), the rest is the file.

#include "configuration.h"
#include "fuzzsupport.h"

#include <QDomElement>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    NeroviaFuzz::init();
    static NeroviaFuzz::MemoryFile file;
    const QByteArray input = NeroviaFuzz::bytes(data, size);
    const qsizetype newline = input.indexOf('\n');
    const QByteArray paths = newline < 0 ? input : input.left(newline);
    const QString path = file.write(newline < 0 ? QByteArray() : input.mid(newline + 1));
    CConfiguration configuration;
    configuration.load(path, QStringLiteral("de"));
    (void)configuration.errorText();
    for (const QByteArray &p : paths.split('|')) {
        const QString lookup = QString::fromUtf8(p);
        (void)configuration.stringValue(lookup, QStringLiteral("default"));
        (void)configuration.intValue(lookup, 7);
        for (const QDomElement &e : configuration.find(lookup))
            (void)configuration.stringValue(QStringLiteral("."), QString(), e);
        (void)configuration.translate(lookup);
    }
    return 0;
}
