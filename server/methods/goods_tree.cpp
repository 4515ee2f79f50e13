// AA_Tree1: the service-category tree. Operation 0 adds a node, 1 renames
// or recodes one, 2 empties the tree. The two request shapes differ (six
// elements for an add, seven starting "0" for a change, one for the
// delete-all), and a shape that does not match its operation is refused.
//
// The server makes two codes: the category code when the operator leaves
// it blank (a top node "01", "02", ...; a child its parent's code plus the
// next two digits), and the path code `levelcode`, which the client never
// writes: the parent's path plus a three-digit number unique among the
// siblings. The fixed width keeps "levelcode like '<L>%'" from matching a
// sibling's subtree, and the path never changes when a node is renamed or
// recoded.

#include "server/methods/codes.h"
#include "server/methods/data_methods.h"
#include "server/methods/read_check.h"
#include "server/methods/write_once.h"
#include "server/session/right_codes.h"
#include "server/store/db.h"

#include <QRegularExpression>

namespace server::methods {

namespace {

const QString kTable = QStringLiteral("aa_goodstype");
const QString kKey = QStringLiteral("goodstypeid");
// The editor sends this code when there is none to test (a blank code on
// an add, an unchanged code on a change).
const QString kNoCode = QStringLiteral("zvk2016");

const QString kCodeTaken = QStringLiteral("分类编号已存在！");
const QString kCodeEmpty = QStringLiteral("分类编号不能为空！");
const QString kNameEmpty = QStringLiteral("名称不能为空！");
constexpr int kLevelWidth = 3;

QString undoubled(QString text)
{
    text.replace(QStringLiteral("''"), QStringLiteral("'"));
    return text;
}

// "tablecode='<code>'" → the code, quotes undoubled.
std::optional<QString> codeCondition(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^\\s*tablecode\\s*=\\s*'((?:[^']|'')*)'\\s*$"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return undoubled(m.captured(1));
}

// "'<code>'" → the code, quotes undoubled.
std::optional<QString> quotedText(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^\\s*'((?:[^']|'')*)'\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return undoubled(m.captured(1));
}

void requireTreeTable(const QString& table, const QString& key = kKey)
{
    if (table.trimmed().compare(kTable, Qt::CaseInsensitive) != 0 ||
        key.trimmed().compare(kKey, Qt::CaseInsensitive) != 0)
        refuseBadRequest(messages::BadParameter, QStringLiteral("tree table ") + table.left(40));
}

bool codeTaken(const QSqlDatabase& db, const QString& code, qint64 exceptId = 0)
{
    return store::exec(
               db,
               QStringLiteral("SELECT 1 FROM aa_goodstype WHERE tablecode = ? AND goodstypeid <> ? LIMIT 1"),
               {code, exceptId})
        .next();
}

// A blank code: the parent's code (none for a top node) followed by the
// next free two-digit number above the siblings' numbers ("01".."99", then
// wider), skipping a code any other category holds.
QString nextCategoryCode(const QSqlDatabase& db, qint64 parentId, const QString& parentCode)
{
    QSqlQuery q =
        store::exec(db, QStringLiteral("SELECT tablecode FROM aa_goodstype WHERE parentid = ?"), {parentId});
    qint64 last = 0;
    while (store::nextRow(q)) {
        const QString code = q.value(0).toString();
        if (!code.startsWith(parentCode))
            continue;
        const QString suffix = code.mid(parentCode.size());
        if (suffix.size() >= 2 && suffix.size() <= 18 && allDigits(suffix))
            last = qMax(last, suffix.toLongLong());
    }
    for (qint64 n = last + 1;; ++n) {
        const QString code = parentCode + QString::number(n).rightJustified(2, u'0');
        if (!codeTaken(db, code))
            return code;
    }
}

// The path of a new child of `parentLevel`: the next three-digit number
// above the siblings' ones.
QString nextLevelCode(const QSqlDatabase& db, qint64 parentId, const QString& parentLevel)
{
    QSqlQuery q =
        store::exec(db, QStringLiteral("SELECT levelcode FROM aa_goodstype WHERE parentid = ?"), {parentId});
    int last = 0;
    while (store::nextRow(q)) {
        const QString level = q.value(0).toString();
        if (level.size() != parentLevel.size() + kLevelWidth || !level.startsWith(parentLevel))
            continue;
        const QString own = level.mid(parentLevel.size());
        if (allDigits(own))
            last = qMax(last, own.toInt());
    }
    if (last >= 999)
        refuse(QStringLiteral("同一级分类不能超过999个！"));
    return parentLevel + QString::number(last + 1).rightJustified(kLevelWidth, u'0');
}

