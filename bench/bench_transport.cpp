// The server's transport under many connections, against a real
// lishu-server serving HTTPS (as shipped) on a free loopback port:
//
//   1. idle kept-alive TLS connections held (default 10,000, from 100
//      addresses): the server's memory and threads, a call meanwhile, and
//      whether every one of them still answers;
//   2. a login and a first page while connections from 100 addresses
//      (default 1,000) trickle half-requests: p50/p99 beside the same
//      without them;
//   3. TLS handshakes per minute of an operator who calls every few
//      seconds, with the keep-alive time as shipped and with 2 s.
//
// The cheapest call and page reads per second are bench_server's (the same
// transport, in process).
//
//   bench_transport [--idle 10000] [--trickle 1000] [--logins 30] [--operator-seconds 30]

#include "support/rpc_client.h"
#include "support/test_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTextStream>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <random>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using testsupport::RpcClient;
using testsupport::TestServer;

namespace {

// QTextStream has no lock of its own, so only the main thread writes here; the worker threads
// report through atomics.
QTextStream out(stdout);
using Clock = std::chrono::steady_clock;

// Sent by each request built on a raw TlsLink, so those connections share one session id and
// differ by source address alone. The logins go through RpcClient, which has its own id.
const QByteArray kSession = "20260609_120000000_0123456789ABCDEF012";

// The length 5 counts the body ["x"]: two brackets, two quotes and the letter. HTTP/1.1 keeps the
// connection open unless a header says otherwise, so none is sent for it.
std::string echoRequest()
{
    return "POST /rpc/EchoString HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Lishu-Session: " + kSession.toStdString() +
           "\r\nContent-Type: application/json\r\nContent-Length: 5\r\n\r\n[\"x\"]";
}

// "127.0.<net>.<1..100>": one of 100 client addresses.
std::string address(int net, int i)
{
    return "127.0." + std::to_string(net) + "." + std::to_string(i % 100 + 1);
}

// One blocking TLS connection from a chosen loopback address.
class TlsLink
{
public:
    TlsLink() = default;
    // The destructor frees the descriptor and the TLS state, so a copy would release both twice. A
    // vector built with its final size constructs its links in place and needs no copy.
    TlsLink(const TlsLink&) = delete;
    TlsLink& operator=(const TlsLink&) = delete;
    ~TlsLink() { close(); }

