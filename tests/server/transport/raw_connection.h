#pragma once
// A plain TCP connection to the test server from a chosen loopback address
// (127.0.0.x), the way another machine would connect: for the transport
// tests that send bytes no client would.

#include <QByteArray>
#include <QList>
#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// A plain socket from a chosen loopback address.
class Raw
{
public:
    Raw(const char* from, quint16 port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in src{};
        src.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &src.sin_addr);
        sockaddr_in dst{};
        dst.sin_family = AF_INET;
        dst.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &dst.sin_addr);
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&src), sizeof src) != 0 ||
            ::connect(m_fd, reinterpret_cast<sockaddr*>(&dst), sizeof dst) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~Raw()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;

    bool ok() const { return m_fd >= 0; }
    bool send(const QByteArray& bytes)
    {
        qsizetype at = 0;
        while (at < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.constData() + at, size_t(bytes.size() - at), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            at += n;
        }
        return true;
    }
    // Reads until the server closes or `waitMs` passes; true when it closed.
    bool readUntilClosed(int waitMs)
    {
        const std::chrono::steady_clock::time_point end =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        char buffer[65536];
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return true;
            m_got.append(buffer, int(n));
        }
        return false;
    }
    // Whether the server has closed the connection, without waiting.
    bool closedNow()
    {
        pollfd p{m_fd, POLLIN, 0};
        char buffer[65536];
        while (!m_ended && ::poll(&p, 1, 0) > 0) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                m_ended = true;
            else
                m_got.append(buffer, int(n));
        }
        return m_ended;
    }
    const QByteArray& got() const { return m_got; }
    QByteArray body() const { return m_got.mid(m_got.indexOf("\r\n\r\n") + 4); }
    QByteArray header(const QByteArray& name) const
    {
        for (const QByteArray& line : m_got.left(m_got.indexOf("\r\n\r\n")).split('\n'))
            if (line.toLower().startsWith(name.toLower() + ':'))
                return line.mid(name.size() + 1).trimmed();
        return QByteArray();
    }

private:
    int m_fd = -1;
    bool m_ended = false;
    QByteArray m_got;
};
