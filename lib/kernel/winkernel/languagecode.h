#ifndef LANGUAGECODE_H
#define LANGUAGECODE_H

#include <QString>

/// Two-letter language codes of the user's and of the system's default locale, "??" for a
/// language the program has no code for.
namespace CLanguageCode {

QString userLanguageCode();
QString systemLanguageCode();

/// Maps a language identifier (its low 8 bits are the primary language) to its code.
QString codeFromLanguageId(quint32 languageId);
/// Maps a locale name such as "de_DE.UTF-8" to its code; "Unknown" and names of languages
/// without a code give "??".
QString codeFromLocaleName(const QString &localeName);

/// The English name of a language given by its code, "Unknown" when the system knows none.
QString englishLanguageName(const QString &code);

} // namespace CLanguageCode

#endif // LANGUAGECODE_H
