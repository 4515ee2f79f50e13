/*
 * Fetches the updater into memory, then its signature, and writes the file only when the signature
 * verifies over exactly the received bytes. DownloadUpdater runs these steps in order on one HTTP
 * client and reports through a DownloadOutcome; it blocks its thread and calls the progress
 * function on it. StartUpdater is a separate step that checks no signature itself, so it belongs
 * after a download that ended with an empty error text and was not cancelled.
 */
#include "client/update/updater_download.h"

#include "client/connection/http_text.h"
#include "client/update/update_settings.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <httplib.h>
#include <sodium.h>

#include <cstring>

namespace update {

namespace {

// A signature is one short line; anything longer is no signature.
constexpr size_t kMaxSignatureBytes = 4096;

QString transportText(httplib::Error error)
{
    return QString::fromStdString(httplib::to_string(error));
}

// Only https: the updater and its signature must come from the provider's
// authenticated site.
bool httpsTarget(const QString& url, std::string& base, std::string& target)
{
    if (!url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return false;
    return SplitHttpUrl(url, base, target);
}

void configure(httplib::Client& client, const QString& caFile)
{
    client.set_connection_timeout(5, 0);
    // The ten minutes limit each wait for data, not the transfer as a whole, so a slow download
    // that keeps delivering goes on.
    client.set_read_timeout(600, 0);
    client.set_write_timeout(30, 0);
    // A redirect could lead off the https site; the provider serves the
    // files at their own addresses.
    client.set_follow_location(false);
    client.set_url_encode(false);
    client.enable_server_certificate_verification(true);
    if (!caFile.isEmpty())
        client.set_ca_cert_path(caFile.toStdString());
}

const httplib::Headers& requestHeaders()
{
    static const httplib::Headers headers{
        {"Accept", "text/javascript, text/html, application/xml, text/xml"},
        {"Accept-Charset", "UTF-8;"},
        {"Accept-Language", "zh-CN"},
    };
    return headers;
}

qint64 announcedLength(const httplib::Response& response)
{
    if (!response.has_header("Content-Length"))
        return -1;
    // Text that is no number, or a negative one, counts as not announced: "2048" gives 2048, "abc"
    // and "-5" both give -1.
    bool ok = false;
    const qint64 length = QString::fromStdString(response.get_header_value("Content-Length")).toLongLong(&ok);
    return ok && length >= 0 ? length : -1;
}

bool decodeKey(const QString& base64, unsigned char (&key)[crypto_sign_PUBLICKEYBYTES])
{
    // Aborting on errors makes a stray character fail the key instead of being skipped. The size
    // test then guards the fixed-size copy below.
    const auto decoded =
        QByteArray::fromBase64Encoding(base64.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || (*decoded).size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    std::memcpy(key, (*decoded).constData(), crypto_sign_PUBLICKEYBYTES);
    return true;
}

} // namespace

bool VerifyDetachedSignature(const QByteArray& data, const QByteArray& signatureText,
                             const QString& publicKeyBase64)
{
    // sodium_init returns 1 when the library is already initialised, so repeated calls pass and
    // only a real failure is negative.
    if (sodium_init() < 0)
        return false;
    unsigned char key[crypto_sign_PUBLICKEYBYTES];
    if (!decodeKey(publicKeyBase64, key))
        return false;
    const auto signature =
        QByteArray::fromBase64Encoding(signatureText.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!signature || (*signature).size() != crypto_sign_BYTES)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>((*signature).constData()),
                                       reinterpret_cast<const unsigned char*>(data.constData()),
                                       static_cast<unsigned long long>(data.size()), key) == 0;
}

DownloadOutcome DownloadUpdater(const DownloadRequest& request, const DownloadProgressFn& progress)
{
    DownloadOutcome outcome;
    // Preset so that every early return below reports "no update file" by itself; only success and
    // cancelling clear it, and file or transport failures replace it.
    outcome.errorText = NoUpdateFileText;
    // Done before the request is even checked, so a refused request also leaves no old updater. If
    // the old file cannot be deleted, nothing is downloaded.
    if (QFileInfo::exists(request.targetPath) && !QFile::remove(request.targetPath)) {
        outcome.errorText = NetworkErrorText + QStringLiteral("旧的升级程序无法删除：") + request.targetPath;
        return outcome;
    }
    std::string base, target, signatureTarget;
    // The suffix is added to the whole address: ".../cltupdate.exe" is paired with
    // ".../cltupdate.exe.sig". Both calls write the same base, since only the end of the path
    // differs, and so one client can serve both requests.
    if (request.targetPath.isEmpty() || request.publicKey.trimmed().isEmpty() ||
        !httpsTarget(request.url, base, target) ||
        !httpsTarget(request.url + UpdateSignatureSuffix, base, signatureTarget))
        return outcome;

    httplib::Client client(base);
    if (!client.is_valid())
        return outcome;
    configure(client, request.caFile);

    QByteArray body;
    qint64 length = -1;
    bool stopped = false;
    const httplib::Result result = client.Get(
        target, requestHeaders(),
        [&length](const httplib::Response& response) {
            length = announcedLength(response);
            return true;
        },
        [&](const char* data, size_t size) {
            body.append(data, qsizetype(size));
            // The current piece is already counted: after pieces of 1000 and 500 bytes the
            // callback gets 1000, then 1500.
            if (progress && !progress(length, body.size())) {
                stopped = true;
                return false;
            }
            return true;
        });
    // Must come before the test of result: a receiver that returns false also makes the request
    // fail, and a cancel would then be shown as a network error.
    if (stopped) {
        outcome.errorText.clear();
        outcome.cancelled = true;
        return outcome;
    }
    if (!result) {
        outcome.errorText = NetworkErrorText + transportText(result.error());
        return outcome;
    }
    if (body.isEmpty())
        return outcome;

    QByteArray signature;
    const httplib::Result signed_ =
        client.Get(signatureTarget, requestHeaders(), [&signature](const char* data, size_t size) {
            signature.append(data, qsizetype(size));
            // Returning false past the limit aborts the request, so an overlong answer ends below
            // as a missing signature.
            return size_t(signature.size()) <= kMaxSignatureBytes;
        });
    if (!signed_ || signed_->status != 200 || !VerifyDetachedSignature(body, signature, request.publicKey))
        return outcome;

    // QSaveFile writes to a temporary file and puts it in place on commit, so a half-written
    // updater never appears at the target path.
    QSaveFile file(request.targetPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() || !file.commit()) {
        outcome.errorText = NetworkErrorText + file.errorString();
        QFile::remove(request.targetPath);
        return outcome;
    }
    // The program the provider publishes is started as it is: it must be
    // executable for its owner.
    QFile::setPermissions(request.targetPath, QFile::permissions(request.targetPath) |
                                                  QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    outcome.errorText.clear();
    return outcome;
}

bool StartUpdater(const QString& path)
{
    // isFile also turns away a directory of that name.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner | QFileDevice::ReadOwner);
    // True means only that the process was started; how it ends is not seen here.
    return QProcess::startDetached(path, {});
}

} // namespace update
