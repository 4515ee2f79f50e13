// The tools menu's server commands: XT_Refresh (views, key values, initials
// codes) and XT_BakMyData (a backup of the account set on the server
// computer). The client gates none of them, so every logged-in operator
// may run them, always on the session's own account set.

#include "server/methods/backup.h"
#include "server/methods/bill_numbering.h"
#include "server/methods/operators.h"
#include "server/methods/registry.h"
#include "server/methods/write_once.h"
#include "server/server_log.h"
#include "server/store/db.h"
#include "shared/pinyin.h"

#include <QDir>

namespace server::methods {

namespace {

// Views are dropped and made again from the server's own definitions, and
// the server's functions replaced by its own.
void refreshViews(const QSqlDatabase& db, sql::Dialect dialect)
{
    for (const QString& s : sql::createFunctionStatements(dialect))
        store::execDirect(db, s);
    for (const QString& s : sql::dropViewStatements(dialect))
        store::execDirect(db, s);
    for (const QString& s : sql::createViewStatements(dialect))
        store::execDirect(db, s);
}

// Key sequences are moved up to the largest key in use (rows written with
// explicit keys leave them behind), never down: a key given once is never
// given again, so the log of a deleted bill never passes to a new one.
void resyncKeys(const QSqlDatabase& db, sql::Dialect dialect)
{
    const bool pg = dialect == sql::Dialect::PostgreSQL;
    for (const sql::Table& t : sql::Catalogue::accountSet().tables()) {
        if (t.view || t.internal || t.key.isEmpty())
            continue;
        const qint64 highest =
            store::scalar(db, QStringLiteral("SELECT COALESCE(MAX(%1), 0) FROM %2").arg(t.key, t.name))
                .toLongLong();
        if (highest <= 0)
            continue;
        if (pg) {
            const QString sequence =
                store::scalar(db, QStringLiteral("SELECT pg_get_serial_sequence(?, ?)"), {t.name, t.key})
                    .toString();
            if (sequence.isEmpty())
                continue;
            const qint64 last =
                store::scalar(
                    db, QStringLiteral("SELECT COALESCE(pg_sequence_last_value(CAST(? AS regclass)), 0)"),
                    {sequence})
                    .toLongLong();
            if (last < highest)
                store::exec(db, QStringLiteral("SELECT setval(CAST(? AS regclass), CAST(? AS bigint))"),
                            {sequence, highest});
        } else {
            QSqlQuery q =
                store::exec(db, QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"), {t.name});
            if (!q.next())
                store::exec(db, QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"),
                            {t.name, highest});
            else if (q.value(0).toLongLong() < highest)
                store::exec(db, QStringLiteral("UPDATE sqlite_sequence SET seq = ? WHERE name = ?"),
                            {highest, t.name});
        }
    }
}

// The master-data code counters follow the largest all-digit code stored.
void resyncCodeCounters(const QSqlDatabase& db, sql::Dialect dialect)
{
    static const QHash<int, QString> tables{{1, QStringLiteral("aa_adr")},
                                            {2, QStringLiteral("aa_company")},
                                            {3, QStringLiteral("aa_staff")},
                                            {6, QStringLiteral("aa_goods")},
                                            {7, QStringLiteral("aa_goodstype")}};
    const QString maxSql =
        dialect == sql::Dialect::PostgreSQL
            ? QStringLiteral("SELECT COALESCE(MAX(CAST(tablecode AS bigint)), 0) FROM %1 WHERE tablecode ~ "
                             "'^[0-9]{1,18}$'")
            : QStringLiteral("SELECT COALESCE(MAX(CAST(tablecode AS INTEGER)), 0) FROM %1 "
                             "WHERE length(tablecode) BETWEEN 1 AND 18 AND tablecode NOT GLOB '*[^0-9]*'");
    QVector<QPair<int, qint64>> counters;
    QSqlQuery q = store::exec(db, QStringLiteral("SELECT kind, lastno FROM xt_codecounter"));
    while (store::nextRow(q))
        counters.append({q.value(0).toInt(), q.value(1).toLongLong()});
    for (const auto& [kind, lastNo] : counters) {
        const QString table = tables.value(kind);
        if (table.isEmpty())
            continue;
        const qint64 highest = store::scalar(db, maxSql.arg(table)).toLongLong();
        if (highest > lastNo)
            store::exec(db, QStringLiteral("UPDATE xt_codecounter SET lastno = ? WHERE kind = ?"),
                        {highest, kind});
    }
}

// Initials codes of the rows that have none; a code an operator typed is his.
void refreshInitials(const QSqlDatabase& db)
{
    static const char* const tables[] = {"aa_adr",   "aa_company",    "aa_staff",  "aa_department",
                                         "aa_unit",  "aa_chargetype", "aa_remark", "aa_phrase",
                                         "aa_goods", "aa_goodstype"};
    for (const char* name : tables) {
        const sql::Table& t = *sql::Catalogue::accountSet().table(QLatin1String(name));
        const int width = t.column(QStringLiteral("namecode"))->width;
        QVector<QPair<qint64, QString>> codes;
        QSqlQuery q =
            store::exec(db, QStringLiteral("SELECT %1, name FROM %2 WHERE namecode IS NULL OR namecode = ''")
                                .arg(t.key, t.name));
        while (store::nextRow(q)) {
            QString code = common::GetPinyinInitials(q.value(1).toString());
            if (width > 0)
                code = code.left(width);
            if (!code.isEmpty())
                codes.append({q.value(0).toLongLong(), code});
        }
        const QString update = QStringLiteral("UPDATE %1 SET namecode = ? WHERE %2 = ?").arg(t.name, t.key);
        for (const auto& [id, code] : codes)
            store::exec(db, update, {code, id});
    }
}

} // namespace

QJsonObject refresh(Call& call)
{
    const qint64 kind = call.integer(0);
    call.requireOperator(QString::number(call.integer(1)));
    static const QString texts[] = {QStringLiteral("刷新视图"), QStringLiteral("刷新主键值"),
                                    QStringLiteral("刷新首拼码")};
    if (kind < 0 || kind > 2)
        refuseBadRequest(messages::BadParameter, QStringLiteral("refresh kind %1").arg(kind));

    const sql::Dialect dialect = call.services.store.dialect();
    const QString operatorName = call.op().name;
    return writeAnswering(
        call,
        [&](const QSqlDatabase& db) {
            switch (kind) {
            case 0:
                refreshViews(db, dialect);
                break;
            case 1:
                resyncKeys(db, dialect);
                bills::resyncBillCounters(db);
                resyncCodeCounters(db, dialect);
                break;
            default:
                refreshInitials(db);
                break;
            }
            writeSystemLog(db, dialect, operatorName, texts[kind]);
        },
        succeeded);
}

QJsonObject backupData(Call& call)
{
    const QStringList req = call.array(0, 2);
    const qint64 accountSetId = requireInteger(req[0]);
    if (accountSetId != call.accountSetId())
        refuse(messages::UnknownAccountSet);
    const auto set = call.services.store.accountSet(call.accountSetId());
    if (!set)
        refuse(messages::UnknownAccountSet);

    const QDir dataDir(call.services.store.dataDir());
    const QString folder = backupsFolder(dataDir.absolutePath());
    if (folder.isEmpty()) {
        call.log(QStringLiteral("backup folder in %1 cannot be made").arg(dataDir.absolutePath()));
        refuse(QStringLiteral("备份失败：无法创建备份文件夹！"));
    }

    BackupLimiter& limiter = BackupLimiter::instance();
    const auto running = limiter.lock(call.services.store);
    // A copy of this request that ran while this one waited made the backup.
    requireNotWrittenMeanwhile();
    if (const auto recent = limiter.recent(call.services.store, call.accountSetId())) {
        call.log(
            QStringLiteral("backup within a minute of the last one: answered with %1").arg(recent->path));
        if (QFileInfo::exists(recent->path)) // not one another server made on its computer
            pruneBackups(recent->path, call.services.settings.backupsKept);
        // The time tells the operator that this copy is not a new one.
        return protocol::resultReply(
            QStringList{QString(), shownBackupName(recent->path),
                        recent->madeAt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))});
    }
    const bool pg = call.services.store.dialect() == sql::Dialect::PostgreSQL;
    const QString path = backupFilePath(folder, set->name, QDateTime::currentDateTime(),
                                        pg ? QStringLiteral(".dump") : QStringLiteral(".db"));
    try {
        if (pg) {
            const auto connection = store::PgConnInfo::parse(call.services.settings.pg);
            if (!connection)
                throw BackupError("the server's PostgreSQL connection string does not parse");
            dumpPgSchema(*connection, set->dbPath, path);
        } else {
            const QString source =
                QFileInfo(set->dbPath).isAbsolute() ? set->dbPath : dataDir.filePath(set->dbPath);
            backupSqlite(source, path);
        }
    } catch (const BackupError& e) {
        call.log(QStringLiteral("backup failed: ") + QString::fromUtf8(e.what()));
        refuse(QStringLiteral("备份失败！"));
    }
    limiter.done(call.services.store, call.accountSetId(), path);
    pruneBackups(path, call.services.settings.backupsKept);

    const QString operatorName = call.op().name;
    // The copy's name is kept with the log line: a repeat of this request
    // is answered with it and makes no second copy.
    const QJsonObject reply = writeAnswering(
        call,
        [&](const QSqlDatabase& db) {
            writeSystemLog(db, call.services.store.dialect(), operatorName, QStringLiteral("备份数据"));
        },
        [&] {
            return protocol::resultReply(QStringList{QString(), shownBackupName(path)});
        });
    log::info(QStringLiteral("account set %1 backed up to %2 by %3")
                  .arg(call.accountSetId())
                  .arg(path, operatorName));
    return reply;
}

} // namespace server::methods
