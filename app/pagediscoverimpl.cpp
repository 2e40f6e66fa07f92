#include "pagediscoverimpl.h"

#include "appproperties.h"
#include "ipmonitor.h"
#include "mywizard.h"
#include "neroviadevfinder.h"
#include "wizardhelpers_p.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimerEvent>

class CPageDiscoverImplPrivate
{
public:
    CIpMonitor monitor;
    CNeroviaDevFinder finder;
    int tickCount = 0;
    int timerId = 0;
    int tickMs = CPageDiscoverImpl::TickMs;
    int minimumSearchTime = CPageDiscoverImpl::MinimumSearchSeconds;
    int totalTicks = CPageDiscoverImpl::SearchTicks;
    // What the search did to ports without an address, a line each.
    QStringList addressLines;
};

CPageDiscoverImpl::CPageDiscoverImpl(QWidget *parent, const char *name)
    : CWizardPageInterior(parent, name)
    , d(new CPageDiscoverImplPrivate)
{
    setupUi(this);
    contentLayout()->addWidget(pageContent);
    connect(this, &CWizardPage::setActive, this, &CPageDiscoverImpl::setActive);
    connect(this, &CWizardPage::killActive, this, &CPageDiscoverImpl::killActive);
    labelRemark->hide();
    labelPortWarning->hide();
    labelTemporaryAddress->hide();
    progressDiscover->setRange(0, d->totalTicks);
    for (const CIpInterface &intf : CIpMonitor::hostConfig().interfaces()) {
        if (intf.addressCount() > 0
            && intf.address(0).toString(false) == QLatin1String("0.0.0.0")) {
            d->totalTicks = WaitForAddressTicks;
            progressDiscover->setRange(0, d->totalTicks);
            labelRemark->setText(tr("Remark: Waiting for TCP/IP initialization"));
            labelRemark->show();
        }
    }
    // The finder takes its search modes before its first start only.
    d->finder.setSearchBootLoader(true);
    d->finder.setSearchMdap10(true);
    // A modem on a cable straight into a port without an address is found once the port has
    // a temporary one.
    d->finder.setGiveTemporaryAddresses(true);
    connect(&d->finder, &CNeroviaDevFinder::temporaryAddressGiven, this,
        [this](const QString &port, const CIpAddress &address) {
            addAddressLine(tr("Port %1 has no IPv4 address: the wizard gave it the temporary "
                              "address %2 while it works with the device there.")
                               .arg(port, address.toString(true)));
        });
    connect(&d->finder, &CNeroviaDevFinder::temporaryAddressRefused, this,
        [this](const QString &port, const QString &reason) {
            addAddressLine(tr("Port %1 has no IPv4 address, and no device is found on it: %2")
                               .arg(port, reason));
        });
    connect(&d->finder, &CNeroviaDevFinder::deviceFound, this,
        &CPageDiscoverImpl::slotFinderDeviceFound);
    connect(
        &d->finder, &CNeroviaDevFinder::deviceDied, this, &CPageDiscoverImpl::slotFinderDeviceDied);
    connect(
        &d->monitor, &CIpMonitor::interfaceChanged, this, &CPageDiscoverImpl::slotInterfaceChanged);
}

CPageDiscoverImpl::~CPageDiscoverImpl()
{
    // The page can be destroyed while it is still active, without a call to killActive.
    d->finder.stop();
}

CNeroviaDevFinder &CPageDiscoverImpl::finder()
{
    return d->finder;
}

int CPageDiscoverImpl::totalTicks() const
{
    return d->totalTicks;
}

int CPageDiscoverImpl::minimumSearchTime() const
{
    return d->minimumSearchTime;
}

void CPageDiscoverImpl::setTickInterval(int ms)
{
    // At least 1 ms, since a Qt timer with interval 0 fires on every pass of the event loop. A
    // running timer keeps its old interval until setActive starts a new one.
    d->tickMs = qMax(1, ms);
}

