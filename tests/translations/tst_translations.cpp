/*
 * Runs two data-driven checks on each .ts catalogue in the translations folder. One has lrelease
 * compile the file and reads the report it prints; the other reads the messages through
 * TsCatalogue and compares each translation with its source text. Both take their rows from
 * catalogue_data(), so another catalogue in the folder is tested without a change here.
 */
#include "tscatalogue.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

// The German and French catalogues: complete for lrelease, and every translation keeps what
// the program relies on (placeholders, the mnemonic, line breaks, the spaces around the text).
class tst_Translations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lreleaseFindsNothingUnfinished_data() { catalogue_data(); }
    void lreleaseFindsNothingUnfinished();
    void translationKeepsItsShape_data() { catalogue_data(); }
    void translationKeepsItsShape();

private:
    static void catalogue_data();
};

// Makes one row per catalogue, named after its file. The check on the number of files stops a
// wrong or empty folder from passing as a test without rows.
void tst_Translations::catalogue_data()
{
    QTest::addColumn<QString>("path");
    const QDir dir(QStringLiteral(NEROVIA_TRANSLATIONS_DIR));
    const QStringList files = dir.entryList({QStringLiteral("*.ts")}, QDir::Files, QDir::Name);
    QVERIFY(files.size() >= 4);
    for (const QString &file : files)
        QTest::newRow(qPrintable(file)) << dir.filePath(file);
}

void tst_Translations::lreleaseFindsNothingUnfinished()
{
    QFETCH(QString, path);
    QProcess lrelease;
    // The compiled file goes to the temporary folder, so the run leaves nothing beside the
    // catalogues. Each row overwrites the same file.
    lrelease.start(QStringLiteral(NEROVIA_LRELEASE),
        {path, QStringLiteral("-qm"),
            QDir::temp().filePath(QStringLiteral("tst_translations.qm"))});
    // False after 60 seconds, and also when lrelease could not be started.
    QVERIFY(lrelease.waitForFinished(60000));
    const QString report = QString::fromLocal8Bit(lrelease.readAll());
    QCOMPARE(lrelease.exitCode(), 0);
    // The zero is part of the pattern: "(118 finished and 2 unfinished)" does not match and fails
    // the test with the whole report as its message.
    static const QRegularExpression generated(QStringLiteral(
        "Generated (\\d+) translation\\(s\\) \\((\\d+) finished and 0 unfinished\\)"));
    const QRegularExpressionMatch match = generated.match(report);
    QVERIFY2(match.hasMatch(), qPrintable(report));
    // A catalogue without messages would match the pattern too, with a count of 0.
    QVERIFY2(match.captured(1).toInt() > 0, qPrintable(report));
    QVERIFY2(!report.contains(QLatin1String("Ignored")), qPrintable(report));
}

// One pass over the catalogue that collects every fault before it reports.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
void tst_Translations::translationKeepsItsShape()
{
    QFETCH(QString, path);
    const QList<TsCatalogue::Message> messages = TsCatalogue::read(path);
    QVERIFY2(!messages.isEmpty(), qPrintable(path));

    static const QRegularExpression placeholder(QStringLiteral("%(\\d+)"));
    const auto placeholders = [](const QString &text) {
        QStringList found;
        for (auto it = placeholder.globalMatch(text); it.hasNext();)
            found.append(it.next().captured(0));
        // Sorted because a translation may change the order: "%1 of %2" and "%2: %1" both give %1,
        // %2. Repeats stay in the list, so a placeholder used twice must be used twice in the
        // translation.
        found.sort();
        return found;
    };
    // A mnemonic is an ampersand before a letter; "&&" is a literal ampersand.
    static const QRegularExpression mnemonic(QStringLiteral("(?<!&)&(?=[^&\\s])"));
    // Returns the white space itself, not its length, so a tab in place of a space counts as a
    // difference.
    const auto edge = [](const QString &text, bool leading) {
        QString spaces;
        if (leading) {
            for (qsizetype i = 0; i < text.size() && text.at(i).isSpace(); ++i)
                spaces += text.at(i);
        } else {
            for (qsizetype i = text.size() - 1; i >= 0 && text.at(i).isSpace(); --i)
                spaces.prepend(text.at(i));
        }
        return spaces;
    };

    QStringList faults;
    // Compared with the total at the end: of 200 messages at least 140 must differ from their
    // source.
    int different = 0;
    for (const TsCatalogue::Message &m : messages) {
        const QString where = m.context + QLatin1String(": \"") + m.source + QLatin1Char('"');
        // The continue keeps an untranslated message from adding further faults for the same
        // cause.
        if (!m.type.isEmpty() || m.translation.isEmpty()) {
            faults << where + QLatin1String(" is not translated");
            continue;
        }
        if (placeholders(m.source) != placeholders(m.translation))
            faults << where + QLatin1String(" has other placeholders");
        // Compares the number of mnemonics, not the letter, which may differ between languages.
        if (m.source.count(mnemonic) != m.translation.count(mnemonic))
            faults << where + QLatin1String(" has another mnemonic");
        if (m.source.count(QLatin1Char('\n')) != m.translation.count(QLatin1Char('\n')))
            faults << where + QLatin1String(" has other line breaks");
        if (edge(m.source, true) != edge(m.translation, true)
            || edge(m.source, false) != edge(m.translation, false))
            faults << where + QLatin1String(" has other spaces around it");
        if (m.translation != m.source)
            ++different;
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    // Names, numbers and placeholders stay as they are; real text does not.
    QVERIFY2(different * 10 >= messages.size() * 7,
        qPrintable(QStringLiteral("only %1 of %2 messages differ from the English text")
                       .arg(different)
                       .arg(messages.size())));
}

// Runs on QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(tst_Translations)
#include "tst_translations.moc"
