/*
 * Checks a store that keeps one window size in a file under a key, and the key computed for the
 * current settings. The slots share one temporary folder but use different file names in it, so
 * none depends on what another wrote. Malformed contents go through a fresh object per call, and
 * the key is tested by changing one application-wide setting at a time. The CApplication is built
 * before the test object runs, because the key test reaches it through CApplication::instance().
 */
#include "application.h"
#include "appproperties.h"
#include "windowsizememory.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The wizard window's remembered size: one key, one size, nothing from a file that is not
// exactly what the program wrote.
class tst_WindowSizeMemory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rememberedUnderItsKey();
    void otherFilesRememberNothing_data();
    void otherFilesRememberNothing();
    void keyFollowsWhatTheSizeDependsOn();

private:
    QTemporaryDir dir;
};

void tst_WindowSizeMemory::rememberedUnderItsKey()
{
    // Neither folder of cache/sub exists yet, so the first remember() can succeed only if they are
    // made on the way, and the first size() asks for a file that is not there.
    const CWindowSizeMemory memory(dir.filePath(QStringLiteral("cache/sub/window-size")));
    QVERIFY(!memory.size("key").isValid());
    QVERIFY(memory.remember("key", QSize(500, 469)));
    QCOMPARE(memory.size("key"), QSize(500, 469));
    QVERIFY2(!memory.size("other").isValid(), "a size is only ever given for its own key");
    QVERIFY(memory.remember("other", QSize(576, 469)));
    QCOMPARE(memory.size("other"), QSize(576, 469));
    QVERIFY2(!memory.size("key").isValid(), "one size is kept, the last");
    QVERIFY(!memory.remember(QByteArray(), QSize(1, 1)));
    // A default QSize is -1 by -1 and so not valid.
    QVERIFY(!memory.remember("key", QSize()));
    QVERIFY(!memory.size(QByteArray()).isValid());
}

void tst_WindowSizeMemory::otherFilesRememberNothing_data()
{
    QTest::addColumn<QByteArray>("contents");
    // The head ends right after the key's hex digits, 6b6579, without a line break. The rows built
    // on it have a matching header and key, so the refusal must come from what follows.
    const QByteArray head = "nerovia-upgrade-wizard window size 1\n" + QByteArray("key").toHex();
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("another header") << "something else\n" + QByteArray("key").toHex() + "\n1 1\n";
    QTest::newRow("no size") << head + "\n";
    QTest::newRow("one side") << head + "\n500\n";
    QTest::newRow("three sides") << head + "\n500 469 1\n";
    QTest::newRow("words") << head + "\nwide tall\n";
    QTest::newRow("negative") << head + "\n-500 469\n";
    QTest::newRow("zero") << head + "\n0 469\n";
    QTest::newRow("huge") << head + "\n99999999999 469\n";
    // The length is given because the data starts with a zero byte: without it the array would end
    // there and repeat the "empty" row.
    QTest::newRow("binary") << QByteArray("\0\1\2\3\n\n\n", 7);
    // It begins with a complete good record, so only the 4096 extra bytes can make it refused.
    QTest::newRow("too long") << head + "\n500 469\n" + QByteArray(4096, 'x');
}

void tst_WindowSizeMemory::otherFilesRememberNothing()
{
    QFETCH(QByteArray, contents);
    const QString fileName = dir.filePath(QStringLiteral("odd"));
    QFile file(fileName);
    // The rows share this file name, and the row before left a good record in it.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(contents), contents.size());
    file.close();
    QVERIFY(!CWindowSizeMemory(fileName).size("key").isValid());
    // And the next start writes over it.
    QVERIFY(CWindowSizeMemory(fileName).remember("key", QSize(500, 469)));
    QCOMPARE(CWindowSizeMemory(fileName).size("key"), QSize(500, 469));
}

void tst_WindowSizeMemory::keyFollowsWhatTheSizeDependsOn()
{
    CApplication *app = CApplication::instance();
    const QByteArray key = CWindowSizeMemory::currentKey();
    QVERIFY(!key.isEmpty());
    QCOMPARE(CWindowSizeMemory::currentKey(), key);
    app->setProperty(AppProperty::ExpertMode, QStringLiteral("1"));
    const QByteArray expert = CWindowSizeMemory::currentKey();
    // Each setting is put back before its check, since a failed QVERIFY2 leaves the function at
    // once.
    app->removeProperty(AppProperty::ExpertMode);
    QVERIFY2(expert != key, "a start-up option changes the key");
    const QString language = app->language();
    app->setLanguage(QStringLiteral("de"));
    const QByteArray german = CWindowSizeMemory::currentKey();
    app->setLanguage(language);
    QVERIFY2(german != key, "the language changes the key");
    QFont font = QApplication::font();
    const QFont before = font;
    font.setPointSize(font.pointSize() + 2);
    QApplication::setFont(font);
    const QByteArray bigger = CWindowSizeMemory::currentKey();
    QApplication::setFont(before);
    QVERIFY2(bigger != key, "the font changes the key");
    QCOMPARE(CWindowSizeMemory::currentKey(), key);
}

int main(int argc, char **argv)
{
    CApplication app(argc, argv);
    tst_WindowSizeMemory test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowsizememory.moc"
