#ifndef PAGEDISCOVERIMPL_H
#define PAGEDISCOVERIMPL_H

#include "ui_pagediscover.h"

#include <memory>

class CIpInterface;
class CNeroviaDev;
class CNeroviaDevFinder;
class CPageDiscoverImplPrivate;

/// Searches the network while the page is shown and moves on by itself: once devices were
/// found and the minimum search time has passed, or when the search time is over.
class CPageDiscoverImpl : public CWizardPageInterior, private Ui::CPageDiscover
{
    Q_OBJECT

public:
    /// One tick of the progress bar.
    static constexpr int TickMs = 500;
    static constexpr int TicksPerSecond = 2;
    static constexpr int SearchTicks = 20;
    static constexpr int WaitForAddressTicks = 180;
    static constexpr int MinimumSearchSeconds = 5;
    static constexpr int FinderIntervalMs = 1000;

    explicit CPageDiscoverImpl(QWidget *parent = nullptr, const char *name = nullptr);
    ~CPageDiscoverImpl() override;

    int totalTicks() const;
    int minimumSearchTime() const;
    /// How long a tick of the progress bar lasts: TickMs unless a test shortens it. The
    /// minimum and the whole search are counted in ticks and stay.
    void setTickInterval(int ms);
    int tickInterval() const;

private Q_SLOTS:
    void setActive();
    void killActive();
    void slotFinderDeviceFound(const CNeroviaDev &device);
    void slotFinderDeviceDied(const CNeroviaDev &device);
    void slotInterfaceChanged(const CIpInterface &oldIf, const CIpInterface &newIf);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    CNeroviaDevFinder &finder();
    void addAddressLine(const QString &line);
    friend class CPageTestAccess;
    Q_DISABLE_COPY(CPageDiscoverImpl)
    std::unique_ptr<CPageDiscoverImplPrivate> const d;
};

#endif // PAGEDISCOVERIMPL_H
