#include "pageselectdeviceimpl.h"

#include "appproperties.h"
#include "devauthhandler.h"
#include "devdetailsdlg.h"
#include "deviceproperties.h"
#include "deviceview.h"
#include "deviceviewitem.h"
#include "mywizard.h"
#include "neroviadevfinder.h"
#include "wizardhelpers_p.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>

#include <algorithm>

class CPageSelectDeviceImplPrivate
{
public:
    CNeroviaDevFinder finder;
};

namespace {

// Lets the details dialog and Next work under GuiTest without a search result.
CNeroviaDev madeUpDevice()
{
    return CNeroviaDev(QStringLiteral("Nerovia xxxx"), QStringLiteral("012345678"), false);
}

} // namespace

CPageSelectDeviceImpl::CPageSelectDeviceImpl(QWidget *parent, const char *name)
    : CWizardPageInterior(parent, name)
    , d(new CPageSelectDeviceImplPrivate)
{
    setupUi(this);
    contentLayout()->addWidget(pageContent);
    connect(this, &CWizardPage::setActive, this, &CPageSelectDeviceImpl::setActive);
    connect(this, &CWizardPage::killActive, this, &CPageSelectDeviceImpl::killActive);
    connect(this, &CWizardPage::wizardBack, this, &CPageSelectDeviceImpl::wizardBack);
    connect(this, &CWizardPage::wizardNext, this, &CPageSelectDeviceImpl::wizardNext);
    connect(btnDetails, &QPushButton::clicked, this, &CPageSelectDeviceImpl::btnDetails_clicked);
    connectView();
    // The finder takes its search modes before its first start only.
    d->finder.setSearchBootLoader(true);
    d->finder.setSearchMdap10(true);
    // As on the Discover page: a port without an address keeps its temporary one.
    d->finder.setGiveTemporaryAddresses(true);
    connect(&d->finder, &CNeroviaDevFinder::deviceFound, this,
        &CPageSelectDeviceImpl::slotFinderDeviceFound);
    connect(&d->finder, &CNeroviaDevFinder::deviceDied, this,
        &CPageSelectDeviceImpl::slotFinderDeviceDied);
}

CPageSelectDeviceImpl::~CPageSelectDeviceImpl()
{
    // Ends the search while the page's members still exist, as the finder's signals lead to slots
    // that use them.
    d->finder.stop();
}

CNeroviaDevFinder &CPageSelectDeviceImpl::finder()
{
    return d->finder;
}

void CPageSelectDeviceImpl::connectView()
{
    connect(deviceView, &CDeviceView::selectionChanged, this,
        &CPageSelectDeviceImpl::deviceView_selectionChanged);
    connect(deviceView, &CDeviceView::selectionUpdated, this,
        &CPageSelectDeviceImpl::deviceView_selectionUpdated);
    connect(deviceView, &CDeviceView::doubleClicked, this,
        &CPageSelectDeviceImpl::deviceView_doubleClicked);
    connect(deviceView, &CDeviceView::devicePropertiesUpdated, this,
        &CPageSelectDeviceImpl::deviceView_devicePropertiesUpdated);
}

void CPageSelectDeviceImpl::setActive()
{
    // An expert may upgrade several devices at once; everybody else picks one.
    deviceView->setSelectionMode(WizardHelpers::hasProperty(AppProperty::ExpertMode)
            ? QAbstractItemView::ExtendedSelection
            : QAbstractItemView::SingleSelection);
    labelConfig->setText(tr("n/a"));
    labelLastConfigTitle->hide();
    labelLastConfig->hide();
    setEnabledNext(false);
    auto *wiz = qobject_cast<CMyWizard *>(wizard());
    d->finder.setAntIdFilter(wiz ? wiz->deviceFilter() : QString());
    d->finder.start(FinderIntervalMs);
    btnDetails->setEnabled(false);
    if (WizardHelpers::hasProperty(AppProperty::GuiTest)) {
        btnDetails->setEnabled(true);
        setEnabledNext(true);
    }
}

void CPageSelectDeviceImpl::killActive()
{
    d->finder.stop();
}

