/*
 * Turns numeric language identifiers and locale names into the two-letter codes of one shared
 * table, and codes into English names, so a language added to the table is known to both lookups.
 */
#include "languagecode.h"

#include <QLocale>

namespace CLanguageCode {

namespace {

struct LanguageId
{
    quint32 primary;
    const char *code;
};

// Primary language identifiers and the codes the program knows.
constexpr LanguageId languageIds[] = {
    {4, "zh"},
    {6, "da"},
    {7, "de"},
    {8, "el"},
    {9, "en"},
    {10, "es"},
    {11, "fi"},
    {12, "fr"},
    {16, "it"},
    {19, "nl"},
    {20, "no"},
    {21, "pl"},
    {22, "pt"},
    {29, "sv"},
};

} // namespace

QString codeFromLanguageId(quint32 languageId)
{
    // Drops the sublanguage bits above the low 8: 0x0407 becomes 7 and gives "de".
    const quint32 primary = languageId & 0xff;
    for (const LanguageId &id : languageIds) {
        if (id.primary == primary)
            return QLatin1String(id.code);
    }
    return QStringLiteral("??");
}

QString codeFromLocaleName(const QString &localeName)
{
    // Encoding and modifier go first, then the territory: "de_DE.UTF-8" becomes "de_DE", then
    // "de".
    QString language = localeName.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    language = language.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0).toLower();
    // Norwegian comes as Bokmål or Nynorsk; both are the one code of the table.
    if (language == QLatin1String("nb") || language == QLatin1String("nn"))
        language = QStringLiteral("no");
    for (const LanguageId &id : languageIds) {
        if (language == QLatin1String(id.code))
            return language;
    }
    return QStringLiteral("??");
}

QString englishLanguageName(const QString &code)
{
    const QLocale locale(code);
    // QLocale falls back to the C locale for a name it cannot interpret, so C means no such
    // language here.
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return QStringLiteral("Unknown");
    return QLocale::languageToString(locale.language());
}

} // namespace CLanguageCode
