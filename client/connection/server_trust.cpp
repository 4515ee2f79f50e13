/*
 * Keeps one row of trust data per connection kind, host and port in a local database file, and
 * builds the Chinese texts shown to the operator about a server's certificate or its lack of
 * encryption. Loading and saving both start with prepare, so neither needs the other to have run
 * first. The text functions touch no database: they fill in the server address and fingerprints
 * they are given. Choosing which text to show and when to save is left to the caller.
 */
#include "client/connection/server_trust.h"

#include "platform/localdb/local_query.h"

namespace {

// The table declares no key or unique index; a server has a single row because SaveServerTrust
// deletes before it inserts.
const QString kCreateTable =
    QStringLiteral("CREATE TABLE IF NOT EXISTS ServerCert (ConType INTEGER NOT NULL DEFAULT 0, "
                   "ServerIP TEXT NOT NULL DEFAULT '', Port INTEGER NOT NULL DEFAULT 0, "
                   "Fingerprint TEXT NOT NULL DEFAULT '', PlainNotice INTEGER NOT NULL DEFAULT 0)");

void prepare(localdb::LocalQuery& q, const QString& localDb)
{
    // The file must be set before any statement runs. IF NOT EXISTS makes repeating this on each
    // load and save harmless.
    q.setDatabaseFile(localDb);
    q.setSQL(kCreateTable);
    q.ExecSQL();
}

// The columns take no NULL, which is what a null QString binds as.
QString notNull(const QString& text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

QString serverText(const ServerEntry& entry)
{
    // Trimming and the cut to 100 characters are for display only: " srv " with port 8080 shows as
    // "srv:8080", while the table key keeps the spaces.
    return QStringLiteral("%1:%2").arg(entry.host.trimmed().left(100)).arg(entry.port);
}

} // namespace

ServerTrust LoadServerTrust(const QString& localDb, const ServerEntry& entry)
{
    localdb::LocalQuery q;
    prepare(q, localDb);
    q.setSQL(QStringLiteral("select Fingerprint, PlainNotice from ServerCert where ConType = ? and "
                            "ServerIP = ? and Port = ?"),
             {entry.conType, notNull(entry.host), entry.port});
    q.Open();
    ServerTrust trust;
    // With no matching row the defaults stand: an empty fingerprint and a notice not yet shown.
    if (!q.IsEmpty()) {
        trust.fingerprint = q.FieldByName(QStringLiteral("Fingerprint")).AsString();
        trust.plainNoticeShown = q.FieldByName(QStringLiteral("PlainNotice")).AsInteger() != 0;
    }
    return trust;
}

void SaveServerTrust(const QString& localDb, const ServerEntry& entry, const ServerTrust& trust)
{
    localdb::LocalQuery q;
    prepare(q, localDb);
    const QVariantList key{entry.conType, notNull(entry.host), entry.port};
    // Inserting alone would leave the old row beside the new one, and loading reads just one of
    // them.
    q.setSQL(QStringLiteral("delete from ServerCert where ConType = ? and ServerIP = ? and Port = ?"), key);
    q.ExecSQL();
    q.setSQL(QStringLiteral("insert into ServerCert (ConType, ServerIP, Port, Fingerprint, PlainNotice) "
                            "values (?, ?, ?, ?, ?)"),
             key + QVariantList{notNull(trust.fingerprint), trust.plainNoticeShown ? 1 : 0});
    q.ExecSQL();
}

QString FirstCertificateQuestion(const ServerEntry& entry, const QString& fingerprint)
{
    return QStringLiteral("首次连接服务器 %1，请核对服务器安全证书的指纹：\r\n\r\n%2\r\n\r\n"
                          "请向系统管理员确认它与服务器上显示的指纹（服务器启动时记录在日志中）完全一致。"
                          "确认后本机将记住此证书，以后只接受此证书。\r\n\r\n是否信任此证书并连接？")
        .arg(serverText(entry), fingerprint);
}

QString ChangedCertificateText(const ServerEntry& entry, const QString& pinned, const QString& offered)
{
    // The three values go in with one arg call, so marker-like text inside the address is not
    // replaced again.
    return QStringLiteral(
               "服务器 %1 的安全证书与本机记住的证书不一致，已拒绝连接！\r\n\r\n"
               "本机记住的指纹：\r\n%2\r\n服务器现在的指纹：\r\n%3\r\n\r\n"
               "可能有人冒充服务器或截取通信。请检查服务器地址是否正确，并向系统管理员核对"
               "服务器的证书指纹；若服务器确实更换了证书，请管理员按服务器说明清除本机记住的证书后再连接。")
        .arg(serverText(entry), pinned, offered.isEmpty() ? QStringLiteral("（无）") : offered);
}

QString PlainConnectionNotice(const ServerEntry& entry)
{
    return QStringLiteral("与服务器 %1 的连接未加密：登录密码和业务数据在网络上以明文传输。\r\n\r\n"
                          "服务器设置为不加密运行，只应在可信的办公网络中这样使用；"
                          "需要加密时，请系统管理员按服务器说明开启加密连接。\r\n\r\n此提示只显示一次。")
        .arg(serverText(entry));
}

QString PlainServerRefusedText(const ServerEntry& entry)
{
    return QStringLiteral("服务器 %1 没有使用加密连接，已拒绝连接！\r\n\r\n"
                          "本机此前确认过此服务器的安全证书，它不应改为不加密运行。"
                          "请检查服务器地址是否正确，并向系统管理员确认服务器的加密设置。")
        .arg(serverText(entry));
}
