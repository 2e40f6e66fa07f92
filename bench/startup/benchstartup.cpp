// bench_startup [rounds] [wizard...]: how long from launch until the wizard's window is mapped,
// beside a bare Qt 6 window, in interleaved rounds (the order rotates each round so none always
// runs on a warm cache first). Run as root under an X server (xvfb-run -a); both programs run in a
// network namespace of their own, where the wizard's host checks find their ports free.

#include "netnslab.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTextStream>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <poll.h>
#include <vector>

namespace {

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n == 0 ? 0 : (n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2);
}

class MapWatcher
{
public:
    bool open()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        if (!m_connection || xcb_connection_has_error(m_connection))
            return false;
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, screen->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
        return true;
    }
    ~MapWatcher()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
    }

    void drain()
    {
        while (xcb_generic_event_t *e = xcb_poll_for_event(m_connection))
            free(e);
    }

    // Waits for the next top-level window to be mapped; false after timeoutMs.
    bool waitForMap(int timeoutMs)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < timeoutMs) {
            while (xcb_generic_event_t *e = xcb_poll_for_event(m_connection)) {
                const bool mapped = (e->response_type & 0x7f) == XCB_MAP_NOTIFY;
                free(e);
                if (mapped)
                    return true;
            }
            pollfd p {xcb_get_file_descriptor(m_connection), POLLIN, 0};
            poll(&p, 1, 20);
        }
        return false;
    }

private:
    xcb_connection_t *m_connection = nullptr;
};

// Launch to the first mapped window, in ms; -1 when none came. The program is ended lingerMs
// after its window is mapped.
double launch(
    MapWatcher &watcher, const QString &program, const QProcessEnvironment &env, int lingerMs = 0)
{
    watcher.drain();
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProgram(program);
    QElapsedTimer clock;
    clock.start();
    p.start();
    const bool mapped = watcher.waitForMap(20000);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    if (lingerMs > 0)
        p.waitForFinished(lingerMs);
    p.kill();
    p.waitForFinished(5000);
    return mapped ? ms : -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    QTextStream out(stdout);
    MapWatcher watcher;
    if (!watcher.open()) {
        out << "no X server: run under xvfb-run -a" << Qt::endl;
        return 1;
    }
    NeroviaTest::NetnsLab lab;
    const QString ns = lab.addNamespace(QStringLiteral("start"));
    if (ns.isEmpty() || !lab.addAddress(ns, QStringLiteral("lo"), QStringLiteral("10.81.0.1/8"))
        || !lab.enter(ns)) {
        out << "namespace: " << lab.lastError() << Qt::endl;
        return 1;
    }
    // A desktop session's runtime folder is a private tmpfs (/run/user/UID); the wizard keeps
    // its instance lock there, and a lock on a busy disk would measure the disk.
    QTemporaryDir runtime(QDir(QStringLiteral("/dev/shm")).exists()
            ? QStringLiteral("/dev/shm/bench_startup-XXXXXX")
            : QDir::tempPath() + QStringLiteral("/bench_startup-XXXXXX"));
    QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
    base.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    base.remove(QStringLiteral("QT_QPA_PLATFORM"));

    const QString bare = QStringLiteral(BENCH_WINDOW_PATH);
    // Other builds' wizards may be named, to set them beside the bare window in the same
    // rounds: each round launches every program once, in an order that rotates.
    QStringList wizards;
    for (int i = 2; i < argc; ++i)
        wizards.append(QString::fromLocal8Bit(argv[i]));
    if (wizards.isEmpty())
        wizards.append(QStringLiteral(WIZARD_PATH));
    const QStringList programs = QStringList {bare} + wizards;
    // Each program has a home of its own: no settings of anyone else's, and each wizard finds
    // the window size it remembered itself (another build's would be another size key).
    std::vector<std::unique_ptr<QTemporaryDir>> homes;
    QList<QProcessEnvironment> envs;
    for (qsizetype i = 0; i < programs.size(); ++i) {
        homes.push_back(std::make_unique<QTemporaryDir>());
        const QDir home(homes.back()->path());
        QProcessEnvironment env = base;
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral(".cache")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
        envs.append(env);
    }
    // One launch of each first, so that none pays for the cold disk cache in the figures; a
    // wizard's stays a second, as a user's earlier start does, long enough to remember its
    // window's size.
    for (qsizetype i = 0; i < programs.size(); ++i)
        launch(watcher, programs.at(i), envs.at(i), i == 0 ? 0 : 1000);
    const qsizetype n = programs.size();
    QList<QList<double>> times(n);
    QList<QList<double>> ratios(n);
    for (int round = 0; round < pairs; ++round) {
        QList<double> ms(n, 0);
        for (qsizetype k = 0; k < n; ++k) {
            const qsizetype which = (round + k) % n;
            ms[which] = launch(watcher, programs.at(which), envs.at(which));
            if (ms[which] < 0) {
                out << "round " << round + 1 << ": no window was mapped for " << programs.at(which)
                    << Qt::endl;
                return 1;
            }
        }
        QString line = QStringLiteral("round %1: bare %2 ms").arg(round + 1).arg(ms[0], 0, 'f', 1);
        for (qsizetype w = 1; w < n; ++w) {
            times[w].append(ms[w]);
            ratios[w].append(ms[w] / ms[0]);
            line += QStringLiteral(", wizard %1 %2 ms (%3)")
                        .arg(w)
                        .arg(ms[w], 0, 'f', 1)
                        .arg(ms[w] / ms[0], 0, 'f', 2);
        }
        times[0].append(ms[0]);
        out << line << Qt::endl;
    }
    out << QStringLiteral("median of %1 rounds: bare %2 ms")
               .arg(pairs)
               .arg(median(times[0]), 0, 'f', 1)
        << Qt::endl;
    for (qsizetype w = 1; w < n; ++w)
        out << QStringLiteral("wizard %1 (%2): %3 ms; median ratio %4")
                   .arg(w)
                   .arg(programs.at(w))
                   .arg(median(times[w]), 0, 'f', 1)
                   .arg(median(ratios[w]), 0, 'f', 2)
            << Qt::endl;
    return 0;
}