void addNode(Call& call, const QStringList& req)
{
    requireTreeTable(req[0], req[3]);
    call.requireRight(rights::ServiceTypeAdd);

    const sql::Gateway& gateway = call.services.gateway;
    const QString fields = QStringLiteral("name,namecode,parentid");
    const QVariantList values = gateway.parseValueList(kTable, fields, req[1]);
    if (values[0].toString().isEmpty())
        refuse(kNameEmpty);
    if (values[2].isNull())
        refuseBadRequest(messages::BadParameter, QStringLiteral("parent NULL"));
    const qint64 parentId = requireInteger(req[4]);
    if (values[2].toLongLong() != parentId)
        refuseBadRequest(messages::BadFormat, QStringLiteral("parent in values and element 4 differ"));

    // Element 5 is the typed code (quotes doubled), element 2 the same code
    // as a condition; both must name one code.
    const auto condition = codeCondition(req[2]);
    if (!condition)
        refuseBadRequest(messages::BadFormat, QStringLiteral("code condition ") + req[2].left(60));
    QString code = undoubled(req[5]);
    if (code.isEmpty() ? *condition != kNoCode : *condition != code)
        refuseBadRequest(messages::BadFormat, QStringLiteral("code elements differ"));
    if (code.trimmed().isEmpty())
        code.clear();

    writeAnswering(
        call,
        [&](const QSqlDatabase& db) {
            QString parentCode, parentLevel;
            if (parentId != -1) {
                QSqlQuery p = store::exec(
                    db, QStringLiteral("SELECT tablecode, levelcode FROM aa_goodstype WHERE goodstypeid = ?"),
                    {parentId});
                if (!p.next())
                    refuse(QStringLiteral("上级分类不存在或已被删除！"));
                parentCode = p.value(0).toString();
                parentLevel = p.value(1).toString();
            }
            QString stored = code;
            if (stored.isEmpty())
                stored = nextCategoryCode(db, parentId, parentCode);
            else if (codeTaken(db, stored))
                refuse(kCodeTaken);
            const QVector<sql::ExtraValue> extra{
                {QStringLiteral("tablecode"), stored},
                {QStringLiteral("levelcode"), nextLevelCode(db, parentId, parentLevel)}};
            store::exec(db, gateway.insert(kTable, fields, req[1], extra));
        },
        succeeded);
}

void changeNode(Call& call, const QStringList& req)
{
    if (req[0].trimmed() != QLatin1String("0"))
        refuseBadRequest(messages::BadFormat, QStringLiteral("update element 0 ") + req[0].left(10));
    requireTreeTable(req[1], req[4]);
    call.requireRight(rights::ServiceTypeChange);

    const sql::Gateway& gateway = call.services.gateway;
    const QVector<sql::Assignment> assignments = gateway.parseSetList(kTable, req[2]);
    std::optional<QString> newCode;
    for (const sql::Assignment& a : assignments) {
        const QString column = a.column.toLower();
        if (column != QLatin1String("name") && column != QLatin1String("namecode") &&
            column != QLatin1String("tablecode"))
            refuseBadRequest(messages::BadParameter, QStringLiteral("column not writable: ") + a.column);
        if (a.kind != sql::Assignment::Kind::Value) {
            if (column == QLatin1String("tablecode"))
                refuse(kCodeEmpty);
            if (column == QLatin1String("name"))
                refuse(kNameEmpty);
            refuseBadRequest(messages::BadParameter, QStringLiteral("NULL into ") + a.column);
        }
        const QString text = a.value.toString();
        if (column == QLatin1String("tablecode")) {
            if (text.trimmed().isEmpty())
                refuse(kCodeEmpty);
            newCode = text;
        } else if (column == QLatin1String("name") && text.isEmpty()) {
            refuse(kNameEmpty);
        }
    }
    if (!quotedText(req[3]))
        refuseBadRequest(messages::BadFormat, QStringLiteral("code value ") + req[3].left(60));
    const qint64 id = requireInteger(req[5]);
    requireInteger(req[6]);
    const QVector<sql::Assignment> read =
        parseReadValues(gateway, *gateway.catalogue().table(kTable), req.value(7), assignments);

    writeAnswering(
        call,
        [&](const QSqlDatabase& db) {
            requireUnchangedSinceRead(db, call.services.store.dialect(), *gateway.catalogue().table(kTable),
                                      id, read, assignments);
            QSqlQuery q = store::exec(
                db, QStringLiteral("SELECT tablecode FROM aa_goodstype WHERE goodstypeid = ?"), {id});
            if (!q.next())
                refuse(messages::NotFound);
            const QString oldCode = q.value(0).toString();
            q.finish();
            // Only a code that changes can collide; the editor's element 3
            // names it, but the stored row is what decides.
            if (newCode && *newCode != oldCode && codeTaken(db, *newCode, id))
                refuse(kCodeTaken);
            store::exec(db, gateway.update(kTable, req[2], kKey + u'=' + QString::number(id)));
        },
        succeeded);
}

void removeAll(Call& call, const QStringList& req)
{
    requireTreeTable(req[0]);
    call.requireRight(rights::ServiceTypeDelete);
    writeAnswering(
        call,
        [&](const QSqlDatabase& db) {
            // Items keep their rows and lose their category.
            store::exec(
                db, QStringLiteral("UPDATE aa_goods SET goodstypeid = NULL WHERE goodstypeid IS NOT NULL"));
            store::exec(db, QStringLiteral("DELETE FROM aa_goodstype"));
        },
        succeeded);
}

} // namespace

QJsonObject goodsTree(Call& call)
{
    const qint64 op = call.integer(0);
    switch (op) {
    case 0:
        addNode(call, call.array(1, 6));
        break;
    case 1:
        changeNode(call, call.array(1, 7, 8));
        break;
    case 2:
        removeAll(call, call.array(1, 1));
        break;
    default:
        refuseBadRequest(messages::BadParameter, QStringLiteral("tree operation %1").arg(op));
    }
    return succeeded();
}

} // namespace server::methods
