/*
 * Checks how CObject counts running emissions and when safeDelete() destroys the object. Emitter
 * sends its signals through emitSignal(), and the connected slots read emissionDepth() or ask for
 * deletion while the signal is still being delivered. A QPointer shows from outside whether the
 * object still exists, so no test has to touch a pointer that may be dangling.
 */
#include "object.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace {

class Emitter : public CObject
{
    Q_OBJECT

public:
    void fire(int value) { emitSignal(&Emitter::fired, value); }
    void fireTwo(const QString &text, int value) { emitSignal(&Emitter::firedTwo, text, value); }

Q_SIGNALS:
    void fired(int value);
    void firedTwo(const QString &text, int value);
};

} // namespace

class tst_Object : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emissionRaisesTheDepth();
    void safeDeleteFromOwnSignalIsDeferred();
    void safeDeleteOutsideEmissionDeletesAtOnce();
    void secondSafeDeleteDoesNothing();
    void nestedEmissionsCount();
};

void tst_Object::emissionRaisesTheDepth()
{
    Emitter emitter;
    // Starts at -1, which is no depth, so a slot that never ran cannot pass.
    int seenDepth = -1;
    QString seenText;
    connect(&emitter, &Emitter::firedTwo, this, [&](const QString &text, int) {
        seenDepth = emitter.emissionDepth();
        seenText = text;
    });
    emitter.fireTwo(QStringLiteral("hello"), 1);
    QCOMPARE(seenDepth, 1);
    QCOMPARE(seenText, QStringLiteral("hello"));
    QCOMPARE(emitter.emissionDepth(), 0);
}

void tst_Object::safeDeleteFromOwnSignalIsDeferred()
{
    auto *emitter = new Emitter;
    QPointer<Emitter> guard(emitter);
    int afterDelete = 0;
    // Connected before the checking slot because Qt calls slots in connection order: the request
    // must come first.
    connect(emitter, &Emitter::fired, emitter, [emitter] { emitter->safeDelete(); });
    // A second slot still runs on a living object after the first asked for deletion.
    connect(emitter, &Emitter::fired, this, [&] {
        // 1 means alive and -1 gone; a 0 left over means this slot was never called.
        afterDelete = guard ? 1 : -1;
        QVERIFY(guard->isDeletionRequested());
    });
    emitter->fire(7);
    QCOMPARE(afterDelete, 1);
    QVERIFY2(guard, "deleted inside its own emission");
    QTRY_VERIFY2(!guard, "never deleted after the emission");
}

void tst_Object::safeDeleteOutsideEmissionDeletesAtOnce()
{
    auto *emitter = new Emitter;
    QPointer<Emitter> guard(emitter);
    // No event loop runs before the check, so the object must be gone when the call returns.
    emitter->safeDelete();
    QVERIFY(!guard);
}

void tst_Object::secondSafeDeleteDoesNothing()
{
    auto *emitter = new Emitter;
    QPointer<Emitter> guard(emitter);
    connect(emitter, &Emitter::fired, emitter, [emitter] {
        emitter->safeDelete();
        emitter->safeDelete();
    });
    emitter->fire(1);
    QVERIFY(guard);
    // QTRY_VERIFY keeps processing events until the pointer clears or the timeout passes.
    QTRY_VERIFY(!guard);
}

void tst_Object::nestedEmissionsCount()
{
    Emitter emitter;
    int innerDepth = 0;
    connect(&emitter, &Emitter::fired, this, [&](int value) {
        // fire(1) calls this slot at depth 1, which fires 2 and re-enters it at depth 2; only the
        // inner call records.
        if (value == 1)
            emitter.fire(2);
        else
            innerDepth = emitter.emissionDepth();
    });
    emitter.fire(1);
    QCOMPARE(innerDepth, 2);
    QCOMPARE(emitter.emissionDepth(), 0);
}

QTEST_GUILESS_MAIN(tst_Object)
#include "tst_object.moc"
