#pragma once
// The download of the provider's updater and the hand-over to it, without a
// window. The updater is code from the network: it is written to the program
// folder, and may be started, only after the detached Ed25519 signature
// published beside it has verified with the provider's public key. An
// address that is not https, a missing key or signature and a failed check
// all end in "暂无更新文件！" with no file left behind.

#include <QByteArray>
#include <QString>
#include <functional>

namespace update {

inline const QString NoUpdateFileText = QStringLiteral("暂无更新文件！");
inline const QString NetworkErrorText = QStringLiteral("网络错误或更新文件不存在！");

struct DownloadRequest
{
    QString url;        // the updater; its signature lies at url + ".sig"
    QString targetPath; // where the verified updater is written
    QString publicKey;  // base64 of the provider's 32-byte Ed25519 key
    QString caFile;     // PEM authorities for the site; empty: the system's
};

// Called for every received piece with the announced length (-1 when the
// server named none) and the bytes received so far; false stops the
// transfer.
using DownloadProgressFn = std::function<bool(qint64 contentLength, qint64 received)>;

struct DownloadOutcome
{
    QString errorText;      // empty: the verified updater is at targetPath
    bool cancelled = false; // the progress callback stopped the transfer
};

// Runs on a worker thread with its own HTTP client; blocks until the
// transfer ends. A file already at targetPath is deleted first, so that no
// old updater outlives a failed or cancelled download. Cancelled: no error
// text and nothing written. A transport or file failure gives
// "网络错误或更新文件不存在！" followed by its own message.
DownloadOutcome DownloadUpdater(const DownloadRequest& request, const DownloadProgressFn& progress);

// True when `signatureText` (base64 of 64 bytes, blanks around it allowed)
// is a valid Ed25519 signature of `data` by `publicKeyBase64`.
bool VerifyDetachedSignature(const QByteArray& data, const QByteArray& signatureText,
                             const QString& publicKeyBase64);

// Starts the updater at `path` without arguments, detached from this
// program, after making it executable for its owner. False when it is
// missing or cannot be started.
bool StartUpdater(const QString& path);

} // namespace update
