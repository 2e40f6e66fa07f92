/*
 * Builds a snapshot of the host configuration by passing one CIpHostConfig through the available
 * backends, step by step. Each step runs over all backends before the next begins, and the set
 * flag is worked out anew before each call, so a later backend sees what an earlier one stored.
 * Backends are made on first use and then kept for the reader's lifetime.
 */
#include "ipconfig.h"

#include "ipconfigaccess.h"

namespace {

CIpConfig::BackendFactory &backendFactory()
{
    // A function-local static exists from its first use, so a factory may be set even during
    // static initialisation.
    static CIpConfig::BackendFactory factory;
    return factory;
}

} // namespace

class CIpConfigPrivate
{
public:
    bool created = false;
    CIpConfig::Backends backends;
    // Only the available ones, in order; decided once when the backends are made.
    std::vector<CIpConfigAccess *> available;

    void ensureBackends();
};

void CIpConfigPrivate::ensureBackends()
{
    if (created)
        return;
    created = true;
    // An empty set passed to the constructor counts as none given. The factory is consulted here,
    // at first use, not when the reader is constructed.
    if (backends.empty())
        backends = backendFactory() ? backendFactory()() : CIpConfig::createSystemBackends();
    for (const auto &backend : backends) {
        // The raw pointers stay good because backends owns the objects and is not changed after
        // this.
        if (backend && backend->isAvailable())
            available.push_back(backend.get());
    }
}

CIpConfig::CIpConfig()
    : d(new CIpConfigPrivate)
{ }

CIpConfig::CIpConfig(Backends backends)
    : d(new CIpConfigPrivate)
{
    d->backends = std::move(backends);
}

CIpConfig::~CIpConfig() = default;

void CIpConfig::setBackendFactory(const BackendFactory &factory)
{
    backendFactory() = factory;
}

QStringList CIpConfig::backendNames()
{
    d->ensureBackends();
    QStringList names;
    for (CIpConfigAccess *backend : d->available)
        names.append(backend->name());
    return names;
}

CIpHostConfig CIpConfig::readHostConfig()
{
    d->ensureBackends();
    CIpHostConfig config;
    for (CIpConfigAccess *backend : d->available)
        backend->beginRead();
    for (CIpConfigAccess *backend : d->available)
        backend->readHostName(config);
    for (CIpConfigAccess *backend : d->available)
        backend->listInterfaces(config);

    for (int i = 0; i < config.interfaceCount(); ++i) {
        CIpInterface &iface = *config.modifiableInterface(i);
        for (CIpConfigAccess *backend : d->available)
            backend->readNames(iface, true);
        for (CIpConfigAccess *backend : d->available)
            backend->readAddresses(iface, iface.addressCount() == 0);
        for (CIpConfigAccess *backend : d->available)
            backend->readDhcp(iface, !iface.dhcpKnown());
        for (CIpConfigAccess *backend : d->available)
            backend->readGateways(iface, iface.gatewayCount() == 0);
        for (CIpConfigAccess *backend : d->available)
            backend->readDnsServers(iface, iface.dnsServerCount() == 0);
        // Has to come after readNames, which may store a plain description that this step
        // replaces.
        for (CIpConfigAccess *backend : d->available)
            backend->readDescription(iface);
    }
    return config;
}
