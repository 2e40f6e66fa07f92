/*
 * Carries frames over a USB device's bulk endpoints with libusb's asynchronous transfers, libusb
 * itself being loaded at run time. The constructor makes the context; open() finds a listed
 * device, claims its interface and puts one read transfer in flight. readDone() queues what
 * arrives and submits that transfer again, while read() hands out the queue and write() sends one
 * transfer and waits for its end. Callbacks run while a call here handles libusb events, so a
 * frame that arrives during write() is queued for the next read(). A lost link is remembered in
 * m_failed until the device is opened anew.
 */
#include "businesslog_p.h"
#include "usblibusblink_p.h"

#include <QElapsedTimer>

#include <dlfcn.h>
#include <libusb.h>

namespace {

// libusb is loaded when the first link to a real USB device is made: most runs never talk to
// one, and loading it (with libudev) cost every start of the wizard about a millisecond.
struct Libusb
{
    // decltype takes each pointer's type from libusb.h, so calls through the table are
    // type-checked like direct ones without linking to the library.
    decltype(&::libusb_alloc_transfer) alloc_transfer = nullptr;
    decltype(&::libusb_cancel_transfer) cancel_transfer = nullptr;
    decltype(&::libusb_claim_interface) claim_interface = nullptr;
    decltype(&::libusb_close) close = nullptr;
    decltype(&::libusb_exit) exit = nullptr;
    decltype(&::libusb_free_device_list) free_device_list = nullptr;
    decltype(&::libusb_free_transfer) free_transfer = nullptr;
    decltype(&::libusb_get_device_descriptor) get_device_descriptor = nullptr;
    decltype(&::libusb_get_device_list) get_device_list = nullptr;
    decltype(&::libusb_handle_events_timeout) handle_events_timeout = nullptr;
    decltype(&::libusb_handle_events_timeout_completed) handle_events_timeout_completed = nullptr;
    decltype(&::libusb_init) init = nullptr;
    decltype(&::libusb_interrupt_event_handler) interrupt_event_handler = nullptr;
    decltype(&::libusb_open) open = nullptr;
    decltype(&::libusb_release_interface) release_interface = nullptr;
    decltype(&::libusb_set_auto_detach_kernel_driver) set_auto_detach_kernel_driver = nullptr;
    decltype(&::libusb_strerror) strerror = nullptr;
    decltype(&::libusb_submit_transfer) submit_transfer = nullptr;
};

// Function is deduced from the table field passed as out, so the untyped address from dlsym() gets
// exactly that field's type.
template<typename Function>
bool resolve(void *library, const char *name, Function &out)
{
    out = reinterpret_cast<Function>(::dlsym(library, name));
    return out != nullptr;
}

// Null when the library is not installed or lacks an entry point; loaded once per process,
// never unloaded.
const Libusb *libusb()
{
    // The initializer of a local static runs once even with several threads calling. A failed load
    // is remembered too: later calls get null without another attempt.
    static const Libusb *const loaded = [] {
        void *library = ::dlopen("libusb-1.0.so.0", RTLD_NOW | RTLD_LOCAL);
        static Libusb api;
        // The chain stops at the first name that is missing. The table is then only partly filled,
        // and null is returned in its place.
        const bool complete = library
            && resolve(library, "libusb_alloc_transfer", api.alloc_transfer)
            && resolve(library, "libusb_cancel_transfer", api.cancel_transfer)
            && resolve(library, "libusb_claim_interface", api.claim_interface)
            && resolve(library, "libusb_close", api.close)
            && resolve(library, "libusb_exit", api.exit)
            && resolve(library, "libusb_free_device_list", api.free_device_list)
            && resolve(library, "libusb_free_transfer", api.free_transfer)
            && resolve(library, "libusb_get_device_descriptor", api.get_device_descriptor)
            && resolve(library, "libusb_get_device_list", api.get_device_list)
            && resolve(library, "libusb_handle_events_timeout", api.handle_events_timeout)
            && resolve(library, "libusb_handle_events_timeout_completed",
                api.handle_events_timeout_completed)
            && resolve(library, "libusb_init", api.init)
            && resolve(library, "libusb_interrupt_event_handler", api.interrupt_event_handler)
            && resolve(library, "libusb_open", api.open)
            && resolve(library, "libusb_release_interface", api.release_interface)
            && resolve(
                library, "libusb_set_auto_detach_kernel_driver", api.set_auto_detach_kernel_driver)
            && resolve(library, "libusb_strerror", api.strerror)
            && resolve(library, "libusb_submit_transfer", api.submit_transfer);
        if (!complete)
            qCWarning(lcUsbLibusb) << "libusb-1.0 cannot be loaded:"
                                   << (library ? "an entry point is missing" : ::dlerror());
        return complete ? &api : nullptr;
    }();
    return loaded;
}

// The loaded library; only called where a context exists, which needs it.
const Libusb &usb()
{
    return *libusb();
}

// Shared by write() and writeDone(). It is on the heap, with its own copy of the frame, because
// libusb may still use both after write() has given up waiting.
struct WriteState
{
    QByteArray buffer;
    int done = 0;
    int status = LIBUSB_TRANSFER_ERROR;
    int actual = 0;
};

} // namespace

