#include "client/connection/kept_writes.h"

#include "client/common/globals.h"
#include "client/connection/server_connection.h"
#include "client/connection/server_error.h"
#include "client/connection/server_methods_client.h"
#include "client/connection/share_dm.h"
#include "client/connection/write_notice.h"
#include "platform/ui/messages.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace connection {

namespace {

QString fileOf(const QString& folder, const QString& place)
{
    const QByteArray digest = QCryptographicHash::hash(place.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QDir(folder).filePath(QString::fromLatin1(digest.left(32)) + QStringLiteral(".json"));
}

QJsonObject toJson(const UnsettledWrites::Kept& kept)
{
    const SentWrite& w = kept.write;
    return QJsonObject{
        {QStringLiteral("key"), QString::fromStdString(w.key)},
        {QStringLiteral("method"), w.method},
        {QStringLiteral("body"), QString::fromLatin1(w.body.toBase64())},
        {QStringLiteral("readTimeoutMs"), w.readTimeoutMs},
        {QStringLiteral("serverSentAtMs"), QString::number(w.serverSentAtMs)},
        {QStringLiteral("place"), w.place},
        {QStringLiteral("maybeSent"), w.maybeSent},
        {QStringLiteral("table"), w.table},
        {QStringLiteral("recordKey"), w.recordKey},
        {QStringLiteral("what"), kept.what},
    };
}

UnsettledWrites::Kept fromJson(const QJsonObject& o)
{
    UnsettledWrites::Kept kept;
    SentWrite& w = kept.write;
    w.key = o.value(QStringLiteral("key")).toString().toStdString();
    w.method = o.value(QStringLiteral("method")).toString();
    w.body = QByteArray::fromBase64(o.value(QStringLiteral("body")).toString().toLatin1());
    w.readTimeoutMs = o.value(QStringLiteral("readTimeoutMs")).toInt();
    w.serverSentAtMs = o.value(QStringLiteral("serverSentAtMs")).toString().toLongLong();
    w.place = o.value(QStringLiteral("place")).toString();
    w.maybeSent = o.value(QStringLiteral("maybeSent")).toBool(true);
    w.table = o.value(QStringLiteral("table")).toString();
    w.recordKey = o.value(QStringLiteral("recordKey")).toString();
    kept.what = o.value(QStringLiteral("what")).toString();
    return kept;
}

QList<UnsettledWrites::Kept> readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<UnsettledWrites::Kept> writes;
    for (const QJsonValue& v : QJsonDocument::fromJson(file.readAll()).array()) {
        UnsettledWrites::Kept kept = fromJson(v.toObject());
        if (!kept.write.isNull())
            writes.append(kept);
    }
    return writes;
}

ServerConnection* currentConnection()
{
    return ServerProxy ? ServerProxy->connection() : nullptr;
}

} // namespace

QString UnconfirmedText(const QStringList& whats)
{
    return QStringLiteral("以下操作的结果尚未确认：\r\n") + whats.join(QStringLiteral("\r\n")) +
           QStringLiteral("\r\n\r\n下次以同一操作员登录此帐套时，系统会自动核对并告知结果，请勿重复录入。");
}

QString KeptWritesFolder(const QString& appDir)
{
    return QDir(appDir).filePath(QStringLiteral("KeptWrites"));
}

bool SaveKeptWrites(const QString& folder, const QList<UnsettledWrites::Kept>& writes)
{
    QHash<QString, QList<UnsettledWrites::Kept>> byPlace;
    for (const UnsettledWrites::Kept& kept : writes)
        byPlace[kept.write.place].append(kept);
    if (byPlace.isEmpty())
        return true;
    if (!QDir().mkpath(folder))
        return false;
    bool saved = true;
    for (auto it = byPlace.cbegin(); it != byPlace.cend(); ++it) {
        const QString path = fileOf(folder, it.key());
        QList<UnsettledWrites::Kept> all = readFile(path);
        for (const UnsettledWrites::Kept& kept : it.value()) {
            const bool known = std::any_of(all.cbegin(), all.cend(), [&](const UnsettledWrites::Kept& k) {
                return k.write.key == kept.write.key;
            });
            if (!known)
                all.append(kept);
        }
        QJsonArray array;
        for (const UnsettledWrites::Kept& kept : all)
            array.append(toJson(kept));
        QSaveFile file(path);
        // The requests name the operator's records: for this user alone.
        if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(array).toJson()) < 0 ||
            !file.commit()) {
            saved = false;
            continue;
        }
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    return saved;
}

QList<UnsettledWrites::Kept> TakeKeptWrites(const QString& folder, const QString& place)
{
    const QString path = fileOf(folder, place);
    QList<UnsettledWrites::Kept> writes;
    for (const UnsettledWrites::Kept& kept : readFile(path))
        if (kept.write.place == place)
            writes.append(kept);
    QFile::remove(path);
    return writes;
}

void KeepUnsettledBeforeLeaving(QWidget* parent)
{
    UnsettledWrites& unsettled = UnsettledWrites::instance();
    unsettled.handOverActions();
    if (unsettled.count() == 0)
        return;
    // Still connected as the operator who sent them: the last chance to
    // settle them here, the outcomes told as ever.
    if (ServerConnection* connection = currentConnection())
        unsettled.settleWaiting(*connection);
    const QList<UnsettledWrites::Kept> left = unsettled.takeAll();
    if (left.isEmpty())
        return;
    if (!SaveKeptWrites(KeptWritesFolder(AppDir), left)) {
        // Not kept on this computer: held for this session at least.
        for (const UnsettledWrites::Kept& kept : left)
            unsettled.handOver(kept.write, kept.what);
    }
    QStringList whats;
    for (const UnsettledWrites::Kept& kept : left)
        whats << (kept.what.isEmpty() ? QStringLiteral("上一次操作") : kept.what);
    ui::ShowInfo(UnconfirmedText(whats), ui::kCaptionHint, parent);
}

void TakeUpKeptWrites()
{
    ServerConnection* connection = currentConnection();
    if (!connection)
        return;
    const QList<UnsettledWrites::Kept> kept =
        TakeKeptWrites(KeptWritesFolder(AppDir), connection->writePlace());
    if (kept.isEmpty())
        return;
    const qint64 serverNow = connection->serverNowMs();
    UnsettledWrites& unsettled = UnsettledWrites::instance();
    QStringList tooOld;
    for (UnsettledWrites::Kept k : kept) {
        // Its age on the server's clock; a write whose age cannot be told
        // may be one the server has forgotten.
        const qint64 age =
            serverNow > 0 && k.write.serverSentAtMs > 0 ? serverNow - k.write.serverSentAtMs : -1;
        if (age < 0 || age > kKeptWriteLimitMs) {
            tooOld << TooOldToCheckText(k.what);
            WriteNotices::instance().raise(SettledWrite{k.write.table, k.write.recordKey, k.write.method,
                                                        WriteOutcome::Unconfirmed, kWriteTooOldText,
                                                        QJsonValue(), k.what});
            continue;
        }
        k.write.sentAtSteadyMs = SteadyClockMs() - age;
        unsettled.handOver(k.write, k.what);
    }
    for (const QString& text : tooOld)
        ui::ShowInfo(text, ui::kCaptionHint);
    unsettled.settleWaiting(*connection);
}

} // namespace connection
