#ifndef DEVWIZARD_H
#define DEVWIZARD_H

#include "neroviadev.h"

/// A device as the wizard's pages show it: adds the user-facing texts of its errors and of the
/// reasons why it runs its bootloader.
class CDevWizard : public CNeroviaDev
{
    Q_OBJECT

public:
    CDevWizard();
    CDevWizard(const CNeroviaDev &device);
    CDevWizard(const CDevWizard &device);
    CDevWizard &operator=(const CNeroviaDev &device);
    CDevWizard &operator=(const CDevWizard &device);
    ~CDevWizard() override;

    /// The message of a CNeroviaDev::Error value; "Unknown error" for any other number.
    static QString errorText(int error);
    /// Why the device runs its bootloader, one reason after another; empty for an
    /// operational device.
    QString bootLoaderReasons(const QString &separator) const;
};

#endif // DEVWIZARD_H