// With incomplete USB settings the test ends before libusb() is called, so the library is not
// loaded. A null m_context after a failed init() is what open() reports.
CUsbLibusbLink::CUsbLibusbLink(const CUsbLinkSettings &settings)
    : m_settings(settings)
{
    // Made here, not in open(), so that wake() from another thread never sees it change.
    if (m_settings.isUsbComplete() && libusb() && usb().init(&m_context) != 0)
        m_context = nullptr;
}

CUsbLibusbLink::~CUsbLibusbLink()
{
    // Must come before exit(): closing still handles events on the context to get the read
    // transfer back.
    close();
    if (m_context)
        usb().exit(m_context);
}

// The steps of opening the link in their order, each failure with its own reason.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
bool CUsbLibusbLink::open(QString *why)
{
    if (m_handle)
        return true;
    auto fail = [why](const QString &text) {
        if (why)
            *why = text;
        return false;
    };
    if (!m_settings.isUsbComplete())
        return fail(QStringLiteral("no USB identifiers and endpoints configured"));
    // A missing context has two causes: the library loaded but init() failed, or it did not load
    // at all.
    if (!m_context)
        return fail(libusb() ? QStringLiteral("libusb cannot start")
                             : QStringLiteral("libusb-1.0 is not installed"));
    libusb_device **list = nullptr;
    const ssize_t count = usb().get_device_list(m_context, &list);
    libusb_device *found = nullptr;
    // The first device on the bus that matches any configured identifier wins, whatever that
    // identifier's place in the settings. A negative count, libusb's error result, skips the loop
    // and ends as "no USB device".
    for (ssize_t i = 0; i < count && !found; ++i) {
        libusb_device_descriptor desc {};
        if (usb().get_device_descriptor(list[i], &desc) != 0)
            continue;
        for (const CUsbLinkSettings::Id &id : std::as_const(m_settings.ids)) {
            if (desc.idVendor == id.vendor && desc.idProduct == id.product) {
                found = list[i];
                m_opened = CUsbLinkSettings::idText(id);
                break;
            }
        }
    }
    QString result;
    if (!found) {
        QStringList wanted;
        for (const CUsbLinkSettings::Id &id : std::as_const(m_settings.ids))
            wanted.append(CUsbLinkSettings::idText(id));
        result = QStringLiteral("no USB device %1").arg(wanted.join(QLatin1Char(' ')));
    } else {
        const int rc = usb().open(found, &m_handle);
        if (rc != 0) {
            m_handle = nullptr;
            result = QStringLiteral("cannot open %1: %2 (see the udev rule in the README)")
                         .arg(m_opened, QLatin1String(usb().strerror(rc)));
        }
    }
    // Only after open(): this drops the list's reference to each device, and found could be gone
    // by then. An open handle keeps a reference of its own.
    usb().free_device_list(list, 1);
    if (!m_handle)
        return fail(result);

    // Has to be set before the claim, which then detaches a kernel driver bound to the interface.
    // If one stays bound, the claim fails and gives the reason.
    usb().set_auto_detach_kernel_driver(m_handle, 1);
    const int rc = usb().claim_interface(m_handle, m_settings.interfaceNumber);
    if (rc != 0) {
        usb().close(m_handle);
        m_handle = nullptr;
        return fail(QStringLiteral("cannot claim interface %1 of %2: %3")
                        .arg(m_settings.interfaceNumber)
                        .arg(m_opened, QLatin1String(usb().strerror(rc))));
    }
    // A failure or frames left from an earlier opening must not show up in this one, so both are
    // cleared before the first read is submitted.
    m_failed = false;
    m_frames.clear();
    m_readTransfer = usb().alloc_transfer(0);
    // m_handle is already set here, so close() undoes everything: it frees the transfer if there
    // is one, releases the interface and closes the device.
    if (!m_readTransfer || !submitRead()) {
        close();
        return fail(QStringLiteral("cannot read from %1").arg(m_opened));
    }
    qCInfo(lcUsbLibusb) << "opened" << m_opened << "interface" << m_settings.interfaceNumber;
    return true;
}