    bool open(SSL_CTX* ctx, const std::string& from, int port)
    {
        // A link can be opened again after a failure; dropping what it still holds first keeps the
        // old descriptor from leaking.
        close();
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays 0, so bind fixes only the source address and the kernel picks a free
        // port.
        sockaddr_in src{};
        src.sin_family = AF_INET;
        ::inet_pton(AF_INET, from.c_str(), &src.sin_addr);
        sockaddr_in dst{};
        dst.sin_family = AF_INET;
        dst.sin_port = htons(uint16_t(port));
        ::inet_pton(AF_INET, "127.0.0.1", &dst.sin_addr);
        // TCP_NODELAY sends small writes at once instead of gathering them, which matters for the
        // one-byte trickle and for timing short calls.
        const int one = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // A read that hears nothing for 60 seconds fails, so a silent server makes the handshake
        // or readReply return false instead of blocking its thread for good.
        timeval wait{60, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&src), sizeof src) != 0 ||
            ::connect(m_fd, reinterpret_cast<sockaddr*>(&dst), sizeof dst) != 0) {
            close();
            return false;
        }
        m_ssl = SSL_new(ctx);
        SSL_set_fd(m_ssl, m_fd);
        // m_ssl is already set here, so a failed handshake must go through close(); otherwise
        // isOpen() would report a usable link.
        if (SSL_connect(m_ssl) != 1) {
            close();
            return false;
        }
        return true;
    }

    // True from a successful open() until this side closes the link. It does not notice that the
    // server has hung up; closedByServer() asks the socket for that.
    bool isOpen() const { return m_ssl != nullptr; }

    // On a blocking socket SSL_write in its default mode returns success only once all bytes are
    // written, so a smaller result means failure. A link that never opened also returns false,
    // which lets the tricklers treat it like one that has ended.
    bool send(const std::string& bytes)
    {
        return m_ssl && SSL_write(m_ssl, bytes.data(), int(bytes.size())) == int(bytes.size());
    }

    // Reads one reply; false when the connection ended first.
    bool readReply()
    {
        // Bytes past the end of the reply are dropped with this buffer, so a link may have only
        // one request outstanding at a time.
        std::string got;
        char buffer[16384];
        size_t headerEnd = std::string::npos;
        size_t length = 0;
        while (m_ssl) {
            if (headerEnd == std::string::npos) {
                headerEnd = got.find("\r\n\r\n");
                if (headerEnd != std::string::npos) {
                    // The number starts 16 characters on, after "Content-Length: ", and stoul
                    // stops at the line end. The comparison with headerEnd rejects a match inside
                    // the body as well as no match (npos); both count as an empty body.
                    const size_t at = got.find("Content-Length: ");
                    length = at < headerEnd ? std::stoul(got.substr(at + 16)) : 0;
                    headerEnd += 4;
                }
            }
            // With 120 header bytes, the blank line included, and a length of 5, the reply is
            // complete at 125 bytes. Testing before the read matters: another SSL_read after a
            // complete reply would block until the timeout.
            if (headerEnd != std::string::npos && got.size() >= headerEnd + length)
                return true;
            const int n = SSL_read(m_ssl, buffer, sizeof buffer);
            if (n <= 0)
                break;
            got.append(buffer, size_t(n));
        }
        // Closing here makes isOpen() false, so later passes skip a link whose reply was cut
        // short.
        close();
        return false;
    }

    // Whether the server has closed the connection while it was idle.
    bool closedByServer() const
    {
        if (!m_ssl)
            return true;
        // The zero timeout makes this a glance, not a wait. The answer holds only between calls,
        // when no reply is due.
        pollfd p{m_fd, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0; // an idle connection turns readable only when it ends
    }

    void close()
    {
        // SSL_set_fd leaves the descriptor in the caller's hands, so SSL_free does not close it
        // and both steps are needed. Resetting both members makes a second close(), such as the
        // destructor's, harmless.
        if (m_ssl)
            SSL_free(m_ssl);
        m_ssl = nullptr;
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
    SSL* m_ssl = nullptr;
};

struct ProcStatus
{
    // Memory figures are in the kernel's kB, which are 1024 bytes. The peak covers the process's
    // whole life, not just one phase.
    qint64 rssKiB = 0;
    qint64 peakKiB = 0;
    int threads = 0;
};

// Returns all zeros when the process has no readable status file, for example because it has
// ended.
ProcStatus status(qint64 pid)
{
    ProcStatus s;
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return s;
    for (const QByteArray& line : f.readAll().split('\n')) {
        // For "VmRSS:   123456 kB" this cuts after the colon, trims, and keeps the first word,
        // 123456.
        const QByteArray value = line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0);
        if (line.startsWith("VmRSS:"))
            s.rssKiB = value.toLongLong();
        else if (line.startsWith("VmHWM:"))
            s.peakKiB = value.toLongLong();
        else if (line.startsWith("Threads:"))
            s.threads = value.toInt();
    }
    return s;
}

// Takes the vector by value because it sorts it. The index is p times the size, rounded down: 500
// values give index 495 for p99, while 30 give 29, the largest. With no values it returns 0, which
// is then not a measurement.
double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// Runs `count` jobs on 8 threads.
template <typename Job> void inParallel(int count, Job job)
{
    // The threads draw indexes from this counter, so each index runs once and a slow job holds up
    // only its own thread. The one job object is shared by all eight, so it may touch only its own
    // index's data or atomics.
    std::atomic<int> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = next++; i < count; i = next++)
                job(i);
        });
    for (std::thread& t : threads)
        t.join();
}