void CPageSelectDeviceImpl::slotFinderDeviceFound(const CNeroviaDev &device)
{
    CDeviceViewItem *item = deviceView->addDevice(device);
    if (deviceView->topLevelItemCount() == 5) {
        // The fifth row brings the scroll bar: lay the page out again.
        hide();
        show();
    }
    auto *wiz = qobject_cast<CMyWizard *>(wizard());
    if (!item || !wiz)
        return;
    const bool several = deviceView->selectionMode() == QAbstractItemView::ExtendedSelection;
    if (device.antId() == wiz->selectedDevice().antId()) {
        // Several chosen rows stay chosen beside it.
        if (several)
            deviceView->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
        else
            deviceView->setCurrentItem(item);
        item->setSelected(true);
        setEnabledNext(true);
    } else if (several
        && std::any_of(wiz->chosenDevices().cbegin(), wiz->chosenDevices().cend(),
            [&device](const CNeroviaDev &chosen) { return chosen.antId() == device.antId(); })) {
        // Back on the list: the devices chosen with it are chosen again.
        item->setSelected(true);
    }
}

void CPageSelectDeviceImpl::slotFinderDeviceDied(const CNeroviaDev &device)
{
    delete deviceView->takeDevice(device);
    if (!deviceView->currentItem()) {
        setEnabledNext(false);
        btnDetails->setEnabled(false);
        labelConfig->setText(tr("n/a"));
    }
    // Another of several chosen rows remains chosen.
    CDeviceViewItem *left = deviceView->selectedItem();
    if (left && deviceView->selectionMode() == QAbstractItemView::ExtendedSelection)
        deviceView_selectionChanged(left);
}

void CPageSelectDeviceImpl::deviceView_selectionChanged(CDeviceViewItem *item)
{
    if (!item || !item->device()) {
        setEnabledNext(false);
        btnDetails->setEnabled(false);
        labelConfig->setText(tr("n/a"));
        labelLastConfigTitle->hide();
        labelLastConfig->hide();
        return;
    }
    setEnabledNext(true);
    btnDetails->setEnabled(true);
    const CNeroviaDev &device = *item->device();
    if (!device.isPasswordProtected()) {
        showConfig(device);
    } else if (!device.isAccessGranted()) {
        labelConfig->setText(tr("Password Protected"));
        labelLastConfigTitle->hide();
        labelLastConfig->hide();
    }
}

void CPageSelectDeviceImpl::deviceView_selectionUpdated(CDeviceViewItem *item)
{
    if (item && item->device())
        showConfig(*item->device());
}

void CPageSelectDeviceImpl::showConfig(const CNeroviaDev &device)
{
    auto prop = [&device](QLatin1String key) { return device.property(key); };
    if (!device.isOperational()) {
        labelConfig->setText(tr("The device runs its bootloader."));
        labelLastConfigTitle->hide();
        labelLastConfig->hide();
    } else if (!device.isAccessGranted()) {
        labelConfig->setText(tr("Password Protected."));
        labelLastConfigTitle->hide();
        labelLastConfig->hide();
    } else if (!device.isFactoryConfig()) {
        labelConfig->setText(prop(DeviceProperty::ConfigRegion) + QLatin1String("; ")
            + prop(DeviceProperty::ConfigProvider) + QLatin1String("; ")
            + prop(DeviceProperty::ConfigService) + QLatin1Char('\n')
            + prop(DeviceProperty::ConfigDescription));
        labelLastConfigTitle->show();
        labelLastConfig->show();
        labelLastConfig->setText(prop(DeviceProperty::ConfigDate));
    } else {
        labelConfig->setText(
            prop(DeviceProperty::ConfigService) + QLatin1Char('\n') + tr("Factory Defaults"));
        labelLastConfigTitle->hide();
        labelLastConfig->hide();
    }
}

void CPageSelectDeviceImpl::deviceView_doubleClicked(CDeviceViewItem *item)
{
    Q_UNUSED(item)
    btnDetails_clicked();
}

void CPageSelectDeviceImpl::showDetails(const CNeroviaDev &device)
{
    // exec() returns when the dialog is closed, so the dialog can live on the stack.
    CDevDetailsDlg dialog(this, nullptr, true);
    dialog.setDevice(device);
    dialog.exec();
}