bool CUsbLibusbLink::submitRead()
{
    // The time limit 0 means none: the transfer stays in flight until data comes, it fails or it
    // is cancelled.
    libusb_fill_bulk_transfer(m_readTransfer, m_handle, quint8(m_settings.endpointIn), m_readBuffer,
        int(sizeof m_readBuffer), &CUsbLibusbLink::readDone, this, 0);
    // True while libusb holds the transfer. close() relies on it to know whether the transfer may
    // be freed.
    m_readPending = usb().submit_transfer(m_readTransfer) == 0;
    return m_readPending;
}

void CUsbLibusbLink::readDone(libusb_transfer *transfer)
{
    auto *self = static_cast<CUsbLibusbLink *>(transfer->user_data);
    // Cleared first, because submitRead() below sets it again when the transfer goes back to
    // libusb.
    self->m_readPending = false;
    switch (transfer->status) {
    case LIBUSB_TRANSFER_COMPLETED:
        // The bytes are copied out before submitRead() hands the same buffer back to libusb. An
        // empty transfer queues nothing but is submitted again.
        if (transfer->actual_length > 0)
            self->m_frames.append(QByteArray(
                reinterpret_cast<const char *>(transfer->buffer), transfer->actual_length));
        // Without a transfer in flight no further frame could arrive, so this counts as a lost
        // link.
        if (!self->submitRead())
            self->m_failed = true;
        break;
    // The answer to the cancel in close(): neither submitted again nor a failure.
    case LIBUSB_TRANSFER_CANCELLED:
        break;
    default: // stall, overflow, no device, error: the link is gone
        self->m_failed = true;
        break;
    }
}

void CUsbLibusbLink::writeDone(libusb_transfer *transfer)
{
    auto *state = static_cast<WriteState *>(transfer->user_data);
    state->status = transfer->status;
    state->actual = transfer->actual_length;
    // Set last: waitFor() ends on it, and write() then reads the other two fields.
    state->done = 1;
}

// Handles events in slices of at most 100 ms, so the wait may overrun by about one slice: 1100 ms
// can become 1200. The loop is needed because other events, such as a finished read, can end a
// single call early.
void CUsbLibusbLink::waitFor(const int *done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!*done && clock.elapsed() < timeoutMs) {
        timeval tv {0, 100000};
        usb().handle_events_timeout_completed(m_context, &tv, const_cast<int *>(done));
    }
}

void CUsbLibusbLink::close()
{
    if (!m_handle)
        return;
    if (m_readTransfer) {
        // A cancel only asks for the end. The transfer is libusb's until readDone() has run, which
        // takes event handling, here for up to 2 s.
        if (m_readPending && usb().cancel_transfer(m_readTransfer) == 0) {
            QElapsedTimer clock;
            clock.start();
            while (m_readPending && clock.elapsed() < 2000) {
                timeval tv {0, 100000};
                usb().handle_events_timeout(m_context, &tv);
            }
        }
        if (!m_readPending)
            usb().free_transfer(m_readTransfer);
        m_readTransfer = nullptr; // a transfer the device never gave back is left to libusb
    }
    usb().release_interface(m_handle, m_settings.interfaceNumber);
    usb().close(m_handle);
    m_handle = nullptr;
    qCInfo(lcUsbLibusb) << "closed" << m_opened;
}

bool CUsbLibusbLink::isOpen() const
{
    return m_handle != nullptr;
}

