#pragma once
// The provider's web site for the update tests, with the provider's signing
// key and a version file maker: a real cpp-httplib server on
// a free loopback port, https with a throw-away certificate made here (or
// plain http), serving whatever files a test puts on it. One file can be
// held back after its first piece until the test releases it, so that a
// test acts in the middle of a transfer without guessing at timing.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <condition_variable>
#include <httplib.h>
#include <memory>
#include <mutex>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sodium.h>
#include <thread>

namespace updatetest {

// Where the provider publishes the files of client version 16.0.
inline const QString kFolder = QStringLiteral("/down/upload/soft/x86/16.0/c");
inline const QString kIniPath = kFolder + QStringLiteral("/clt.ini");
inline const QString kExePath = kFolder + QStringLiteral("/cltupdate.exe");
inline const QString kSigPath = kExePath + QStringLiteral(".sig");

// The provider's signing key: a fresh Ed25519 pair; signatures as the site
// publishes them (base64 of the detached signature, one line).
struct KeyPair
{
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    KeyPair() { crypto_sign_keypair(pk, sk); }
    QString publicKey() const
    {
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(pk), sizeof pk).toBase64());
    }
    QByteArray sign(const QByteArray& data) const
    {
        unsigned char sig[crypto_sign_BYTES];
        crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(data.constData()),
                             static_cast<unsigned long long>(data.size()), sk);
        return QByteArray(reinterpret_cast<const char*>(sig), sizeof sig).toBase64() + "\n";
    }
};

// The version file, "version" as text.
inline QByteArray versionFile(const QString& version, const QString& title = QStringLiteral("2026070101"),
                              const QString& content = QStringLiteral("增加：\n1.在线升级"))
{
    QJsonObject o{{"version", version}, {"title", title}, {"content", content}};
    return QJsonDocument(o).toJson();
}

// The "updater": a script that writes `marker`, padded so that it arrives
// in several pieces.
inline QByteArray updaterScript(const QString& marker)
{
    QByteArray script = QStringLiteral("#!/bin/sh\necho ran > '%1'\n").arg(marker).toUtf8();
    return script + "# " + QByteArray(300 * 1024, 'x') + "\n";
}

// A self-signed certificate for localhost and 127.0.0.1; the certificate
// file is also the authority file a client trusts.
inline bool makeCertificate(const QString& certPath, const QString& keyPath)
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    bool ok = key && cert;
    if (ok) {
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
        X509_set_issuer_name(cert, name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
        for (const auto& [nid, value] : {std::pair{NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1"},
                                         std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
            X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
            ok = ok && ext && X509_add_ext(cert, ext, -1) == 1;
            X509_EXTENSION_free(ext);
        }
        ok = ok && X509_sign(cert, key, EVP_sha256()) > 0;
    }
    if (ok) {
        BIO* certOut = BIO_new_file(QFile::encodeName(certPath).constData(), "w");
        BIO* keyOut = BIO_new_file(QFile::encodeName(keyPath).constData(), "w");
        ok = certOut && keyOut && PEM_write_bio_X509(certOut, cert) == 1 &&
             PEM_write_bio_PrivateKey(keyOut, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
        BIO_free(certOut);
        BIO_free(keyOut);
    }
    X509_free(cert);
    EVP_PKEY_free(key);
    return ok;
}

class TestSite
{
public:
    struct File
    {
        QByteArray body;
        bool withLength = true; // false: chunked, no Content-Length
        bool holdAfterFirstPiece = false;
        int status = 200;
    };

    explicit TestSite(bool tls)
    {
        if (tls) {
            m_cert = m_dir.filePath("site-cert.pem");
            const QString key = m_dir.filePath("site-key.pem");
            if (!makeCertificate(m_cert, key))
                return;
            m_server = std::make_unique<httplib::SSLServer>(QFile::encodeName(m_cert).constData(),
                                                            QFile::encodeName(key).constData());
        } else {
            m_server = std::make_unique<httplib::Server>();
        }
        if (!m_server->is_valid())
            return;
        m_server->Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
            serve(request, response);
        });
        m_port = m_server->bind_to_any_port("127.0.0.1");
        if (m_port <= 0)
            return;
        m_thread = std::thread([this] { m_server->listen_after_bind(); });
        // Ready once it accepts; the socket is bound already, so a client
        // that comes early waits in the backlog anyway.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!m_server->is_running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        m_base = QStringLiteral("%1://127.0.0.1:%2").arg(tls ? "https" : "http").arg(m_port);
    }

    ~TestSite()
    {
        release();
        if (m_server)
            m_server->stop();
        if (m_thread.joinable())
            m_thread.join();
    }

    bool isRunning() const { return !m_base.isEmpty(); }
    QString baseUrl() const { return m_base; }
    QString certificateFile() const { return m_cert; }

    void put(const QString& path, File file)
    {
        std::lock_guard lock(m_mutex);
        m_files.insert(path, std::move(file));
    }
    void remove(const QString& path)
    {
        std::lock_guard lock(m_mutex);
        m_files.remove(path);
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_files.clear();
        m_requests.clear();
        m_released = false;
    }
    int requests(const QString& path) const
    {
        std::lock_guard lock(m_mutex);
        return m_requests.value(path);
    }
    // Lets a held-back file go on.
    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_wake.notify_all();
    }

private:
    static constexpr size_t kPiece = 64 * 1024;

    void serve(const httplib::Request& request, httplib::Response& response)
    {
        const QString path = QString::fromStdString(request.path);
        File file;
        {
            std::lock_guard lock(m_mutex);
            m_requests[path] += 1;
            if (!m_files.contains(path)) {
                response.status = 404;
                response.set_content("<html><body>404 Not Found</body></html>", "text/html");
                return;
            }
            file = m_files.value(path);
        }
        response.status = file.status;
        auto body = std::make_shared<QByteArray>(file.body);
        const bool hold = file.holdAfterFirstPiece;
        auto provide = [this, body, hold](size_t offset, httplib::DataSink& sink) {
            if (offset >= size_t(body->size())) {
                sink.done();
                return true;
            }
            if (hold && offset > 0) {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_released; });
            }
            const size_t n = std::min(kPiece, size_t(body->size()) - offset);
            return sink.write(body->constData() + offset, n);
        };
        if (file.withLength) {
            response.set_content_provider(
                size_t(body->size()), "application/octet-stream",
                [provide](size_t offset, size_t, httplib::DataSink& sink) { return provide(offset, sink); });
        } else {
            response.set_chunked_content_provider(
                "application/octet-stream",
                [provide](size_t offset, httplib::DataSink& sink) { return provide(offset, sink); });
        }
    }

    QTemporaryDir m_dir;
    QString m_cert;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    QString m_base;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_released = false;
    QMap<QString, File> m_files;
    QMap<QString, int> m_requests;
};

} // namespace updatetest
