#ifndef TESTSUPPORT_H
#define TESTSUPPORT_H

#include <QString>
#include <QTest>

namespace NeroviaTest {

/// True where tests that need root (network namespaces, privileged ports) must run: in CI.
bool privilegedTestsRequired();
bool isRoot();

} // namespace NeroviaTest

/// Skips a test that needs root, or fails it where such tests must run.
#define NEROVIA_REQUIRE_ROOT()                                                                     \
    do {                                                                                           \
        if (!NeroviaTest::isRoot()) {                                                              \
            if (NeroviaTest::privilegedTestsRequired())                                            \
                QFAIL("this test needs root, and CI must run it");                                 \
            QSKIP("this test needs root (network namespaces)");                                    \
        }                                                                                          \
    } while (false)

#endif // TESTSUPPORT_H
