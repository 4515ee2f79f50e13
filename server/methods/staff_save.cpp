// AA_MutliTB: the staff editor's save of one staff member together with
// the changes of that member's rights, in one transaction. The rights rows
// arrive without a staff id; they belong to the staff row of the same call,
// and the revoked rights may name no one else. At least one administrator
// who may log in must remain afterwards. Only an administrator makes
// someone an administrator or changes an administrator's row, so that the
// right to keep the staff list is not the way to every right. Sessions logged in as the changed staff member
// reload their operator (name, role, rights) before their next call.
//
// Arguments: 0 control, 1 header [auto-number flag, "3", OperatorId],
// 2 staff insert (new) or 3 staff update (changed), 4 ["xt_authoritydetail"],
// 5/6 granted rights (count, five strings each), 7/8 rights updates (none),
// 9/10 revoked rights (count, one condition each).

#include "server/methods/codes.h"
#include "server/methods/data_methods.h"
#include "server/methods/operators.h"
#include "server/methods/read_check.h"
#include "server/methods/write_once.h"
#include "server/session/right_codes.h"
#include "server/store/db.h"

#include <QRegularExpression>
#include <QSet>

namespace server::methods {

namespace {

// These four texts go to the operator through refuse() as they stand, unlike the
// refuseBadRequest() calls below, which pair a general message with a detail about the argument at
// fault.
const QString kCodeTaken = QStringLiteral("编号已存在，请重新输入！");
const QString kCodeEmpty = QStringLiteral("编号不能为空！");
const QString kNameEmpty = QStringLiteral("姓名不能为空！");
const QString kLastAdministrator = QStringLiteral("至少保留一名管理员！");

// What the staff editor writes of a staff row; passwords have their own method.
const QSet<QString>& editableColumns()
{
    // Built once, on the first call. The lookup in requireEditable is exact and case-sensitive, so
    // a column passes only in the spelling listed here. A column added here becomes writable both
    // when a member is added and when one is changed.
    static const QSet<QString> columns{
        QStringLiteral("tablecode"),       QStringLiteral("name"), QStringLiteral("namecode"),
        QStringLiteral("departmentname"),  QStringLiteral("type"), QStringLiteral("loginflag"),
        QStringLiteral("loginflag_mobile")};
    return columns;
}

bool isRightCode(const QString& code)
{
    // 01 and five more digits, seven in all: 0100502 passes, 0200502 and 010050 do not. Grants and
    // revocations both go through this test.
    static const QRegularExpression re(QStringLiteral("^01\\d{5}$"));
    return re.match(code).hasMatch();
}

// A count array [n] and its rows of `width` strings each.
int partCount(const Call& call, int countIndex, int rowsIndex, int width)
{
    // Both arrays absent or empty mean no rows. Rows without a count, or a count array of more
    // than one element, are refused.
    const QStringList count = call.optionalArray(countIndex);
    const QStringList rows = call.optionalArray(rowsIndex);
    if (count.isEmpty() && rows.isEmpty())
        return 0;
    if (count.size() != 1)
        refuseBadRequest(messages::BadFormat, QStringLiteral("count array %1").arg(countIndex));
    const qint64 n = requireInteger(count[0]);
    // The callers index the rows by this count without further tests, so the sizes must agree
    // exactly: count 2 with width 5 takes 10 strings, and 9 or 11 are refused.
    if (n < 0 || n * width != rows.size())
        refuseBadRequest(
            messages::BadFormat,
            QStringLiteral("argument %1: %2 rows for count %3").arg(rowsIndex).arg(rows.size()).arg(n));
    return int(n);
}

// The granted codes: ["tablecode", "'0100502'", "authoritydetailid=0", "", "authoritydetailid"].
QStringList grantedRights(const Call& call)
{
    // Five strings make one grant. Only the code is kept; the staff id is added in applyRights,
    // because a new member has none until the row is inserted.
    const int n = partCount(call, 5, 6, 5);
    const QStringList rows = call.optionalArray(6);
    // The code comes quoted, '0100502', and the capture drops the quotes. \d* lets an empty ''
    // through here, which isRightCode then refuses.
    static const QRegularExpression value(QStringLiteral("^\\s*'(\\d*)'\\s*$"));
    QStringList codes;
    for (int i = 0; i < n; ++i) {
        const QStringList part = rows.mid(i * 5, 5);
        if (part[0].trimmed().compare(QLatin1String("tablecode"), Qt::CaseInsensitive) != 0 ||
            part[4].trimmed().compare(QLatin1String("authoritydetailid"), Qt::CaseInsensitive) != 0)
            refuseBadRequest(messages::BadFormat, QStringLiteral("rights insert part %1").arg(i));
        // The value must be one quoted run of digits and also a right code, so what is collected
        // is the bare code, never text of the client's SQL.
        const auto m = value.match(part[1]);
        if (!m.hasMatch() || !isRightCode(m.captured(1)))
            refuseBadRequest(messages::BadParameter, QStringLiteral("right code ") + part[1].left(20));
        codes << m.captured(1);
    }
    return codes;
}

// The revoked codes: "staffid=<id> and tablecode='<code>'", only of `staffId`
// (0 for a new staff member, who has no rights to revoke).
QStringList revokedRights(const Call& call, qint64 staffId)
{
    // One string per revocation, the condition of a delete. It is taken apart rather than
    // executed: applyRights builds its own statement from the code.
    const int n = partCount(call, 9, 10, 1);
    const QStringList rows = call.optionalArray(10);
    // Eighteen digits at most, so that toLongLong cannot overflow. The pattern is anchored at both
    // ends, so a condition with anything more, such as a further "or", does not match.
    static const QRegularExpression re(
        QStringLiteral("^\\s*staffid\\s*=\\s*(\\d{1,18})\\s+and\\s+tablecode\\s*=\\s*'(\\d*)'\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList codes;
    for (int i = 0; i < n; ++i) {
        const auto m = re.match(rows[i]);
        // With staffId 12, "staffid=12 and tablecode='0100502'" yields 0100502, while the same
        // text with staffid=13 is refused. One bad row refuses the whole call, before anything is
        // written.
        if (!m.hasMatch() || m.captured(1).toLongLong() != staffId || !isRightCode(m.captured(2)))
            refuseBadRequest(messages::BadParameter, QStringLiteral("rights delete ") + rows[i].left(60));
        codes << m.captured(2);
    }
    return codes;
}

void requireStaffTable(const QString& table, const QString& key)
{
    // The names the client sends are only compared, without regard to case or outer blanks. The
    // statements further down use literal names of their own.
    if (table.trimmed().compare(QLatin1String("aa_staff"), Qt::CaseInsensitive) != 0 ||
        key.trimmed().compare(QLatin1String("staffid"), Qt::CaseInsensitive) != 0)
        refuseBadRequest(messages::BadParameter, QStringLiteral("staff table ") + table.left(40));
}

void requireEditable(const QStringList& columns)
{
    // Called with the whole column list of an insert and with one column at a time for an update;
    // an empty list passes.
    for (const QString& c : columns)
        if (!editableColumns().contains(c))
            refuseBadRequest(messages::BadParameter, QStringLiteral("staff column ") + c);
}

bool codeTaken(const QSqlDatabase& db, const QString& code, qint64 exceptId)
{
    // exceptId leaves the member's own row out, so keeping one's code is no clash. A new member
    // passes 0, which is no staff id changeStaff accepts either.
    return store::exec(db,
                       QStringLiteral("SELECT 1 FROM aa_staff WHERE tablecode = ? AND staffid <> ? LIMIT 1"),
                       {code, exceptId})
        .next();
}

void applyRights(const QSqlDatabase& db, qint64 staffId, const QStringList& granted,
                 const QStringList& revoked)
{
    // Revocations come first, so a code that stands in both lists ends up granted. Revoking a
    // right the member does not hold deletes no row and is no error.
    for (const QString& code : revoked)
        store::exec(db, QStringLiteral("DELETE FROM xt_authoritydetail WHERE staffid = ? AND tablecode = ?"),
                    {staffId, code});
    for (const QString& code : granted) {
        // A repeated grant is no error: the pair is kept once.
        if (store::exec(db,
                        QStringLiteral(
                            "SELECT 1 FROM xt_authoritydetail WHERE staffid = ? AND tablecode = ? LIMIT 1"),
                        {staffId, code})
                .next())
            continue;
        store::exec(db, QStringLiteral("INSERT INTO xt_authoritydetail (staffid, tablecode) VALUES (?, ?)"),
                    {staffId, code});
    }
}

// An administrator nobody can log in as would leave the system without one.
void requireAdministratorLeft(const QSqlDatabase& db)
{
    // The test looks at the whole table and must come after the write, to see the state about to
    // be committed. If the only administrator's loginflag is switched off, no row matches and the
    // save is refused. It also runs when just the rights changed.
    if (!store::exec(db, QStringLiteral("SELECT 1 FROM aa_staff WHERE type LIKE ? AND loginflag = ? LIMIT 1"),
                     {QStringLiteral("%管理员%"), true})
             .next())
        refuse(kLastAdministrator);
}

bool namesAdministrator(const QString& type)
{
    // Any type that contains the word counts, so 系统管理员 is an administrator too. The LIKE in
    // requireAdministratorLeft reads the type the same way; the two have to stay in step.
    return type.contains(QStringLiteral("管理员"));
}

struct Saved
{
    // 0 until the insert has given the key; for a changed member it is set before the transaction.
    qint64 id = 0;
    QString code;
};

QJsonObject savedReply(const Saved& saved)
{
    // The first string is empty, then id and code. Both the reply function handed to
    // writeAnswering and the end of saveStaff build it here, so the two have the same shape.
    return protocol::resultReply(QStringList{QString(), QString::number(saved.id), saved.code});
}

Saved addStaff(Call& call, const QStringList& header)
{
    // The right is checked before the arguments are read. What follows up to writeAnswering tests
    // the request alone; tests that depend on stored rows are inside the transaction.
    call.requireRight(rights::StaffAdd);
    const QStringList req = call.array(2, 7);
    requireStaffTable(req[0], req[5]);
    if (req[6].trimmed() != QLatin1String("0"))
        refuseBadRequest(messages::BadParameter, QStringLiteral("new staff with id ") + req[6].left(20));
    const QString flag = header[0].trimmed();
    if (flag != QLatin1String("0") && flag != QLatin1String("1"))
        refuseBadRequest(messages::BadParameter, QStringLiteral("numbering flag ") + header[0].left(10));
    // 1 lets the server choose the code, 0 takes the code among the client's values.
    const bool numbered = flag == QLatin1String("1");
    if (!call.optionalArray(3).isEmpty() || partCount(call, 7, 8, 4) != 0)
        refuseBadRequest(messages::BadFormat, QStringLiteral("update parts with a new staff member"));
    const QStringList granted = grantedRights(call);
    // Parsed against id 0, so a condition that names an existing member is refused inside. One
    // that names staffid=0 would get through, which is why the list must also be empty.
    const QStringList revoked = revokedRights(call, 0);
    if (!revoked.isEmpty())
        refuseBadRequest(messages::BadFormat, QStringLiteral("revoked rights of a new staff member"));

    const sql::Gateway& gateway = call.services.gateway;
    QStringList columns = gateway.fieldListColumns(QStringLiteral("aa_staff"), req[1]);
    requireEditable(columns);
    // Kept apart from req[1], because the numbered case shortens it. The parse and the insert must
    // use the same list, or values would move to other columns.
    QString fieldList = req[1];
    if (numbered) {
        // The field list ends with tablecode and the values leave it out.
        if (columns.isEmpty() || columns.last() != QLatin1String("tablecode"))
            refuseBadRequest(messages::BadFormat,
                             QStringLiteral("numbered insert without a trailing tablecode"));
        // With "name,type,tablecode" and two values, the list becomes "name,type" and the values
        // line up again. The code is added to the insert as an extra column.
        columns.removeLast();
        if (columns.contains(QStringLiteral("tablecode")))
            refuseBadRequest(messages::BadFormat, QStringLiteral("tablecode twice"));
        fieldList = columns.join(u',');
    }
    const QVariantList values = gateway.parseValueList(QStringLiteral("aa_staff"), fieldList, req[2]);
    // A position in columns is also the position in values, since both come from the same field
    // list. A missing name column, an empty name and a null one are refused alike.
    const int nameAt = int(columns.indexOf(QStringLiteral("name")));
    if (nameAt < 0 || values[nameAt].toString().isEmpty())
        refuse(kNameEmpty);
    // The right to add staff does not cover adding an administrator. A type outside the sent
    // columns is not looked at here.
    const int typeAt = int(columns.indexOf(QStringLiteral("type")));
    if (!call.op().isAdministrator() && typeAt >= 0 && namesAdministrator(values[typeAt].toString()))
        refuse(rights::administratorOnlyMessage());
    QString code;
    if (!numbered) {
        // A code of blanks alone counts as empty, but the code is otherwise kept as sent, blanks
        // included. A missing tablecode column gives the same refusal.
        const int codeAt = int(columns.indexOf(QStringLiteral("tablecode")));
        code = codeAt < 0 ? QString() : values[codeAt].toString();
        if (code.trimmed().isEmpty())
            refuse(kCodeEmpty);
    }

    // Filled by reference inside the transaction and read afterwards by the reply function and the
    // caller.
    Saved saved;
    const QString operatorName = call.op().name;
    writeAnswering(
        call,
        [&](const QSqlDatabase& db) {
            // Starting from a fresh value means that nothing of an earlier run of this block could
            // remain, should it be run again.
            saved = Saved();
            saved.code = code;
            QVector<sql::ExtraValue> extra;
            if (numbered) {
                // Drawn on the transaction's own connection. The clash test below is for codes the
                // client chose.
                saved.code = nextMasterCode(db, call.services.store.dialect(), QStringLiteral("aa_staff"));
                extra.append({QStringLiteral("tablecode"), saved.code});
            } else if (codeTaken(db, saved.code, 0)) {
                refuse(kCodeTaken);
            }
            QSqlQuery q =
                store::exec(db, gateway.insert(QStringLiteral("aa_staff"), fieldList, req[2], extra));
            // The key comes from the row the insert returns, if it returns one, and otherwise from
            // the driver's last insert id.
            saved.id = q.next() ? q.value(0).toLongLong() : q.lastInsertId().toLongLong();
            // The result is released before further statements run on the same connection.
            q.finish();
            // The rights rows need the new key, so they can only follow the insert.
            applyRights(db, saved.id, granted, {});
            requireAdministratorLeft(db);
            writeSystemLog(db, call.services.store.dialect(), operatorName,
                           QStringLiteral("新增员工：") + saved.code);
        },
        [&] { return savedReply(saved); });
    return saved;
}

Saved changeStaff(Call& call)
{
    // The same order as in addStaff: the right, then the request, then in the transaction whatever
    // depends on the stored row.
    call.requireRight(rights::StaffChange);
    // Element 7, when sent, holds the values the editor read in the columns
    // it changes (read_check.h).
    const QStringList req = call.array(3, 7, 8);
    requireStaffTable(req[0], req[5]);
    if (!call.optionalArray(2).isEmpty())
        refuseBadRequest(messages::BadFormat, QStringLiteral("insert part with a changed staff member"));
    const sql::Gateway& gateway = call.services.gateway;
    // The row is named three times and all must agree, for instance "staffid=12", "staffid=12" and
    // "12". From here on the id is used, not the client's condition.
    const auto id = gateway.keyEquality(QStringLiteral("aa_staff"), req[2]);
    if (!id || *id <= 0 || gateway.keyEquality(QStringLiteral("aa_staff"), req[4]) != id ||
        parseInteger(req[6]) != id)
        refuseBadRequest(messages::BadParameter, QStringLiteral("staff row ") + req[2].left(40));
    // No rights row is ever changed in place: granted and revoked only.
    if (partCount(call, 7, 8, 4) != 0)
        refuseBadRequest(messages::BadFormat, QStringLiteral("rights update parts"));
    const QStringList granted = grantedRights(call);
    const QStringList revoked = revokedRights(call, *id);

    // An empty set list is a save of rights alone: the row is not updated and its columns are not
    // compared, but the administrator checks on the stored row still apply.
    const bool staffChanged = !req[1].trimmed().isEmpty();
    QVector<sql::Assignment> assignments;
    if (staffChanged) {
        assignments = gateway.parseSetList(QStringLiteral("aa_staff"), req[1]);
        for (const sql::Assignment& a : assignments) {
            requireEditable({a.column});
            // An increment has no final value that the rules below could test, so it is refused
            // for every column.
            if (a.kind == sql::Assignment::Kind::Increment)
                refuseBadRequest(messages::BadParameter, QStringLiteral("increment of ") + a.column);
            // Null is read as empty text, so setting the code or the name to null fails just as an
            // empty one does.
            const QString text = a.kind == sql::Assignment::Kind::Null ? QString() : a.value.toString();
            if (a.column == QLatin1String("tablecode") && text.trimmed().isEmpty())
                refuse(kCodeEmpty);
            if (a.column == QLatin1String("name") && text.isEmpty())
                refuse(kNameEmpty);
            // This stops a promotion by someone who is no administrator. The member's present type
            // is tested later, in the transaction.
            if (a.column == QLatin1String("type") && namesAdministrator(text) && !call.op().isAdministrator())
                refuse(rights::administratorOnlyMessage());
        }
    }

    // value(7) gives an empty string when the optional element was not sent, where an index would
    // be out of range.
    const QVector<sql::Assignment> read = parseReadValues(
        gateway, *gateway.catalogue().table(QStringLiteral("aa_staff")), req.value(7), assignments);

    Saved saved;
    saved.id = *id;
    const QString operatorName = call.op().name;
    writeAnswering(
        call,
        [&](const QSqlDatabase& db) {
            // Read first because the checks need the row as it is now: it must still exist, and
            // its stored type decides whether this operator may touch it at all, even for rights
            // alone.
            QSqlQuery q = store::exec(
                db, QStringLiteral("SELECT tablecode, type FROM aa_staff WHERE staffid = ?"), {*id});
            if (!q.next())
                refuse(messages::NotFound);
            // The stored code serves the log and the reply unless the assignments below replace
            // it.
            saved.code = q.value(0).toString();
            if (namesAdministrator(q.value(1).toString()) && !call.op().isAdministrator())
                refuse(rights::administratorOnlyMessage());
            q.finish();
            if (staffChanged) {
                // Must precede the update, otherwise the values read by the editor would be
                // compared with the ones just written.
                requireUnchangedSinceRead(db, call.services.store.dialect(),
                                          *gateway.catalogue().table(QStringLiteral("aa_staff")), *id, read,
                                          assignments);
                for (const sql::Assignment& a : assignments)
                    if (a.column == QLatin1String("tablecode")) {
                        // An unchanged code needs no lookup. For a changed one the member's own
                        // row is left out of the search.
                        if (a.value.toString() != saved.code && codeTaken(db, a.value.toString(), *id))
                            refuse(kCodeTaken);
                        saved.code = a.value.toString();
                    }
                // The condition is built from the checked id, so exactly this member's row is
                // addressed.
                store::exec(db, gateway.update(QStringLiteral("aa_staff"), req[1],
                                               QStringLiteral("staffid=%1").arg(*id)));
            }
            // Rights and row share the transaction, so a refusal by the administrator test that
            // follows takes both back.
            applyRights(db, *id, granted, revoked);
            requireAdministratorLeft(db);
            writeSystemLog(db, call.services.store.dialect(), operatorName,
                           QStringLiteral("修改员工：") + saved.code);
        },
        [&] { return savedReply(saved); });
    // The changed member's sessions (this one too) take the new name, role
    // and rights before their next call.
    call.services.sessions.markOperatorStale(call.accountSetId(), *id);
    return saved;
}

} // namespace

QJsonObject saveStaff(Call& call)
{
    const QStringList control = call.array(0, 4);
    const QStringList header = call.array(1, 3);
    // The operator named in the header is checked before either branch starts, so adding and
    // changing share this test.
    call.requireOperator(header[2]);
    if (header[1].trimmed() != QLatin1String("3"))
        refuseBadRequest(messages::BadParameter, QStringLiteral("numbering kind ") + header[1].left(10));
    const QStringList rightsTable = call.array(4, 1);
    if (rightsTable[0].trimmed().compare(QLatin1String("xt_authoritydetail"), Qt::CaseInsensitive) != 0)
        refuseBadRequest(messages::BadParameter, QStringLiteral("rights table ") + rightsTable[0].left(40));

    // 0 adds and 1 changes. Each branch refuses a call that also carries the other's part, so one
    // call cannot do both.
    const QString mode = control[0].trimmed();
    Saved saved;
    if (mode == QLatin1String("0"))
        saved = addStaff(call, header);
    else if (mode == QLatin1String("1"))
        saved = changeStaff(call);
    else
        refuseBadRequest(messages::BadParameter, QStringLiteral("staff save mode ") + control[0].left(10));
    return savedReply(saved);
}

} // namespace server::methods
