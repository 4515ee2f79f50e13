#include "client/connection/kept_writes.h"

#include "client/common/error_log.h"
#include "client/common/globals.h"
#include "client/connection/server_connection.h"
#include "client/connection/server_error.h"
#include "client/connection/server_link.h"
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
#include <QMutex>
#include <QSaveFile>
#include <QScopeGuard>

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

QMutex& fileLock()
{
    static QMutex lock;
    return lock;
}

bool findKey(const QList<UnsettledWrites::Kept>& writes, const std::string& key)
{
    return std::any_of(writes.cbegin(), writes.cend(),
                       [&](const UnsettledWrites::Kept& k) { return k.write.key == key; });
}

// The whole file anew, or none when nothing is left in it: a settled write
// leaves no trace. Atomic: a program ended while it writes leaves the file
// as it was before.
bool storeFile(const QString& path, const QList<UnsettledWrites::Kept>& writes)
{
    if (writes.isEmpty())
        return QFile::remove(path) || !QFile::exists(path);
    QJsonArray array;
    for (const UnsettledWrites::Kept& kept : writes)
        array.append(toJson(kept));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The requests name the operator's records: for this user alone, from
    // the moment the file exists.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(QJsonDocument(array).toJson()) < 0 || !file.commit())
        return false;
    return true;
}

// A write that may have been stored and is not on this computer either:
// at least the error log names it.
void logNotKept(const QString& what)
{
    common::WriteErrorLog(common::errorLogEntry(QStringLiteral("KeptWrites_00001"),
                                                QStringLiteral("未能在本机保存结果尚未确认的操作：") +
                                                    (what.isEmpty() ? QStringLiteral("上一次操作") : what)));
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
    const QMutexLocker lock(&fileLock());
    if (!QDir().mkpath(folder))
        return false;
    bool saved = true;
    for (auto it = byPlace.cbegin(); it != byPlace.cend(); ++it) {
        const QString path = fileOf(folder, it.key());
        QList<UnsettledWrites::Kept> all = readFile(path);
        bool added = false;
        for (const UnsettledWrites::Kept& kept : it.value()) {
            if (!findKey(all, kept.write.key)) {
                all.append(kept);
                added = true;
            }
        }
        if (added && !storeFile(path, all))
            saved = false;
    }
    return saved;
}

QList<UnsettledWrites::Kept> ReadKeptWrites(const QString& folder, const QString& place)
{
    const QMutexLocker lock(&fileLock());
    QList<UnsettledWrites::Kept> writes;
    for (const UnsettledWrites::Kept& kept : readFile(fileOf(folder, place)))
        if (kept.write.place == place)
            writes.append(kept);
    return writes;
}

void WriteAhead(const SentWrite& write, const QString& what)
{
    // One that reached no server ran nowhere: nothing to settle later.
    if (write.isNull() || !write.maybeSent || AppDir.isEmpty())
        return;
    if (!SaveKeptWrites(KeptWritesFolder(AppDir), {{write, what}}))
        logNotKept(what);
}

void ForgetKeptWrite(const SentWrite& write)
{
    if (write.isNull() || AppDir.isEmpty())
        return;
    const QMutexLocker lock(&fileLock());
    const QString path = fileOf(KeptWritesFolder(AppDir), write.place);
    if (!QFile::exists(path))
        return;
    QList<UnsettledWrites::Kept> all = readFile(path);
    const qsizetype before = all.size();
    all.removeIf([&](const UnsettledWrites::Kept& k) { return k.write.key == write.key; });
    if (all.size() != before)
        storeFile(path, all);
}

namespace {

// `tryOn` is the connection they are tried on once more first (none: the
// server is known not to answer).
void keepAndName(QWidget* parent, ServerConnection* tryOn)
{
    UnsettledWrites& unsettled = UnsettledWrites::instance();
    unsettled.handOverActions();
    if (unsettled.count() == 0)
        return;
    if (tryOn)
        unsettled.settleWaiting(*tryOn);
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

} // namespace

void KeepUnsettledBeforeLeaving(QWidget* parent)
{
    // Still connected as the operator who sent them: the last chance to
    // settle them here, the outcomes told as ever.
    keepAndName(parent, currentConnection());
}

void KeepUnsettledWhileAway(QWidget* parent)
{
    // A server that has just failed to answer may hang rather than refuse
    // (stopped, or its network gone): one more try would hold the operator,
    // who has already chosen to leave, for a whole read time-out with
    // nothing on the screen. His next login settles them.
    keepAndName(parent, nullptr);
}

void KeepUnsettledQuietly(int answerWithinMs)
{
    UnsettledWrites& unsettled = UnsettledWrites::instance();
    unsettled.handOverActions();
    if (unsettled.count() == 0)
        return;
    // Nobody may be there to read a message: what settles now goes to the
    // error log, and the rest stays on disk for the next login.
    const UnsettledWrites::Teller teller = unsettled.teller();
    unsettled.setTeller([](const UnsettledWrites::Outcome& outcome) {
        common::WriteErrorLog(
            common::errorLogEntry(QStringLiteral("KeptWrites_00002"), SettledOutcomeText(outcome)));
    });
    const auto restore = qScopeGuard([&] { unsettled.setTeller(teller); });
    // A server that has just failed to answer is not asked again on the way out.
    ServerConnection* connection = currentConnection();
    if (connection && ServerLink::instance().answers() != ServerLink::Answers::No)
        unsettled.settleWaiting(*connection, answerWithinMs);
    const QList<UnsettledWrites::Kept> left = unsettled.takeAll();
    if (!AppDir.isEmpty() && !SaveKeptWrites(KeptWritesFolder(AppDir), left)) {
        for (const UnsettledWrites::Kept& kept : left)
            logNotKept(kept.what);
    }
}

void TakeUpKeptWrites()
{
    ServerConnection* connection = currentConnection();
    if (!connection || AppDir.isEmpty())
        return;
    const QList<UnsettledWrites::Kept> kept =
        ReadKeptWrites(KeptWritesFolder(AppDir), connection->writePlace());
    if (kept.isEmpty())
        return;
    const qint64 serverNow = connection->serverNowMs();
    UnsettledWrites& unsettled = UnsettledWrites::instance();
    QStringList tooOld;
    for (UnsettledWrites::Kept k : kept) {
        // Written ahead by this run and still waited for here: not another's.
        if (unsettled.holds(k.write.key))
            continue;
        // Its age on the server's clock; a write whose age cannot be told
        // may be one the server has forgotten.
        qint64 age = serverNow > 0 && k.write.serverSentAtMs > 0 ? serverNow - k.write.serverSentAtMs : -1;
        // The server's Date tells whole seconds: a program started again at
        // once may find its write sent a little "later" than now.
        constexpr qint64 kDateGrainMs = 2000;
        if (age < 0 && k.write.serverSentAtMs > 0 && serverNow > 0 && age > -kDateGrainMs)
            age = 0;
        if (age < 0 || age > kKeptWriteLimitMs) {
            tooOld << TooOldToCheckText(k.what);
            ForgetKeptWrite(k.write);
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
