// AA_InputData: one spreadsheet row of the master-data import wizard, as a
// room, a paying unit or a service item. The wizard sends the field-map
// keys it shows ("*" marks a required one) and the trimmed cell texts,
// raw: the server owns the mapping from key to column, checks and types
// every value itself and binds it as a parameter. A row that does not fit
// is refused with a message naming the field (the wizard puts the row
// number in front of it); nothing already stored is ever overwritten.

#include "server/methods/codes.h"
#include "server/methods/data_methods.h"
#include "server/methods/operators.h"
#include "server/methods/write_once.h"
#include "server/sql/values.h"
#include "server/store/db.h"
#include "shared/id_card.h"
#include "shared/pinyin.h"

#include <QDate>
#include <QHash>
#include <QRegularExpression>
#include <cmath>

namespace server::methods {

namespace {

// Decides how a cell's text becomes a column value. Plain and ChargeType cells go through
// typedValue(), while a Category cell is only remembered in the loop of importRow() and turned
// into an id once the database is at hand.
enum class Kind
{
    Plain,      // by the column's type
    ChargeType, // the cycle text or its index
    Category,   // a category name or code
};

// One row of the map from wizard key to column. The key is compared as a whole, "*" included, so
// "*名称" is found and "名称" is not. Fields that name no kind are Plain.
struct ImportField
{
    const char* key; // as the wizard shows it
    const char* column;
    Kind kind = Kind::Plain;
};

// The target table with the fields an import may fill. importRow() takes the name field by
// position, so fields[1] has to stay the one mapped to "name". Each column listed must exist in
// the catalogue, because the lookups there are dereferenced directly.
struct Category
{
    const char* table;
    QVector<ImportField> fields;
};

// Picks the map for the category number of the request: 0 rooms, 1 paying units, 2 service items.
// The maps are function statics, built once, so the returned reference stays valid after the call.
// Any other number is refused as a bad request.
const Category& category(qint64 index)
{
    static const Category rooms{
        "aa_adr",
        {{"*房间编号", "tablecode"},    {"*房间地址", "name"},         {"房间面积", "acreage"},
         {"房租费", "fz_amt"},          {"管理费", "gl_amt"},          {"卫生费", "ws_amt"},
         {"网络费", "wl_amt"},          {"电视费", "ds_amt"},          {"暖气费", "nq_amt"},
         {"停车包月费", "tc_amt"},      {"厨房租赁费", "cf_amt"},      {"其它费用", "qt_amt"},
         {"电费计数1", "d_curqty"},     {"电费单价1", "d_price"},      {"电费倍率1", "d_rate"},
         {"电费计数2", "d_curqty2"},    {"电费单价2", "d_price2"},     {"电费倍率2", "d_rate2"},
         {"水费计数1", "s_curqty"},     {"水费单价1", "s_price"},      {"水费计数2", "s_curqty2"},
         {"水费单价2", "s_price2"},     {"热水计数1", "r_curqty"},     {"热水单价1", "r_price"},
         {"热水计数2", "r_curqty2"},    {"热水单价2", "r_price2"},     {"燃气计数1", "rq_curqty"},
         {"燃气单价1", "rq_price"},     {"燃气计数2", "rq_curqty2"},   {"燃气单价2", "rq_price2"},
         {"公摊电固定值", "gtdf_qty"},  {"公摊电价", "gtdf_price"},    {"公摊水固定值", "gtsf_qty"},
         {"公摊水价", "gtsf_price"},    {"污水固定值", "wsclf_qty"},   {"污水处理价", "wsclf_price"},
         {"垃圾固定值", "ljqlf_qty"},   {"垃圾清运价", "ljqlf_price"}, {"电梯固定值", "gtdtf_qty"},
         {"公摊电梯价", "gtdtf_price"}, {"wifi信息", "wifi"},          {"备注", "remark"}}};
    static const Category units{"aa_company",
                                {{"*编号", "tablecode"},
                                 {"*名称", "name"},
                                 {"联系人", "linkman"},
                                 {"身份证号", "idcard"},
                                 {"出生日期", "birthday"},
                                 {"联系电话", "phone"},
                                 {"房间地址", "adr"},
                                 {"租房日期", "indate"},
                                 {"交费方式", "chargetype", Kind::ChargeType},
                                 {"天数/日期", "cycledays"},
                                 {"下次交费", "nextdate"},
                                 {"退房日期", "outdate"},
                                 {"押金", "yj_amt"},
                                 {"备注", "remark"}}};
    static const Category items{"aa_goods",
                                {{"*编号", "tablecode"},
                                 {"*名称", "name"},
                                 {"规格型号", "goodsmodal"},
                                 {"单位", "unit_name"},
                                 {"单价", "price"},
                                 {"条码", "barcode"},
                                 {"项目类别", "goodstypeid", Kind::Category},
                                 {"备注", "remark"}}};
    switch (index) {
    case 0:
        return rooms;
    case 1:
        return units;
    case 2:
        return items;
    default:
        refuseBadRequest(messages::BadParameter, QStringLiteral("import category %1").arg(index));
    }
}

// The payment cycles in the order of their index.
const QStringList& chargeTypes()
{
    // The position in this list is the value that gets stored: "固定天数" is 0, "固定每月日期" is 1 and
    // "固定三年日期" is 15. Inserting or reordering entries would change what stored numbers mean, so a
    // new cycle belongs at the end.
    static const QStringList names{
        QStringLiteral("固定天数"),     QStringLiteral("固定每月日期"),   QStringLiteral("固定两月日期"),
        QStringLiteral("固定三月日期"), QStringLiteral("固定四月日期"),   QStringLiteral("固定五月日期"),
        QStringLiteral("固定六月日期"), QStringLiteral("固定七月日期"),   QStringLiteral("固定八月日期"),
        QStringLiteral("固定九月日期"), QStringLiteral("固定十月日期"),   QStringLiteral("固定十一月日期"),
        QStringLiteral("固定一年日期"), QStringLiteral("固定一年半日期"), QStringLiteral("固定两年日期"),
        QStringLiteral("固定三年日期")};
    return names;
}

// "2024-03-05", "2024/3/5", "2024.3.5", each optionally with a time.
std::optional<QDate> parseDate(const QString& text)
{
    // The time part is matched only so that a cell carrying one is accepted; it has no capture
    // group and is dropped from the result.
    static const QRegularExpression re(QStringLiteral(
        "^(\\d{4})[-/.](\\d{1,2})[-/.](\\d{1,2})(?:[ T]\\d{1,2}:\\d{2}(?::\\d{2}(?:\\.\\d+)?)?)?$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // The pattern checks digits only, so the calendar check happens here: "2024/2/30" matches the
    // pattern but gives an invalid QDate, and the result is nullopt.
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!d.isValid())
        return std::nullopt;
    return d;
}

// The field's name as used in refusal messages, without the required mark: "*房间编号" becomes "房间编号".
QString caption(const ImportField& f)
{
    QString key = QString::fromUtf8(f.key);
    if (key.startsWith(u'*'))
        key.remove(0, 1);
    return key;
}

// Rates are singled out because a blank one becomes 1 instead of 0 and a given one must be above
// 0.
bool isRate(const QString& column)
{
    return column == QLatin1String("d_rate") || column == QLatin1String("d_rate2");
}

// A cell's text as the value of its column; the category is resolved later.
QVariant typedValue(const ImportField& f, const sql::Column& column, const QString& text)
{
    const QString name = caption(f);
    const QString col = QString::fromUtf8(f.column);
    // Handled before the switch on the column type, so the cycle's name is accepted whatever type
    // the column has. A blank cell gives 0, "固定每月日期" gives 1, and "3" is tried as an index once no
    // name matches. "16" is refused, as the last index is 15.
    if (f.kind == Kind::ChargeType) {
        if (text.isEmpty())
            return qint64(0);
        const int byName = int(chargeTypes().indexOf(text));
        if (byName >= 0)
            return qint64(byName);
        const auto index = parseInteger(text);
        if (index && *index >= 0 && *index < chargeTypes().size())
            return *index;
        refuse(name + QStringLiteral("不正确！"));
    }
    switch (column.type) {
    case sql::ColumnType::Text:
        // Length is counted in code points, not UTF-16 units, so a character outside the basic
        // plane counts once against the width. A width of 0 or less means no limit is checked.
        // Blank text passes here; importRow() checks the name itself.
        if (column.width > 0 && text.toUcs4().size() > column.width)
            refuse(name + QStringLiteral("内容太长！"));
        return text;
    case sql::ColumnType::Dec:
    case sql::ColumnType::Int: {
        // A blank number is stored as zero, not NULL, except for a Dec rate, which becomes 1.0.
        // This returns before the test for a positive rate below.
        if (text.isEmpty())
            return column.type == sql::ColumnType::Int ? QVariant(qint64(0))
                                                       : QVariant(isRate(col) ? 1.0 : 0.0);
        const auto n = sql::detail::parseNumber(text);
        // Text that does not parse, infinities, NaN and anything from 1e14 upwards in size are
        // refused together, before the value is used.
        if (!n || !std::isfinite(*n) || std::fabs(*n) >= 1e14)
            refuse(name + QStringLiteral("应为数字！"));
        if (isRate(col) && *n <= 0)
            refuse(name + QStringLiteral("必须大于0！"));
        if (column.type == sql::ColumnType::Dec)
            return *n;
        // An Int column takes whole numbers within plus or minus 2147483647: "12.0" is stored as
        // 12, "12.5" is refused. The check comes before the cast, which would otherwise cut off
        // the fraction silently.
        if (*n != std::floor(*n) || std::fabs(*n) > 2147483647.0)
            refuse(name + QStringLiteral("应为整数！"));
        return qint64(*n);
    }
    case sql::ColumnType::Date:
    case sql::ColumnType::DateTime: {
        // A blank date is a null value, unlike a blank number, and importRow() relies on that to
        // tell whether a birth date was given.
        if (text.isEmpty())
            return QVariant();
        const auto d = parseDate(text);
        if (!d)
            refuse(name + QStringLiteral("格式不正确！"));
        return *d;
    }
    // No imported field may map to a flag column; one that did would end in the bad-request
    // refusal below.
    case sql::ColumnType::Flag:
        break;
    }
    refuseBadRequest(messages::BadParameter, QStringLiteral("import column ") + col);
}

bool exists(const QSqlDatabase& db, const QString& table, const QString& column, const QVariant& value)
{
    // `table` and `column` come from the import map, never from the request.
    return store::exec(db, QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? LIMIT 1").arg(table, column),
                       {value})
        .next();
}

} // namespace

// Checks the whole row against the request and the catalogue first, collecting columns in
// `values`, and leaves what depends on stored rows to the callback of writeAnswering(). The header
// holds category, pair count, sheet row and operator, in that order.
QJsonObject importRow(Call& call)
{
    const QStringList header = call.array(0, 4);
    call.requireOperator(header[3]);
    call.requireAdministrator();
    const Category& cat = category(requireInteger(header[0]));
    const qint64 count = requireInteger(header[1]);
    const qint64 sheetRow = requireInteger(header[2]);
    // The count is bounded by the size of the map before it is narrowed to int and used as the
    // length of both arrays below.
    if (count < 0 || count > cat.fields.size())
        refuseBadRequest(messages::BadFormat, QStringLiteral("pair count %1").arg(count));
    const QStringList names = call.array(1, int(count));
    const QStringList texts = call.array(2, int(count));

    const QString table = QString::fromUtf8(cat.table);
    const sql::Table& schema = *call.services.gateway.catalogue().table(table);
    QVector<sql::ExtraValue> values;
    QString code, name, idCard, categoryText;
    bool birthdayGiven = false;
    // Keys may come in any order and optional ones may be left out. Code, name, identity card and
    // category text are also kept aside, since later steps need them.
    for (int i = 0; i < names.size(); ++i) {
        const ImportField* field = nullptr;
        for (const ImportField& f : cat.fields)
            if (names[i] == QString::fromUtf8(f.key))
                field = &f;
        if (!field)
            refuseBadRequest(messages::BadParameter, QStringLiteral("import key ") + names[i].left(40));
        const QString column = QString::fromUtf8(field->column);
        for (const sql::ExtraValue& v : values)
            if (v.column == column)
                refuseBadRequest(messages::BadFormat,
                                 QStringLiteral("import key twice: ") + names[i].left(40));
        const QString text = texts[i].trimmed();
        if (field->kind == Kind::Category) {
            categoryText = text;
            continue;
        }
        const QVariant value = typedValue(*field, *schema.column(column), text);
        if (column == QLatin1String("tablecode"))
            code = text;
        else if (column == QLatin1String("name"))
            name = text;
        else if (column == QLatin1String("idcard"))
            idCard = text;
        else if (column == QLatin1String("birthday"))
            birthdayGiven = !value.isNull();
        // A blank code is kept out of `values`, so that the number made in the callback is the
        // only tablecode in the row.
        if (column == QLatin1String("tablecode") && text.isEmpty())
            continue; // numbered below
        values.append({column, value});
    }
    // Catches both a blank name cell and a request without the name key, since `name` stays empty
    // either way. For a room this is the address.
    if (name.isEmpty()) {
        const ImportField& nameField = cat.fields[1];
        refuse(caption(nameField) + QStringLiteral("不能为空！"));
    }
    // The wizard has no key for the initials, so they are derived from the name and cut to the
    // width of their column.
    values.append(
        {QStringLiteral("namecode"), common::GetPinyinInitials(name).left(schema.column("namecode")->width)});
    if (table == QLatin1String("aa_adr") || table == QLatin1String("aa_company"))
        values.append({QStringLiteral("useflag"), false});
    if (table == QLatin1String("aa_company") && !birthdayGiven) {
        // A blank birth date is taken from the identity card when it holds one.
        const QString birth = common::BirthDateFromIdCard(idCard);
        if (!birth.isEmpty())
            values.append({QStringLiteral("birthday"), QDate::fromString(birth, Qt::ISODate)});
    }

    const QString operatorName = call.op().name;
    return writeAnswering(
        call,
        [&](const QSqlDatabase& db) {
            // Works on a copy, because the code and category id are appended here while `values`
            // keeps the columns as checked above.
            QVector<sql::ExtraValue> row = values;
            if (code.isEmpty())
                row.append(
                    {QStringLiteral("tablecode"), nextMasterCode(db, call.services.store.dialect(), table)});
            else if (exists(db, table, QStringLiteral("tablecode"), code))
                refuse(QStringLiteral("编号已存在！"));
            // Only rooms need a unique name; paying units and service items may share one as long
            // as their codes differ.
            if (table == QLatin1String("aa_adr") && exists(db, table, QStringLiteral("name"), name))
                refuse(QStringLiteral("房间地址已存在！"));
            // The category text is tried as a name first and as a code second, so a text that is
            // one category's name and another's code selects the former. Among equal names the
            // lowest id wins. A blank cell adds no goodstypeid to the row.
            if (table == QLatin1String("aa_goods") && !categoryText.isEmpty()) {
                QVariant id =
                    store::scalar(db,
                                  QStringLiteral("SELECT goodstypeid FROM aa_goodstype WHERE name = ? "
                                                 "ORDER BY goodstypeid LIMIT 1"),
                                  {categoryText});
                if (id.isNull())
                    id = store::scalar(
                        db, QStringLiteral("SELECT goodstypeid FROM aa_goodstype WHERE tablecode = ?"),
                        {categoryText});
                if (id.isNull())
                    refuse(QStringLiteral("项目类别不存在！"));
                row.append({QStringLiteral("goodstypeid"), id.toLongLong()});
            }
            // The field and value lists are empty because this request carries no SQL text; all
            // columns arrive through `row`.
            store::exec(db, call.services.gateway.insert(table, QString(), QString(), row));
            // One entry per run: the wizard sends its first data row as sheet row 2.
            if (sheetRow == 2)
                writeSystemLog(db, call.services.store.dialect(), operatorName, QStringLiteral("导入数据"));
        },
        succeeded);
}

} // namespace server::methods