CUsbFrameLink::ReadResult CUsbLibusbLink::read(QByteArray *frame, int maxSize, int timeoutMs)
{
    if (!m_handle)
        return Failed;
    // Waits only when nothing is queued, so frames collected during a write() are handed out at
    // once.
    if (m_frames.isEmpty() && !m_failed) {
        // wake() interrupts this wait through libusb's own event handler interruption.
        timeval tv {timeoutMs / 1000, (timeoutMs % 1000) * 1000};
        // With no completion flag, one round of event handling ends the wait, so Idle can come
        // before the time is up.
        usb().handle_events_timeout_completed(m_context, &tv, nullptr);
    }
    // A frame longer than maxSize is dropped and the next one is tried.
    while (!m_frames.isEmpty()) {
        const QByteArray f = m_frames.takeFirst();
        if (f.size() <= maxSize) {
            *frame = f;
            return Frame;
        }
    }
    // Reported only once the queue is empty, so frames that came in before the link was lost are
    // still delivered.
    return m_failed ? Failed : Idle;
}

qint64 CUsbLibusbLink::write(const QByteArray &frame, int timeoutMs)
{
    // libusb takes a time limit of 0 as unlimited, so at least 1 ms is passed.
    const int limitMs = qMax(1, timeoutMs);
    if (!m_handle || m_failed)
        return -1;
    libusb_transfer *t = usb().alloc_transfer(0);
    if (!t)
        return -1;
    auto *state = new WriteState;
    state->buffer = frame;
    libusb_fill_bulk_transfer(t, m_handle, quint8(m_settings.endpointOut),
        reinterpret_cast<unsigned char *>(state->buffer.data()), int(state->buffer.size()),
        &CUsbLibusbLink::writeDone, state, uint(limitMs));
    // A frame of a whole number of packets needs a zero-length packet to end it.
    t->flags |= LIBUSB_TRANSFER_ADD_ZERO_PACKET;
    // After a failed submit no callback comes, so both objects are freed here.
    if (usb().submit_transfer(t) != 0) {
        usb().free_transfer(t);
        delete state;
        return -1;
    }
    // The transfer's own limit normally ends it first, with the status TIMED_OUT. The extra second
    // leaves room for that callback: a limit of 100 ms waits up to about 1100 ms before the
    // cancel.
    waitFor(&state->done, limitMs + 1000);
    if (!state->done) {
        // The cancelled transfer also ends through writeDone(). If that comes in time, the code
        // below frees it and returns -1 for the cancelled status.
        usb().cancel_transfer(t);
        waitFor(&state->done, 2000);
        if (!state->done) {
            // libusb still owns the transfer and its buffer: left alone rather than freed.
            m_failed = true;
            return -1;
        }
    }
    // Taken out before state is deleted.
    const int status = state->status;
    const int actual = state->actual;
    usb().free_transfer(t);
    delete state;
    // Marks the whole link as lost, so that read() reports Failed as well once its queue is empty.
    if (status == LIBUSB_TRANSFER_NO_DEVICE)
        m_failed = true;
    // The device took nothing in time: it does not read now, which is no failure of the link.
    if (status == LIBUSB_TRANSFER_TIMED_OUT)
        return actual;
    return status == LIBUSB_TRANSFER_COMPLETED ? qint64(actual) : -1;
}

// Ends the event handling that read() waits in. Without a context there is no such wait to end.
void CUsbLibusbLink::wake()
{
    if (m_context)
        usb().interrupt_event_handler(m_context);
}

// Built from the settings, not from the opened device, so it also works while the link is closed.
// Endpoints are shown as two hex digits: 129 becomes 0x81.
QString CUsbLibusbLink::description() const
{
    QStringList wanted;
    for (const CUsbLinkSettings::Id &id : std::as_const(m_settings.ids))
        wanted.append(CUsbLinkSettings::idText(id));
    return QStringLiteral("USB %1 interface %2 endpoints 0x%3/0x%4")
        .arg(wanted.join(QLatin1Char(' ')))
        .arg(m_settings.interfaceNumber)
        .arg(m_settings.endpointIn, 2, 16, QLatin1Char('0'))
        .arg(m_settings.endpointOut, 2, 16, QLatin1Char('0'));
}
