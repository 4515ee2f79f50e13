/*
 * Writes a key and self-signed certificate to disk as PEM, loads such a pair into an OpenSSL
 * server context, and computes the certificate's fingerprint. The functions are linked only by the
 * two files: makeSelfSigned() creates them, serverContext() reads both, and fingerprint() reads
 * the certificate alone. Failures that come from OpenSSL are put into words by opensslError(). A
 * context from serverContext() belongs to the caller, who gives it back through freeContext().
 */
#include "server/transport/tls.h"

#include <QFile>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <unistd.h>

namespace server::tls {

namespace {

// Takes the oldest entry off this thread's OpenSSL error queue, so a second call for the same
// failure reports the next entry or none.
QString opensslError()
{
    const unsigned long code = ERR_get_error();
    if (code == 0)
        return QStringLiteral("unknown OpenSSL error");
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return QString::fromLatin1(text);
}

struct FileCloser
{
    void operator()(FILE* f) const
    {
        if (f)
            std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Opens a new file (never an existing one) with `mode` permissions.
FilePtr createFile(const QString& path, mode_t mode, QString* error)
{
    // O_EXCL makes the call fail when the path exists. The mode applies from the moment of
    // creation, so a key file is at no time readable by other users.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        *error = QStringLiteral("cannot create %1 (it may exist already)").arg(path);
        return nullptr;
    }
    FilePtr f(::fdopen(fd, "w"));
    // Without a FILE nothing owns the descriptor yet, so it is closed here; otherwise fclose()
    // closes it.
    if (!f) {
        ::close(fd);
        *error = QStringLiteral("cannot write %1").arg(path);
    }
    return f;
}

} // namespace

bool makeSelfSigned(const QString& certPath, const QString& keyPath, const QString& commonName,
                    QString* error)
{
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
    if (!key || !cert) {
        *error = opensslError();
        return false;
    }
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    serial[0] &= 0x7f; // a positive serial number
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get()));
    BN_free(number);
    // The field counts from zero: 2 stands for X.509 version 3.
    X509_set_version(cert.get(), 2);
    // Valid from a day ago, so that a client whose clock runs behind does not find the certificate
    // not yet valid. The end is 7300 days ahead, 630,720,000 seconds, which fits even a 32-bit
    // long.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24 * 3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), long(20) * 365 * 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    const QByteArray cn = commonName.toUtf8().left(64);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(cn.constData()), int(cn.size()), -1, 0);
    // Issuer and subject are the same name, as self-signed means. The signature below covers all
    // the fields, so any new field or extension must be set before it.
    X509_set_issuer_name(cert.get(), name);
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) {
        *error = opensslError();
        return false;
    }

    FilePtr keyFile = createFile(keyPath, 0600, error);
    if (!keyFile)
        return false;
    if (!PEM_write_PrivateKey(keyFile.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr)) {
        *error = opensslError();
        return false;
    }
    // Writes to a FILE are buffered, so a full disk may show only at the flush. Both files are
    // flushed before success is reported.
    FilePtr certFile = createFile(certPath, 0644, error);
    if (!certFile || !PEM_write_X509(certFile.get(), cert.get()) || std::fflush(certFile.get()) != 0 ||
        std::fflush(keyFile.get()) != 0) {
        // When createFile() failed it has already set a message, which is kept.
        if (error->isEmpty())
            *error = QStringLiteral("cannot write %1: %2").arg(certPath, opensslError());
        // A key without its certificate would stop the next start from
        // making a new pair.
        keyFile.reset();
        QFile::remove(keyPath);
        // `certFile` is null when the certificate could not be created, perhaps because one exists
        // already; that file is not ours and stays.
        if (certFile) {
            certFile.reset();
            QFile::remove(certPath);
        }
        return false;
    }
    return true;
}

// The three checks run in order and the first failure sets the message. All failures meet at the
// single SSL_CTX_free() below.
SSL_CTX* serverContext(const QString& certPath, const QString& keyPath, QString* error)
{
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx) {
        *error = opensslError();
        return nullptr;
    }
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_options(ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
    // A kept-alive connection between calls holds no record buffers: with
    // thousands of them open that is most of their memory.
    SSL_CTX_set_mode(ctx, SSL_MODE_RELEASE_BUFFERS);
    // A reply a worker began is finished by the loop from its moved string.
    SSL_CTX_set_mode(ctx, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // A session resumes from the ticket its client holds; a cache on the
    // server would hold memory for each of thousands of connections.
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
    const QByteArray cert = QFile::encodeName(certPath);
    const QByteArray key = QFile::encodeName(keyPath);
    // The file holds the server's own certificate first, followed by any intermediate ones, which
    // are sent to the clients with it.
    if (SSL_CTX_use_certificate_chain_file(ctx, cert.constData()) != 1) {
        *error = QStringLiteral("cannot load the certificate %1: %2").arg(certPath, opensslError());
    } else if (SSL_CTX_use_PrivateKey_file(ctx, key.constData(), SSL_FILETYPE_PEM) != 1) {
        *error = QStringLiteral("cannot load the key %1: %2").arg(keyPath, opensslError());
    } else if (SSL_CTX_check_private_key(ctx) != 1) {
        *error = QStringLiteral("the key %1 does not belong to the certificate %2").arg(keyPath, certPath);
    } else {
        return ctx;
    }
    SSL_CTX_free(ctx);
    return nullptr;
}

void freeContext(SSL_CTX* context)
{
    // Drops one reference and accepts null. Connections still open hold references of their own,
    // so the context lives until the last of them is freed.
    SSL_CTX_free(context);
}

// Reads the first certificate in the file, which in a chain is the server's own. The hash is of
// the decoded certificate, so the layout of the PEM text does not matter. SHA-256 gives 32 bytes,
// hence 95 characters with the colons. The result is empty when the file cannot be opened or
// parsed.
QString fingerprint(const QString& certPath)
{
    FILE* f = std::fopen(QFile::encodeName(certPath).constData(), "r");
    if (!f)
        return QString();
    X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    if (!cert)
        return QString();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    X509_digest(cert, EVP_sha256(), digest, &length);
    X509_free(cert);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex(':').toUpper());
}

} // namespace server::tls