void idleConnections(TestServer& server, SSL_CTX* ctx, int count)
{
    out << QStringLiteral("\n== %1 idle kept-alive TLS connections from 100 addresses ==\n").arg(count);
    out.flush();
    const ProcStatus before = status(server.processId());
    // The links live until the function returns, so the connections stay open across the memory
    // reading, the probe's calls and the second pass.
    std::vector<TlsLink> links(static_cast<size_t>(count));
    std::atomic<int> opened{0};
    QElapsedTimer timer;
    timer.start();
    const std::string request = echoRequest();
    inParallel(count, [&](int i) {
        TlsLink& link = links[size_t(i)];
        if (link.open(ctx, address(10, i), server.port()) && link.send(request) && link.readReply())
            ++opened;
    });
    const double openSeconds = timer.elapsed() / 1000.0;
    // Taken before the probe connects, so the growth since the first reading belongs to the held
    // connections alone.
    const ProcStatus held = status(server.processId());

    // A call of another client meanwhile, on its own kept-alive connection.
    TlsLink probe;
    std::vector<double> calls;
    if (probe.open(ctx, "127.0.0.1", server.port()))
        for (int i = 0; i < 500; ++i) {
            QElapsedTimer t;
            t.start();
            if (!probe.send(request) || !probe.readReply())
                break;
            calls.push_back(t.nsecsElapsed() / 1e6);
        }

    // The second request on the same connections shows whether they survived the wait, since
    // nothing here reopens a link.
    std::atomic<int> answered{0};
    inParallel(count, [&](int i) {
        TlsLink& link = links[size_t(i)];
        if (link.isOpen() && link.send(request) && link.readReply())
            ++answered;
    });
    const ProcStatus after = status(server.processId());

    out << QStringLiteral("  opened and called once: %1 of %2 in %3 s\n")
               .arg(opened)
               .arg(count)
               .arg(openSeconds, 0, 'f', 1);
    // Growth is divided by the connections that opened, not by those asked for: from 20,480 to
    // 120,480 KB with 10,000 open is 10.0 KB each.
    out << QStringLiteral(
               "  server memory: %1 MB before, %2 MB holding them (%3 KB each), peak %4 MB "
               "(target < 200 MB; the old transport could not hold them: a thread each, 32 threads)\n")
               .arg(before.rssKiB / 1024)
               .arg(held.rssKiB / 1024)
               .arg(opened > 0 ? double(held.rssKiB - before.rssKiB) / opened : 0.0, 0, 'f', 1)
               .arg(std::max(held.peakKiB, after.peakKiB) / 1024);
    out << QStringLiteral("  server threads: %1 before, %2 holding them (no thread per connection)\n")
               .arg(before.threads)
               .arg(held.threads);
    out << QStringLiteral("  a call meanwhile on another kept-alive connection: p50 %1 ms, p99 %2 ms\n")
               .arg(percentile(calls, 0.5), 0, 'f', 3)
               .arg(percentile(calls, 0.99), 0, 'f', 3);
    out << QStringLiteral("  all still kept alive and answering: %1 of %2\n").arg(answered).arg(opened);
    out.flush();
}

// Login dialog and the first page of the room list, each on a new client:
// the whole, and the whole less the password check (a 64 MiB hash that
// costs the same on any transport).
struct LoginTimes
{
    // Both lists are in milliseconds and get one entry per successful round, so equal indexes
    // belong to the same round.
    std::vector<double> whole;
    std::vector<double> transport;
};

LoginTimes logins(TestServer& server, int rounds)
{
    LoginTimes times;
    const QByteArray page =
        QJsonDocument(QJsonArray{protocol::stringArray({"0", "aa_adr", "*", "adrid asc", "1", ""})})
            .toJson(QJsonDocument::Compact);
    const QString id = QString::number(server.adminStaffId());
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        // A new client in each round makes the connection setup part of the measured time.
        RpcClient client(server.port(), server.host(), server.certificateFingerprint());
        QString why = client.checkState();
        const testsupport::RpcReply account = client.call(QStringLiteral("XT_LoginAccout"), QJsonArray{1});
        // The two readings bracket XT_LoginUser, and the difference is taken off the whole: 180 ms
        // in total with 120 ms in that call leaves 60 ms. The call's own network time is taken off
        // with it.
        const qint64 beforePassword = t.nsecsElapsed();
        const testsupport::RpcReply user = client.callArray(
            QStringLiteral("XT_LoginUser"), {"1", id, id, server.adminPassword(), "1", client.sessionId()});
        const qint64 password = t.nsecsElapsed() - beforePassword;
        const testsupport::RpcReply r = client.post(QStringLiteral("AA_GetDataSet"), page);
        // A failed round is reported and enters neither list, so the percentiles cover successes
        // only and the printed round count can be lower than requested.
        if (!why.isEmpty() || account.isError() || user.at(0).toInt() >= 2 || !r.transportOk ||
            r.httpStatus != 200) {
            std::fprintf(stderr, "login round %d failed: %s %s %s\n", i, qPrintable(why),
                         qPrintable(user.describe()), qPrintable(r.describe()));
            continue;
        }
        times.whole.push_back(t.nsecsElapsed() / 1e6);
        times.transport.push_back((t.nsecsElapsed() - password) / 1e6);
    }
    return times;
}

