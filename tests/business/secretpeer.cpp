// Looks one device password up in the password store, as the password dialog does when it
// opens, and says whether it found one:
//   secretpeer
// The tests run it with the environment they want to check.

#include "passwordstore.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    CPasswordStore::Entry entry;
    const bool found = CPasswordStore::lookup(
        CPasswordStore::keyFor(QStringLiteral("/NeroviaTest/SecretPeer"), QStringLiteral("NV0001")),
        &entry);
    // A second look-up, as the dialog's next opening: the store's absence is told only once.
    CPasswordStore::lookup(
        CPasswordStore::keyFor(QStringLiteral("/NeroviaTest/SecretPeer"), QStringLiteral("NV0002")),
        &entry);
    std::printf("%s\n", found ? "found" : "not found");
    return 0;
}
