#ifndef OBJECT_H
#define OBJECT_H

#include <QObject>

#include <memory>
#include <utility>

class CObjectPrivate;

/// Base of the program's non-widget objects. Signals emitted through emitSignal() count as an
/// emission of this object, so that a slot connected to one of them may call safeDelete().
class CObject : public QObject
{
    Q_OBJECT

public:
    explicit CObject(QObject *parent = nullptr);
    ~CObject() override;

    int emissionDepth() const;
    bool isDeletionRequested() const;

    /// Deletes the object now, or, inside one of its own emissions, once control returns to
    /// the event loop. A second call does nothing.
    void safeDelete();

protected:
    template<typename Object, typename... SignalArgs, typename... Args>
    void emitSignal(void (Object::*signal)(SignalArgs...), Args &&...args)
    {
        enterEmission();
        (static_cast<Object *>(this)->*signal)(std::forward<Args>(args)...);
        leaveEmission();
    }

private:
    void enterEmission();
    void leaveEmission();

    Q_DISABLE_COPY(CObject)
    std::unique_ptr<CObjectPrivate> const d;
};

#endif // OBJECT_H
