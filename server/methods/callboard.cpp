// AA_BigFld: the notice editor's save of one internal notice (oa_callboard)
// with its long content. Element 0 chooses a new notice ("0") or a change
// ("1"); element 1 names the table, and only "2" (the notices) is known.
// The publisher and the last editor are always the session's operator,
// whatever name the request carries. A change may carry, as element 5, the
// values the editor read in the columns it changes (read_check.h): two
// operators on one notice then cannot write over each other's field.

#include "server/methods/data_methods.h"
#include "server/methods/read_check.h"
#include "server/methods/write_once.h"
#include "server/session/right_codes.h"
#include "server/store/db.h"

#include <QDateTime>
#include <QSet>

namespace server::methods {

namespace {

const QString kTable = QStringLiteral("oa_callboard");

// A saved notice is answered with its id.
QJsonObject noticeReply(qint64 id)
{
    return protocol::resultReply(QStringList{QString(), QString::number(id)});
}

const QString kTitleEmpty = QStringLiteral("标题不能为空！");
const QString kContentEmpty = QStringLiteral("内容不能为空！");
const QString kStartEmpty = QStringLiteral("起始时间不能为空！");
const QString kEndEmpty = QStringLiteral("截止时间不能为空！");

// The texts and times of a notice that the checks look at; a column the
// request leaves alone keeps its stored value. An end before the start is
// taken: such a notice is never current, so the reminder never shows it,
// and it can be put right later.
struct NoticeValues
{
    QVariant title, content, start, end;

    void set(const QString& column, const QVariant& value)
    {
        if (column == QLatin1String("title"))
            title = value;
        else if (column == QLatin1String("content"))
            content = value;
        else if (column == QLatin1String("startdate"))
            start = value;
        else if (column == QLatin1String("enddate"))
            end = value;
    }

    void check() const
    {
        if (title.isNull() || title.toString().isEmpty())
            refuse(kTitleEmpty);
        if (content.isNull() || content.toString().isEmpty())
            refuse(kContentEmpty);
        if (start.isNull())
            refuse(kStartEmpty);
        if (end.isNull())
            refuse(kEndEmpty);
    }
};

qint64 addNotice(Call& call, const QStringList& req)
{
    call.requireRight(rights::NoticeAdd);
    if (req[4].trimmed() != QLatin1String("0"))
        refuseBadRequest(messages::BadParameter, QStringLiteral("new notice with id ") + req[4].left(20));
    if (!req.value(5).trimmed().isEmpty())
        refuseBadRequest(messages::BadParameter, QStringLiteral("values read with a new notice"));
    const sql::Gateway& gateway = call.services.gateway;
    const QStringList columns = gateway.fieldListColumns(kTable, req[2]);
    static const QSet<QString> allowed{QStringLiteral("title"),      QStringLiteral("content"),
                                       QStringLiteral("opdate"),     QStringLiteral("opname"),
                                       QStringLiteral("startdate"),  QStringLiteral("enddate"),
                                       QStringLiteral("updatetime"), QStringLiteral("updateopname")};
    for (const QString& c : columns)
        if (!allowed.contains(c))
            refuseBadRequest(messages::BadParameter, QStringLiteral("notice column ") + c);
    const QVariantList values = gateway.parseValueList(kTable, req[2], req[3]);
    NoticeValues notice;
    for (int i = 0; i < columns.size(); ++i)
        notice.set(columns[i], values[i]);
    notice.check();

    const QString name = call.op().name;
    const QVariant now = nowValue(call.services.store.dialect());
    QVector<sql::ExtraValue> extra{{QStringLiteral("opname"), name},
                                   {QStringLiteral("updateopname"), name},
                                   {QStringLiteral("viewcnt"), 0}};
    if (!columns.contains(QStringLiteral("opdate")))
        extra.append({QStringLiteral("opdate"), now});
    if (!columns.contains(QStringLiteral("updatetime")))
        extra.append({QStringLiteral("updatetime"), now});

    qint64 id = 0;
    writeAnswering(
        call,
        [&](const QSqlDatabase& db) {
            QSqlQuery q = store::exec(db, gateway.insert(kTable, req[2], req[3], extra));
            id = q.next() ? q.value(0).toLongLong() : q.lastInsertId().toLongLong();
        },
        [&] { return noticeReply(id); });
    return id;
}

qint64 changeNotice(Call& call, const QStringList& req)
{
    call.requireRight(rights::NoticeChange);
    if (!req[2].trimmed().isEmpty())
        refuseBadRequest(messages::BadFormat, QStringLiteral("field list with a change"));
    const qint64 id = requireInteger(req[4]);
    if (id <= 0)
        refuseBadRequest(messages::BadParameter, QStringLiteral("notice id ") + req[4].left(20));
    const sql::Gateway& gateway = call.services.gateway;
    const sql::Table& table = *gateway.catalogue().table(kTable);
    const QVector<sql::Assignment> assignments = gateway.parseSetList(kTable, req[3]);
    static const QSet<QString> allowed{QStringLiteral("title"),      QStringLiteral("content"),
                                       QStringLiteral("startdate"),  QStringLiteral("enddate"),
                                       QStringLiteral("updatetime"), QStringLiteral("updateopname")};
    bool timed = false;
    for (const sql::Assignment& a : assignments) {
        if (!allowed.contains(a.column) || a.kind == sql::Assignment::Kind::Increment)
            refuseBadRequest(messages::BadParameter, QStringLiteral("notice column ") + a.column);
        timed = timed || a.column == QLatin1String("updatetime");
    }
    const QVector<sql::Assignment> read = parseReadValues(gateway, table, req.value(5), assignments);
    QVector<sql::ExtraValue> extra{{QStringLiteral("updateopname"), call.op().name}};
    if (!timed)
        extra.append({QStringLiteral("updatetime"), nowValue(call.services.store.dialect())});

    writeAnswering(
        call,
        [&](const QSqlDatabase& db) {
            requireUnchangedSinceRead(db, call.services.store.dialect(), table, id, read, assignments);
            QSqlQuery q = store::exec(
                db,
                QStringLiteral(
                    "SELECT title, content, startdate, enddate FROM oa_callboard WHERE callboardid = ?"),
                {id});
            if (!q.next())
                refuse(messages::NotFound);
            NoticeValues notice{q.value(0), q.value(1), q.value(2), q.value(3)};
            q.finish();
            for (const sql::Assignment& a : assignments)
                notice.set(a.column, a.kind == sql::Assignment::Kind::Null ? QVariant() : a.value);
            notice.check();
            store::exec(db, gateway.update(kTable, req[3], QStringLiteral("callboardid=%1").arg(id), extra));
        },
        [&] { return noticeReply(id); });
    return id;
}

} // namespace

QJsonObject bigField(Call& call)
{
    const QStringList req = call.array(0, 5, 6);
    if (req[1].trimmed() != QLatin1String("2"))
        refuseBadRequest(messages::BadParameter, QStringLiteral("table selector ") + req[1].left(10));
    const QString op = req[0].trimmed();
    qint64 id = 0;
    if (op == QLatin1String("0"))
        id = addNotice(call, req);
    else if (op == QLatin1String("1"))
        id = changeNotice(call, req);
    else
        refuseBadRequest(messages::BadParameter, QStringLiteral("notice operation ") + req[0].left(10));
    return noticeReply(id);
}

} // namespace server::methods
