#ifndef SIMULATOR_H
#define SIMULATOR_H

#include <QObject>
#include <QString>

#include <memory>

class CSimOptions;
class CSimulatorPrivate;

/// The emulator as a whole: the devices, their shared protocol endpoint, and a bootloader for
/// each device that runs while its device is in the bootloader.
class CSimulator : public QObject
{
    Q_OBJECT

public:
    explicit CSimulator(const CSimOptions &options, QObject *parent = nullptr);
    ~CSimulator() override;

    /// Opens the log and the sockets and starts the devices; false with *error set.
    bool start(QString *error);
    /// Takes back what the devices changed on the interface (addresses given by BOOTP).
    void stop();

private:
    Q_DISABLE_COPY(CSimulator)
    std::unique_ptr<CSimulatorPrivate> const d;
};

#endif // SIMULATOR_H