void CPageSelectDeviceImpl::btnDetails_clicked()
{
    if (WizardHelpers::hasProperty(AppProperty::GuiTest)) {
        showDetails(madeUpDevice());
        return;
    }
    CDeviceViewItem *item = deviceView->selectedItem();
    if (!item || !item->device())
        return;
    CNeroviaDev *device = item->device();
    if (device->isAccessGranted()) {
        showDetails(*device);
        return;
    }
    CDevAuthHandler *auth = WizardHelpers::beginAuthentication(wizard(), device);
    if (!auth)
        return;
    // The signals are connected before start(), so an outcome reported at once is not missed.
    // Cancelling is handled like a failure.
    connect(auth, &CDevAuthHandler::authenticated, this, &CPageSelectDeviceImpl::slotAuthenticated);
    connect(auth, &CDevAuthHandler::authenticationFailed, this,
        &CPageSelectDeviceImpl::slotAuthenticationFailed);
    connect(auth, &CDevAuthHandler::authenticationCanceled, this,
        &CPageSelectDeviceImpl::slotAuthenticationFailed);
    auth->start();
}

void CPageSelectDeviceImpl::slotAuthenticationFailed()
{
    WizardHelpers::endAuthentication(wizard());
}

void CPageSelectDeviceImpl::slotAuthenticated()
{
    // Success has to end the authentication too, and this slot does nothing else.
    slotAuthenticationFailed();
    // The selected row is read again, because the device may have died and its row gone while the
    // authentication ran.
    CDeviceViewItem *item = deviceView->selectedItem();
    if (item && item->device())
        showDetails(*item->device());
}

void CPageSelectDeviceImpl::deviceView_devicePropertiesUpdated(CDeviceViewItem *item)
{
    if (!item || !item->device())
        return;
    CNeroviaDev *device = item->device();
    if (CUpgradePreflight::restartsIntoBootLoader(
            *device, WizardHelpers::property(AppProperty::AutoStartBootp)))
        device->restart(true);
}

// Swaps the list in place. The new view takes over parent, header, layout position and geometry
// before the old one is deleted. Deleting the old view ends its connections, so connectView() has
// to run again once deviceView points to the new one.
void CPageSelectDeviceImpl::wizardBack()
{
    // A fresh list for the next visit; the old one goes with its rows.
    CDeviceView *old = deviceView;
    deviceView = new CDeviceView(old->parentWidget(), "deviceView");
    // The header item is cloned because the old view owns its own and deletes it.
    deviceView->setHeaderItem(old->headerItem()->clone());
    // replaceWidget returns the old layout item, which then belongs to the caller.
    if (QLayout *layout = old->parentWidget()->layout())
        delete layout->replaceWidget(old, deviceView);
    deviceView->setGeometry(old->geometry());
    delete old;
    // A child created after its parent became visible stays hidden until it is shown explicitly.
    deviceView->show();
    connectView();
}

void CPageSelectDeviceImpl::wizardNext()
{
    auto *wiz = qobject_cast<CMyWizard *>(wizard());
    if (!wiz)
        return;
    if (WizardHelpers::hasProperty(AppProperty::GuiTest)) {
        wiz->selectDevice(madeUpDevice());
        return;
    }
    const QList<CNeroviaDev> chosen = chosenDevices();
    // One device keeps the pages of one device; several go through one run together.
    wiz->chooseDevices(chosen.size() > 1 ? chosen : QList<CNeroviaDev>());
    CDeviceViewItem *item = deviceView->selectedItem();
    if (chosen.size() > 1 && deviceView->currentItem() && deviceView->currentItem()->isSelected())
        item = static_cast<CDeviceViewItem *>(deviceView->currentItem());
    if (item && item->device())
        wiz->selectDevice(*item->device());
}

QList<CNeroviaDev> CPageSelectDeviceImpl::chosenDevices() const
{
    QList<CNeroviaDev> chosen;
    for (int i = 0; i < deviceView->topLevelItemCount(); ++i) {
        auto *item = static_cast<CDeviceViewItem *>(deviceView->topLevelItem(i));
        if (item->isSelected() && item->device())
            chosen.append(*item->device());
    }
    return chosen;
}
