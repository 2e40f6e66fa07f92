#ifndef PAGETESTACCESS_P_H
#define PAGETESTACCESS_P_H

// Not part of the program's interface. The tests read a page's form through it and play the
// part of the finder or the interface monitor, whose signals reach the pages' private slots.

#include "neroviadevfinder.h"
#include "pagecompletionimpl.h"
#include "pagedeviceimpl.h"
#include "pagediscoverimpl.h"
#include "pagefailedimpl.h"
#include "pagelicenseimpl.h"
#include "pagenotfoundimpl.h"
#include "pageoverviewimpl.h"
#include "pageselectdeviceimpl.h"
#include "pageselectimageimpl.h"
#include "pageupgradeimpl.h"
#include "pagewelcomeimpl.h"

class CPageTestAccess
{
public:
    static Ui::CPageWelcome *form(CPageWelcomeImpl *page) { return page; }
    static Ui::CPageLicense *form(CPageLicenseImpl *page) { return page; }
    static Ui::CPageDiscover *form(CPageDiscoverImpl *page) { return page; }
    static Ui::CPageNotFound *form(CPageNotFoundImpl *page) { return page; }
    static Ui::CPageSelectDevice *form(CPageSelectDeviceImpl *page) { return page; }
    static Ui::CPageDevice *form(CPageDeviceImpl *page) { return page; }
    static Ui::CPageSelectImage *form(CPageSelectImageImpl *page) { return page; }
    static Ui::CPageOverview *form(CPageOverviewImpl *page) { return page; }
    static Ui::CPageUpgrade *form(CPageUpgradeImpl *page) { return page; }
    static Ui::CPageFailed *form(CPageFailedImpl *page) { return page; }
    static Ui::CPageCompletion *form(CPageCompletionImpl *page) { return page; }

    /// The finders whose devices the wizard takes over, for the device timings a test
    /// shortens.
    static CNeroviaDevFinder &finder(CPageDiscoverImpl *page) { return page->finder(); }
    static CNeroviaDevFinder &finder(CPageSelectDeviceImpl *page) { return page->finder(); }
    /// The session the page runs, for the timings a test shortens before the page is shown.
    static CUpgradeSession &session(CPageUpgradeImpl *page) { return page->mutableSession(); }

    static void interfaceChanged(
        CPageDiscoverImpl *page, const CIpInterface &oldIf, const CIpInterface &newIf)
    {
        page->slotInterfaceChanged(oldIf, newIf);
    }
    static void deviceFound(CPageSelectDeviceImpl *page, const CNeroviaDev &device)
    {
        page->slotFinderDeviceFound(device);
    }
    static void deviceDied(CPageSelectDeviceImpl *page, const CNeroviaDev &device)
    {
        page->slotFinderDeviceDied(device);
    }
};

#endif // PAGETESTACCESS_P_H
