/*
 * Counts running emissions so that safeDelete() knows whether a signal of this object is still on
 * the stack; if so, deletion waits for the event loop.
 */
#include "object.h"

class CObjectPrivate
{
public:
    int emissionDepth = 0;
    bool deletionRequested = false;
};

CObject::CObject(QObject *parent)
    : QObject(parent)
    , d(new CObjectPrivate)
{ }

CObject::~CObject() = default;

int CObject::emissionDepth() const
{
    return d->emissionDepth;
}

bool CObject::isDeletionRequested() const
{
    return d->deletionRequested;
}

void CObject::safeDelete()
{
    if (d->deletionRequested)
        return;
    // Deleting here would leave leaveEmission() working on a destroyed object.
    if (d->emissionDepth > 0) {
        d->deletionRequested = true;
        deleteLater();
        return;
    }
    delete this;
}

void CObject::enterEmission()
{
    ++d->emissionDepth;
}

void CObject::leaveEmission()
{
    --d->emissionDepth;
}
