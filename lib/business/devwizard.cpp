/*
 * Turns a device's numeric error and its bootloader flags into translated text for the wizard. The
 * literals sit in two constant tables marked for the translation tools, and are looked up in the
 * catalogue only when a text is asked for, so a language change takes effect on the next call. The
 * class adds no data of its own: copying and assigning pass the whole state through the base
 * class.
 */
#include "devwizard.h"

#include <QCoreApplication>

namespace {

// Without an application object the English literal is returned as it is, so the texts also work
// in a program or test that never creates one.
QString translated(const char *text)
{
    if (!QCoreApplication::instance())
        return QString::fromLatin1(text);
    return QCoreApplication::translate("CDevWizard", text);
}

// Indexed by the error number, so the order is part of the contract: an entry put in the middle
// shifts the message of each error behind it. The twelve texts cover 0 to 11.
const char *const errorTexts[] = {
    QT_TRANSLATE_NOOP("CDevWizard", "No error"),
    QT_TRANSLATE_NOOP("CDevWizard", "Unable to open, read or write the configuration file."),
    QT_TRANSLATE_NOOP("CDevWizard",
        "Authentication failed!\n\nPlease restart the wizard and "
        "enter user name and password."),
    QT_TRANSLATE_NOOP("CDevWizard",
        "Unable to find any free IP address on your network!\n\n"
        "Please free some addresses or change your subnet mask."),
    QT_TRANSLATE_NOOP("CDevWizard", "System Error: Failed to startup upgrade mode."),
    QT_TRANSLATE_NOOP("CDevWizard", "Failed to startup new system software."),
    QT_TRANSLATE_NOOP("CDevWizard",
        "The device is not responding during discovery!\n\nCheck "
        "that the device is connected correctly and up and running."),
    QT_TRANSLATE_NOOP("CDevWizard",
        "Failed to transfer system software, the device is not "
        "responding anymore!\n\nCheck that the device is connected "
        "correctly and up and running."),
    QT_TRANSLATE_NOOP("CDevWizard",
        "Unable to open/read system software file!\n\nMake sure the "
        "file is not locked by another program and the length of "
        "the full path name is less than 128 characters."),
    QT_TRANSLATE_NOOP("CDevWizard", "Failed to transfer system software."),
    QT_TRANSLATE_NOOP("CDevWizard",
        "The device is not responding anymore!\n\nCheck that the "
        "device is connected correctly and up and running."),
    QT_TRANSLATE_NOOP("CDevWizard", "General system error."),
};

// Pairs the property a device carries with the sentence shown for it.
struct Reason
{
    const char *property;
    const char *text;
};

// In the order the reasons are told, which is not the order of the flag bits.
constexpr Reason reasons[] = {
    {"_BOOTL_REQUEST_CLI", QT_TRANSLATE_NOOP("CDevWizard", "The system started the bootloader.")},
    {"_BOOTL_REQUEST_BUTTON",
        QT_TRANSLATE_NOOP("CDevWizard", "The bootloader was started with the push button.")},
    {"_BOOTL_INVALID_DOWNLOAD",
        QT_TRANSLATE_NOOP("CDevWizard", "Invalid system software transferred.")},
    {"_BOOTL_NO_OPER_SOFTWARE", QT_TRANSLATE_NOOP("CDevWizard", "No system software.")},
    {"_BOOTL_FLASHING_FAILED", QT_TRANSLATE_NOOP("CDevWizard", "Failed to flash system software.")},
    {"_BOOTL_INVALID_RIP", QT_TRANSLATE_NOOP("CDevWizard", "Invalid remote inventory content.")},
    {"_BOOTL_OPER_STARTUP_FAILED",
        QT_TRANSLATE_NOOP("CDevWizard", "Failed to startup system software.")},
};

} // namespace

CDevWizard::CDevWizard() = default;

// Lets a plain device be turned into a wizard device, also implicitly. The result is a copy made
// by the base class.
CDevWizard::CDevWizard(const CNeroviaDev &device)
    : CNeroviaDev(device)
{ }

CDevWizard::CDevWizard(const CDevWizard &device)
    : CNeroviaDev(device)
{ }

CDevWizard &CDevWizard::operator=(const CNeroviaDev &device)
{
    CNeroviaDev::operator=(device);
    return *this;
}

CDevWizard &CDevWizard::operator=(const CDevWizard &device)
{
    CNeroviaDev::operator=(device);
    return *this;
}

CDevWizard::~CDevWizard() = default;

QString CDevWizard::errorText(int error)
{
    // The size is cast to int so that the comparison stays signed. With twelve texts, 11 gives
    // "General system error.", while -1 and 12 give "Unknown error".
    if (error < 0 || error >= int(std::size(errorTexts)))
        return translated(QT_TRANSLATE_NOOP("CDevWizard", "Unknown error"));
    return translated(errorTexts[error]);
}

QString CDevWizard::bootLoaderReasons(const QString &separator) const
{
    QString text;
    for (const Reason &reason : reasons) {
        // Each property is tested by itself, so several reasons can appear together, in table
        // order.
        if (!hasProperty(QLatin1String(reason.property)))
            continue;
        // The separator goes in only once there is text before it: two reasons with ", " give "A,
        // B", one gives "A" with nothing trailing.
        if (!text.isEmpty())
            text += separator;
        text += translated(reason.text);
    }
    return text;
}
