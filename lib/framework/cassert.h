#ifndef CASSERT_H
#define CASSERT_H

#include <QtGlobal>

// Misuse of an interface is reported and the program carries on.
#define CASSERT(condition)                                                                         \
    ((condition) ? void(0) : qWarning("ASSERT: \"%s\" in %s (%d)", #condition, __FILE__, __LINE__))

#endif // CASSERT_H