void trickledLogins(TestServer& server, SSL_CTX* ctx, int count, int rounds)
{
    out << QStringLiteral("\n== login and first page while %1 connections from 100 addresses trickle "
                          "half-requests ==\n")
               .arg(count);
    out.flush();
    // The baseline must be taken before any trickling connection opens. It uses a third of the
    // rounds but at least 5: 30 gives 10, and 12 gives 5.
    const LoginTimes quiet = logins(server, std::max(5, rounds / 3));

    // The head promises 1000 body bytes and delivers one. At a byte a second the rest would take
    // 999 seconds, so the server is left holding an unfinished request.
    const std::string head =
        "POST /rpc/EchoString HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Lishu-Session: " + kSession.toStdString() +
        "\r\nContent-Length: 1000\r\n\r\n[";
    std::vector<TlsLink> links(static_cast<size_t>(count));
    inParallel(count, [&](int i) {
        if (links[size_t(i)].open(ctx, address(20, i), server.port()))
            links[size_t(i)].send(head);
    });
    std::atomic<bool> stop{false};
    std::atomic<int> reopened{0};
    // One byte a second on each; those the server ends at its request
    // deadline start again.
    std::vector<std::thread> tricklers;
    // Thread t serves links t, t + 4, t + 8 and so on, so no two threads touch the same link,
    // which has no lock.
    for (int t = 0; t < 4; ++t)
        tricklers.emplace_back([&, t] {
            while (!stop) {
                // The deadline is set before the pass, so the time spent sending counts towards
                // the second; a pass that takes longer is followed by no wait.
                const Clock::time_point next = Clock::now() + std::chrono::seconds(1);
                for (int i = t; i < count && !stop; i += 4) {
                    TlsLink& link = links[size_t(i)];
                    if (!link.send(" ")) {
                        // To the server a new connection is a new request, so the head has to go
                        // out again before more body bytes.
                        if (link.open(ctx, address(20, i), server.port()))
                            link.send(head);
                        ++reopened;
                    }
                }
                // Sleeping in short steps lets the thread notice the stop flag within about 50 ms.
                while (!stop && Clock::now() < next)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    const ProcStatus during = status(server.processId());
    const LoginTimes loaded = logins(server, rounds);
    // The threads use links, stop and reopened by reference, so they must be joined before this
    // function returns; the join also makes the reopened count final.
    stop = true;
    for (std::thread& t : tricklers)
        t.join();

    auto line = [](const char* what, const LoginTimes& t) {
        out << QStringLiteral("  %1: p50 %2 ms, p99 %3 ms; less the password check p50 %4 ms, p99 %5 ms (%6 "
                              "rounds)\n")
                   .arg(QString::fromLatin1(what))
                   .arg(percentile(t.whole, 0.5), 0, 'f', 1)
                   .arg(percentile(t.whole, 0.99), 0, 'f', 1)
                   .arg(percentile(t.transport, 0.5), 0, 'f', 1)
                   .arg(percentile(t.transport, 0.99), 0, 'f', 1)
                   .arg(t.whole.size());
    };
    line("without them", quiet);
    line("with them   ", loaded);
    out << "  (target p99 < 500 ms; the old transport took 8.4 s with 100 of them)\n";
    out << QStringLiteral("  trickling connections ended by the request deadline and opened again: %1; "
                          "server threads %2, memory %3 MB\n")
               .arg(reopened.load())
               .arg(during.threads)
               .arg(during.rssKiB / 1024);
    out.flush();
}

// An operator who calls every 1 to 6 seconds through a client that, like
// the desktop client, reuses its connection while the server keeps it.
int operatorHandshakes(TestServer& server, SSL_CTX* ctx, int seconds, int* actions)
{
    // The fixed seed gives both keep-alive settings the same sequence of pauses, so their
    // handshake counts can be compared.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> think(1000, 6000);
    TlsLink link;
    int handshakes = 0;
    *actions = 0;
    const std::string request = echoRequest();
    const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        // A link not yet opened counts as closed, so the first action opens the connection and is
        // counted as a handshake too.
        if (link.closedByServer()) {
            link.close();
            if (!link.open(ctx, "127.0.0.1", server.port()))
                break;
            ++handshakes;
        }
        // A failed call still counts as an action; closing the link makes the next one pay for a
        // new handshake.
        if (!link.send(request) || !link.readReply())
            link.close();
        ++*actions;
        // Pauses reach at most 6 seconds, well inside a 60-second keep-alive, while about four in
        // five exceed 2 seconds. The last pause may run past the end time.
        std::this_thread::sleep_for(std::chrono::milliseconds(think(random)));
    }
    return handshakes;
}

void operatorSession(TestServer& server, SSL_CTX* ctx, int seconds)
{
    out << QStringLiteral("\n== TLS handshakes of an operator calling every 1-6 s for %1 s ==\n")
               .arg(seconds);
    out.flush();
    for (const int keepAlive : {60, 2}) {
        // The arguments are set first because the restart is what puts them into effect.
        server.setServeArgs({"--keep-alive-timeout", QString::number(keepAlive)});
        if (!server.restart()) {
            std::fprintf(stderr, "restart failed: %s\n", qPrintable(server.errorString()));
            return;
        }
        int actions = 0;
        const int handshakes = operatorHandshakes(server, ctx, seconds, &actions);
        // The rate is scaled to a minute from the requested duration: 8 handshakes in 30 seconds
        // print as 16.0.
        out << QStringLiteral("  keep-alive %1 s%2: %3 handshakes for %4 actions (%5 a minute)\n")
                   .arg(keepAlive)
                   .arg(keepAlive == 60 ? QStringLiteral(" (as shipped)")
                                        : QStringLiteral(" (the old server)"))
                   .arg(handshakes)
                   .arg(actions)
                   .arg(handshakes * 60.0 / seconds, 0, 'f', 1);
        out.flush();
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int idle = 10000;
    int trickle = 1000;
    int rounds = 30;
    int operatorSeconds = 30;
    const QStringList args = app.arguments();
    // Options are read in pairs; an unknown name or a lone last argument is ignored. Text that is
    // not a number becomes 0, which skips the phase that needs it.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const int value = args[i + 1].toInt();
        if (args[i] == "--idle")
            idle = value;
        else if (args[i] == "--trickle")
            trickle = value;
        else if (args[i] == "--logins")
            rounds = value;
        else if (args[i] == "--operator-seconds")
            operatorSeconds = value;
    }
    // The client side needs a file per connection too.
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    // Raises the soft limit to the hard one, which needs no privilege. It comes before the server
    // is created because a child process inherits the limits in force when it starts.
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);

    TestServer::Options o;
    o.tls = true;
    o.store = TestServer::Options::Store::SQLite;
    // The defaults give 10000 + 1000 + 100 = 11100 connections in total and 100 + 10 + 50 = 160
    // per address. The spare covers the probe, the logins and the rounding down of the divisions.
    // The 600-second keep-alive is there so that idle links are not dropped while the others are
    // still being opened.
    o.serveArgs = {"--max-connections",         QString::number(idle + trickle + 100),
                   "--connections-per-address", QString::number(idle / 100 + trickle / 100 + 50),
                   "--keep-alive-timeout",      "600"};
    TestServer server(o);
    if (!server.isRunning()) {
        std::fprintf(stderr, "bench_transport: the server did not start: %s\n%s\n",
                     qPrintable(server.errorString()), qPrintable(server.serverOutput()));
        return 1;
    }
    out << QStringLiteral("bench_transport: lishu-server over HTTPS on 127.0.0.1:%1\n").arg(server.port());

    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr); // a throw-away server of this run
    // Lets OpenSSL give back an idle connection's read and write buffers, which keeps this process
    // small while it holds thousands of links.
    SSL_CTX_set_mode(ctx, SSL_MODE_RELEASE_BUFFERS);

    if (idle > 0)
        idleConnections(server, ctx, idle);
    if (trickle > 0 && rounds > 0)
        trickledLogins(server, ctx, trickle, rounds);
    if (operatorSeconds > 0)
        operatorSession(server, ctx, operatorSeconds);
    // Each phase closes its own links before it returns, so none of them still uses the context
    // here.
    SSL_CTX_free(ctx);
    return 0;
}
