/*
 * Seals short texts with libsodium's secret box and opens them again, using one key file per user.
 * protectText and unprotectText both make sure the library is initialised, then load the key from
 * disk for each call and wipe their copy after use. Only sealing may create the key file. The key
 * path is the one setting shared between threads, and it is read and set under a lock.
 */
#include "platform/os/secret_box.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>
#include <sodium.h>

namespace os {

namespace {

const QString kMark = QStringLiteral("sbx1:");

QMutex g_lock;
QString g_keyPath; // guarded by g_lock

bool sodiumReady()
{
    // The static makes the initialisation run once, even with several threads. sodium_init gives 1
    // when the library was already initialised, hence the test for >= 0.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

QString defaultKeyPath()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/lishu/secret.key");
}

// Reads the key; with `create`, makes a new one when the file is missing.
// The file is created with owner-only permissions before a byte is written,
// and never replaced: a second process that races us reads the winner's key.
bool loadKey(QByteArray& key, bool create, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QString path = secretKeyPath();
    // The second pass is for a lost race: when another process creates the file between our read
    // and our NewOnly open, the next pass reads that key. If the file can be neither read nor
    // made, both passes fail and the error below is reported.
    for (int attempt = 0; attempt < 2; ++attempt) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            // Asks for one byte more than a key has, so that a file that is too long shows up as a
            // wrong size instead of being cut to a valid one.
            key = file.read(crypto_secretbox_KEYBYTES + 1);
            if (key.size() != int(crypto_secretbox_KEYBYTES))
                return fail(QStringLiteral("密钥文件无效：%1").arg(path));
            return true;
        }
        if (!create)
            return fail(QStringLiteral("密钥文件不存在：%1").arg(path));
        const QString dir = QFileInfo(path).absolutePath();
        if (!QDir().mkpath(dir))
            return fail(QStringLiteral("无法创建密钥目录：%1").arg(dir));
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            continue; // made by someone else meanwhile, or not writable: read it again
        QByteArray fresh(crypto_secretbox_KEYBYTES, '\0');
        crypto_secretbox_keygen(reinterpret_cast<unsigned char*>(fresh.data()));
        const bool written = out.write(fresh) == fresh.size() && out.flush();
        out.close();
        if (!written) {
            // A partly written file must not stay: later calls would find it, refuse its size and
            // never make a new key.
            QFile::remove(path);
            sodium_memzero(fresh.data(), size_t(fresh.size()));
            return fail(QStringLiteral("无法写入密钥文件：%1").arg(path));
        }
        key = fresh;
        sodium_memzero(fresh.data(), size_t(fresh.size()));
        return true;
    }
    return fail(QStringLiteral("无法创建密钥文件：%1").arg(path));
}

} // namespace

QString secretKeyPath()
{
    QMutexLocker lock(&g_lock);
    return g_keyPath.isEmpty() ? defaultKeyPath() : g_keyPath;
}

void setSecretKeyPath(const QString& path)
{
    QMutexLocker lock(&g_lock);
    g_keyPath = path;
}

bool protectText(const QString& plain, QString& sealed, QString* error)
{
    if (!sodiumReady()) {
        if (error)
            *error = QStringLiteral("加密库初始化失败");
        return false;
    }
    QByteArray key;
    if (!loadKey(key, true, error))
        return false;
    const QByteArray message = plain.toUtf8();
    // The layout is nonce, then authentication tag, then encrypted text: 24 + 16 bytes ahead of
    // the message. A 5-byte message gives 45 bytes, or 60 characters of Base64. unprotectText
    // relies on the same order.
    QByteArray out(int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + message.size(), '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    // A nonce must not be used twice under one key, so each call draws a new random one; sealing
    // the same text twice therefore gives different results.
    randombytes_buf(bytes, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(bytes + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()),
                          bytes, reinterpret_cast<const unsigned char*>(key.constData()));
    sodium_memzero(key.data(), size_t(key.size()));
    sealed = kMark + QString::fromLatin1(out.toBase64());
    return true;
}

bool isProtectedText(const QString& stored)
{
    return stored.startsWith(kMark);
}

QString unprotectText(const QString& stored)
{
    if (!isProtectedText(stored))
        return stored;
    if (!sodiumReady())
        return QString();
    const QByteArray box =
        QByteArray::fromBase64(stored.mid(kMark.size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Text that is not valid Base64 decodes to nothing and is caught here too. Exactly 40 bytes is
    // allowed, being a sealed empty text; a smaller size would make the lengths below negative.
    if (box.size() < int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return QString();
    QByteArray key;
    // No key is created here, since a new one could not open a box sealed under the old one.
    if (!loadKey(key, false, nullptr))
        return QString();
    const auto* bytes = reinterpret_cast<const unsigned char*>(box.constData());
    QByteArray plain(box.size() - int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES), '\0');
    const int rc = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                              bytes + crypto_secretbox_NONCEBYTES,
                                              size_t(box.size()) - crypto_secretbox_NONCEBYTES, bytes,
                                              reinterpret_cast<const unsigned char*>(key.constData()));
    sodium_memzero(key.data(), size_t(key.size()));
    // The tag did not match: the key is a different one or the bytes were changed, so the buffer
    // is not used.
    if (rc != 0)
        return QString();
    return QString::fromUtf8(plain);
}

} // namespace os