int CPageDiscoverImpl::tickInterval() const
{
    return d->tickMs;
}

void CPageDiscoverImpl::setActive()
{
    auto *wiz = qobject_cast<CMyWizard *>(wizard());
    if (wiz)
        wiz->clearFoundDevices();
    // A DHCP server on another interface: devices connected there cannot be upgraded.
    const QStringList warnings = wiz ? wiz->portWarnings() : QStringList();
    labelPortWarning->setText(warnings.join(QLatin1Char('\n')));
    labelPortWarning->setVisible(!warnings.isEmpty());
    d->addressLines.clear();
    labelTemporaryAddress->clear();
    labelTemporaryAddress->hide();
    d->tickCount = 1;
    progressDiscover->setValue(0);
    if (d->timerId)
        killTimer(d->timerId);
    d->timerId = startTimer(d->tickMs);

    if (WizardHelpers::hasProperty(AppProperty::GuiTest)) {
        setEnabledNext(true);
        return;
    }
    d->finder.setAntIdFilter(wiz ? wiz->deviceFilter() : QString());
    d->finder.start(FinderIntervalMs);
}

void CPageDiscoverImpl::killActive()
{
    if (d->timerId) {
        killTimer(d->timerId);
        d->timerId = 0;
    }
    d->finder.stop();
}

void CPageDiscoverImpl::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != d->timerId) {
        CWizardPageInterior::timerEvent(event);
        return;
    }
    progressDiscover->setValue(qMin(d->tickCount, d->totalTicks));
    ++d->tickCount;

    auto *wiz = qobject_cast<CMyWizard *>(wizard());
    const bool found = wiz && !wiz->foundDevices().isEmpty();
    // The count starts at 1 and is raised before this test. With a minimum of 5 the limit is 10,
    // which the ninth tick reaches, 4.5 seconds after the start.
    if (d->tickCount >= d->minimumSearchTime * TicksPerSecond && found) {
        d->tickCount = 0;
        // The timer is stopped and its id cleared before pageNext, so that killActive finds
        // nothing left to stop.
        killTimer(d->timerId);
        d->timerId = 0;
        pageNext();
        return;
    }
    if (d->tickCount == d->totalTicks) {
        // Auto-run starts the count again with timer and finder still running, so it searches
        // until a device turns up. Otherwise the wizard moves on even with nothing found.
        if (WizardHelpers::hasProperty(AppProperty::AutoRun)) {
            d->tickCount = 0;
            return;
        }
        killTimer(d->timerId);
        d->timerId = 0;
        pageNext();
    }
}

void CPageDiscoverImpl::addAddressLine(const QString &line)
{
    if (d->addressLines.contains(line))
        return;
    d->addressLines.append(line);
    labelTemporaryAddress->setText(d->addressLines.join(QLatin1Char('\n')));
    labelTemporaryAddress->show();
}

void CPageDiscoverImpl::slotFinderDeviceFound(const CNeroviaDev &device)
{
    if (auto *wiz = qobject_cast<CMyWizard *>(wizard()))
        wiz->addFoundDevice(device);
}

void CPageDiscoverImpl::slotFinderDeviceDied(const CNeroviaDev &device)
{
    if (auto *wiz = qobject_cast<CMyWizard *>(wizard()))
        wiz->removeFoundDevice(device);
}

void CPageDiscoverImpl::slotInterfaceChanged(const CIpInterface &oldIf, const CIpInterface &newIf)
{
    Q_UNUSED(newIf)
    if (oldIf.address(0).toString(false) != QLatin1String("0.0.0.0"))
        return;
    labelRemark->hide();
    // Gives the finder about five more seconds from now. At tick 30 the result is 30 * 0.5 + 5 =
    // 20 seconds, which timerEvent turns into 40 ticks, ten past the current one. The factor 0.5
    // has to match TicksPerSecond.
    d->minimumSearchTime = int(progressDiscover->value() * 0.5 + 5);
}
