#ifndef BUSINESSLOG_P_H
#define BUSINESSLOG_P_H

// The logging categories of the device and bootloader layer; the README lists every
// category under "Debugging".

#include <QLoggingCategory>

// nerovia.business.bootp: BOOTP server: requests and offered addresses
Q_DECLARE_LOGGING_CATEGORY(lcBootp)
// nerovia.business.bootp.client: BOOTP client
Q_DECLARE_LOGGING_CATEGORY(lcBootpClient)
// nerovia.business.tftp: TFTP server: transfers
Q_DECLARE_LOGGING_CATEGORY(lcTftp)
// nerovia.business.tftp.txn: TFTP transfer packets
Q_DECLARE_LOGGING_CATEGORY(lcTftpTxn)
// nerovia.business.tftp.link: TFTP sockets
Q_DECLARE_LOGGING_CATEGORY(lcTftpLink)
// nerovia.business.bootloader: bootloader client: search, address, download
Q_DECLARE_LOGGING_CATEGORY(lcBootLoader)
// nerovia.business.image: image files
Q_DECLARE_LOGGING_CATEGORY(lcImage)
// nerovia.business.device: device actions
Q_DECLARE_LOGGING_CATEGORY(lcDevice)
// nerovia.business.finder: device finder
Q_DECLARE_LOGGING_CATEGORY(lcFinder)
// nerovia.business.passwords: remembered passwords
Q_DECLARE_LOGGING_CATEGORY(lcPasswords)
// nerovia.business.upgradesession: the steps of one device's upgrade
Q_DECLARE_LOGGING_CATEGORY(lcUpgradeSession)
// nerovia.business.fleet: the devices of a run of several, each found, checked and ended
Q_DECLARE_LOGGING_CATEGORY(lcFleet)
// nerovia.business.auth: device authentication dialogue
Q_DECLARE_LOGGING_CATEGORY(lcAuth)
// nerovia.business.usb: USB modem link
Q_DECLARE_LOGGING_CATEGORY(lcUsb)
// nerovia.business.usb.libusb: the USB link through libusb
Q_DECLARE_LOGGING_CATEGORY(lcUsbLibusb)
// nerovia.business.usb.relay: the bootloader relay for USB-attached devices
Q_DECLARE_LOGGING_CATEGORY(lcUsbRelay)
// nerovia.business.usb.tftp: the relay's TFTP client
Q_DECLARE_LOGGING_CATEGORY(lcTftpClient)
// nerovia.business.configbackup: configuration backups on disk
Q_DECLARE_LOGGING_CATEGORY(lcConfigBackup)

#endif // BUSINESSLOG_P_H
