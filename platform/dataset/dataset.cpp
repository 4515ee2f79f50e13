/*
 * Keeps typed rows in memory with a cursor, an edit buffer and a log of the changes since loading.
 * assign converts a payload to its field types and takes a snapshot of the rows; FieldRef reads
 * and writes single fields of the current row. Append and Edit fill the buffer, field writes go
 * only there, and Post stores it and hands it to recordChange. First, Last, Next and Prior post a
 * pending edit before they move. Row ids, not positions, tie rows to the snapshot and the log,
 * which MergeChangeLog renews and CancelUpdates goes back to.
 */
#include "platform/dataset/dataset.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace dataset {

DataSetError::DataSetError(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

namespace {

const QLocale& cLocale()
{
    static const QLocale c = [] {
        QLocale l = QLocale::c();
        // Without this "1,234" would be read as 1234; with it the text is refused.
        l.setNumberOptions(QLocale::RejectGroupSeparator);
        return l;
    }();
    return c;
}

// Integer text as the run-time library reads it: optional sign and digits,
// surrounding blanks allowed, nothing else.
bool parseInteger(const QString& text, qint64& out)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    out = cLocale().toLongLong(t, &ok);
    return ok;
}

// Decimal text in the C locale: "." as the decimal point, never ",".
bool parseDecimal(const QString& text, double& out)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    out = cLocale().toDouble(t, &ok);
    // Qt also reads "inf" and "nan" as numbers; neither may enter a field.
    return ok && std::isfinite(out);
}

bool sameValue(const QVariant& a, const QVariant& b)
{
    const bool an = !a.isValid() || a.isNull();
    const bool bn = !b.isValid() || b.isNull();
    // A null equals only another null, so going from null to 0 counts as a change.
    if (an || bn)
        return an == bn;
    return a == b;
}

QString intText(qint64 v)
{
    return QString::number(v);
}

} // namespace

QString displayText(const QVariant& value, FieldType type)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (type) {
    case FieldType::Integer:
        return intText(value.toLongLong());
    case FieldType::Decimal:
        return protocol::formatGeneral(value.toDouble());
    case FieldType::Text:
        return value.toString();
    case FieldType::DateTime: {
        const QDateTime dt = value.toDateTime();
        if (!dt.isValid())
            return QString();
        // A time of midnight is taken as a plain date: 2024-05-01 00:00:00 shows as "2024-05-01",
        // while 08:30 that day shows with its time.
        if (dt.time() == QTime(0, 0))
            return dt.toString(QStringLiteral("yyyy-MM-dd"));
        return dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    case FieldType::Flag:
        // True is written as -1, and convertToFieldType reads it back as true, since it takes any
        // non-zero integer so.
        return value.toBool() ? QStringLiteral("-1") : QStringLiteral("0");
    }
    return value.toString();
}

// Brings a value to the one C++ type its field stores. A null stays null for every type; text that
// does not fit raises DataSetError with the field's name.
QVariant convertToFieldType(const QVariant& value, FieldType type, const QString& fieldName)
{
    if (!value.isValid() || value.isNull())
        return QVariant();
    const bool isText = value.typeId() == QMetaType::QString;
    const QString text = value.toString();
    switch (type) {
    case FieldType::Integer: {
        // Doubles are kept out because toLongLong would round 2.5 without a word.
        if (!isText && value.canConvert<qint64>() && value.typeId() != QMetaType::Double)
            return QVariant::fromValue<qint64>(value.toLongLong());
        if (value.typeId() == QMetaType::Double) {
            const double d = value.toDouble();
            // 2.0 is stored as 2, while 2.5 goes on to the text check and is refused. The limit
            // lies under 2 to the power 53, up to which a double holds every whole number exactly.
            if (d == std::trunc(d) && std::abs(d) < 9.0e15)
                return QVariant::fromValue<qint64>(static_cast<qint64>(d));
        }
        qint64 v = 0;
        // Blank text raises as well: an integer field is cleared with a null value, not with an
        // empty string.
        if (!parseInteger(text, v))
            throw DataSetError(QStringLiteral("“%1”不是字段 %2 的有效整数！").arg(text, fieldName));
        return QVariant::fromValue<qint64>(v);
    }
    case FieldType::Decimal: {
        // A bool is left to the text check, where "true" is no number and raises.
        if (!isText && value.canConvert<double>() && value.typeId() != QMetaType::Bool)
            return value.toDouble();
        double d = 0;
        if (!parseDecimal(text, d))
            throw DataSetError(QStringLiteral("“%1”不是字段 %2 的有效数值！").arg(text, fieldName));
        return d;
    }
    case FieldType::Text:
        return text;
    case FieldType::DateTime: {
        if (value.typeId() == QMetaType::QDateTime)
            return value.toDateTime();
        // A bare date gets midnight, which displayText then leaves out.
        if (value.typeId() == QMetaType::QDate)
            return QDateTime(value.toDate(), QTime(0, 0));
        const QDateTime dt = protocol::parseDateTime(text);
        if (!dt.isValid())
            throw DataSetError(QStringLiteral("“%1”不是字段 %2 的有效日期！").arg(text, fieldName));
        return dt;
    }
    case FieldType::Flag: {
        if (value.typeId() == QMetaType::Bool)
            return value.toBool();
        if (!isText)
            return value.toLongLong() != 0;
        const QString t = text.trimmed();
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        // Blank text means false here, unlike in the number fields, where it raises.
        if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || t.isEmpty())
            return false;
        qint64 v = 0;
        if (!parseInteger(t, v))
            throw DataSetError(QStringLiteral("“%1”不是字段 %2 的有效逻辑值！").arg(text, fieldName));
        return v != 0;
    }
    }
    return value;
}

// ---- FieldRef -------------------------------------------------------------

QString FieldRef::FieldName() const
{
    return m_owner->m_data.fields.at(m_index).name;
}

FieldType FieldRef::DataType() const
{
    return m_owner->m_data.fields.at(m_index).type;
}

QVariant FieldRef::Value() const
{
    // Looked up at each call, so a reference follows the cursor and sees the edit buffer while a
    // row is being edited.
    return m_owner->fieldValue(m_index);
}

bool FieldRef::IsNull() const
{
    const QVariant v = Value();
    return !v.isValid() || v.isNull();
}

QString FieldRef::AsString() const
{
    return displayText(Value(), DataType());
}

// A null reads as 0. Blank text in a text field is not null and raises.
qint64 FieldRef::AsLargeInt() const
{
    const QVariant v = Value();
    if (!v.isValid() || v.isNull())
        return 0;
    switch (DataType()) {
    case FieldType::Integer:
        return v.toLongLong();
    case FieldType::Decimal:
        // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
        return std::llround(v.toDouble());
    case FieldType::Flag:
        return v.toBool() ? -1 : 0;
    case FieldType::Text: {
        qint64 out = 0;
        if (!parseInteger(v.toString(), out))
            throw DataSetError(QStringLiteral("“%1”不是有效的整数！").arg(v.toString()));
        return out;
    }
    case FieldType::DateTime:
        break;
    }
    throw DataSetError(QStringLiteral("字段 %1 不能读作整数！").arg(FieldName()));
}

int FieldRef::AsInteger() const
{
    const qint64 v = AsLargeInt();
    // A value such as 3000000000 raises instead of being cut to a wrong int.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw DataSetError(QStringLiteral("“%1”超出整数范围！").arg(v));
    return static_cast<int>(v);
}

double FieldRef::AsFloat() const
{
    const QVariant v = Value();
    if (!v.isValid() || v.isNull())
        return 0.0;
    switch (DataType()) {
    case FieldType::Integer:
        return static_cast<double>(v.toLongLong());
    case FieldType::Decimal:
        return v.toDouble();
    case FieldType::Flag:
        return v.toBool() ? -1.0 : 0.0;
    case FieldType::Text: {
        double d = 0;
        // Only "." is taken as the decimal point, whatever the system's locale.
        if (!parseDecimal(v.toString(), d))
            throw DataSetError(QStringLiteral("“%1”不是有效的数值！").arg(v.toString()));
        return d;
    }
    case FieldType::DateTime:
        break;
    }
    throw DataSetError(QStringLiteral("字段 %1 不能读作数值！").arg(FieldName()));
}

QDateTime FieldRef::AsDateTime() const
{
    const QVariant v = Value();
    if (!v.isValid() || v.isNull())
        return QDateTime();
    switch (DataType()) {
    case FieldType::DateTime:
        return v.toDateTime();
    case FieldType::Text: {
        // Blank text counts as no date, like a null; other text that cannot be read raises.
        if (v.toString().trimmed().isEmpty())
            return QDateTime();
        const QDateTime dt = protocol::parseDateTime(v.toString());
        if (!dt.isValid())
            throw DataSetError(QStringLiteral("“%1”不是有效的日期！").arg(v.toString()));
        return dt;
    }
    // Numbers are not taken as day counts; they raise below.
    default:
        break;
    }
    throw DataSetError(QStringLiteral("字段 %1 不能读作日期！").arg(FieldName()));
}

bool FieldRef::AsBoolean() const
{
    const QVariant v = Value();
    if (!v.isValid() || v.isNull())
        return false;
    switch (DataType()) {
    case FieldType::Flag:
        return v.toBool();
    case FieldType::Integer:
        return v.toLongLong() != 0;
    case FieldType::Decimal:
        return v.toDouble() != 0.0;
    case FieldType::Text:
        // The same rules as for writing a flag: "true", "false", blank or an integer, anything
        // else raises.
        return convertToFieldType(v, FieldType::Flag, FieldName()).toBool();
    case FieldType::DateTime:
        break;
    }
    throw DataSetError(QStringLiteral("字段 %1 不能读作逻辑值！").arg(FieldName()));
}

void FieldRef::SetValue(const QVariant& value) const
{
    m_owner->setFieldValue(m_index, value);
}

void FieldRef::SetAsString(const QString& text) const
{
    // The text is converted to the field's type, so "12" in an integer field is stored as the
    // number 12.
    m_owner->setFieldValue(m_index, text);
}

// ---- DataSet --------------------------------------------------------------

DataSet::DataSet(protocol::DataSetPayload payload)
{
    assign(std::move(payload));
}

void DataSet::assign(protocol::DataSetPayload payload)
{
    m_data = std::move(payload);
    // Values arrive typed from the wire; normalising them here keeps the
    // change log's comparisons exact (an integer is always a qint64, ...).
    for (auto& row : m_data.rows) {
        // A short row is filled up with nulls and a long one is cut, so every row has one value
        // per field.
        row.resize(m_data.fields.size());
        for (int i = 0; i < row.size(); ++i)
            row[i] = convertToFieldType(row[i], m_data.fields[i].type, m_data.fields[i].name);
    }
    // Ids start again with each load and then only grow, so a deleted row's id is not given to a
    // new one.
    m_nextRowId = 0;
    m_rowIds.clear();
    for (int i = 0; i < m_data.rows.size(); ++i)
        m_rowIds.append(m_nextRowId++);
    m_changes.clear();
    setLoaded();
    // Set before First, which would otherwise post the buffer of an edit begun on the old rows.
    m_state = State::Browse;
    m_buffer.clear();
    First();
}

// Takes the present rows as the base for later comparisons. m_rowIds must already match
// m_data.rows, one id per row.
void DataSet::setLoaded()
{
    m_original.clear();
    m_loadedOrder = m_rowIds;
    for (int i = 0; i < m_data.rows.size(); ++i)
        m_original.insert(m_rowIds[i], m_data.rows[i]);
}

// Drops the rows, a pending edit and the change log without posting anything.
void DataSet::Close()
{
    m_state = State::Inactive;
    m_data = protocol::DataSetPayload();
    m_rowIds.clear();
    m_original.clear();
    m_loadedOrder.clear();
    m_changes.clear();
    m_buffer.clear();
    m_cursor = 0;
    m_eof = m_bof = true;
}

void DataSet::requireActive() const
{
    if (!Active())
        throw DataSetError(QStringLiteral("数据集未打开！"));
}

FieldRef DataSet::FieldByName(const QString& name)
{
    const int i = FieldIndex(name);
    if (i < 0)
        throw DataSetError(QStringLiteral("数据集中没有字段 %1！").arg(name));
    return FieldRef(this, i);
}

FieldRef DataSet::FieldByName(const QString& name) const
{
    return const_cast<DataSet*>(this)->FieldByName(name);
}

FieldRef DataSet::Fields(int index)
{
    if (index < 0 || index >= FieldCount())
        throw DataSetError(QStringLiteral("字段序号 %1 超出范围！").arg(index));
    return FieldRef(this, index);
}

QStringList DataSet::FieldNames() const
{
    QStringList names;
    for (const auto& f : m_data.fields)
        names.append(f.name);
    return names;
}

int DataSet::RecordCount() const
{
    return Active() ? m_data.rows.size() : 0;
}

void DataSet::placeCursor(int row)
{
    const int n = m_data.rows.size();
    // Keeps the cursor on a row. It is 0 for an empty set too, so readers must check for rows
    // before they use it.
    m_cursor = n == 0 ? 0 : qBound(0, row, n - 1);
}

void DataSet::First()
{
    if (m_state == State::Edit || m_state == State::Insert)
        Post();
    placeCursor(0);
    m_bof = true;
    // At the end at once when there are no rows, so a loop that runs until Eof does nothing.
    m_eof = m_data.rows.isEmpty();
}

void DataSet::Last()
{
    if (m_state == State::Edit || m_state == State::Insert)
        Post();
    placeCursor(m_data.rows.size() - 1);
    // Set although the cursor stands on a row: a walk backwards from here has to test Bof.
    m_eof = true;
    m_bof = m_data.rows.isEmpty();
}

void DataSet::Next()
{
    if (m_state == State::Edit || m_state == State::Insert)
        Post();
    // Eof comes only with the step that fails. With 3 rows, two steps from row 0 reach row 2; the
    // third leaves the cursor there and sets Eof.
    if (m_cursor + 1 < m_data.rows.size()) {
        ++m_cursor;
        m_bof = false;
    } else {
        m_eof = true;
    }
}

void DataSet::Prior()
{
    if (m_state == State::Edit || m_state == State::Insert)
        Post();
    if (m_cursor > 0) {
        --m_cursor;
        m_eof = false;
    } else {
        m_bof = true;
    }
}

bool DataSet::Eof() const
{
    // A closed set is at both ends, so a walk over it stops before its first row.
    return !Active() || m_eof;
}

bool DataSet::Bof() const
{
    return !Active() || m_bof;
}

// Takes a row index counted from 0, not a distance from the cursor. An index out of range, or a
// closed set, gives false and moves nothing.
bool DataSet::MoveBy(int row)
{
    if (!Active() || row < 0 || row >= m_data.rows.size())
        return false;
    m_cursor = row;
    m_eof = m_bof = false;
    return true;
}

QVector<QVariant> DataSet::currentRow() const
{
    if (m_state == State::Edit || m_state == State::Insert)
        return m_buffer;
    // Without a row the caller still gets one null per field, so it can index by field.
    if (!Active() || m_data.rows.isEmpty())
        return QVector<QVariant>(m_data.fields.size());
    return m_data.rows.at(m_cursor);
}

QVariant DataSet::valueAt(int row, int field) const
{
    if (row < 0 || row >= m_data.rows.size() || field < 0 || field >= m_data.fields.size())
        return QVariant();
    // Reads the stored rows; values of an edit not yet posted are not seen here.
    return m_data.rows.at(row).at(field);
}

QVariant DataSet::fieldValue(int field) const
{
    requireActive();
    if (m_state == State::Edit || m_state == State::Insert)
        return m_buffer.value(field);
    if (m_data.rows.isEmpty())
        return QVariant();
    return m_data.rows.at(m_cursor).value(field);
}

void DataSet::setFieldValue(int field, const QVariant& value)
{
    requireActive();
    if (m_state != State::Edit && m_state != State::Insert)
        throw DataSetError(QStringLiteral("数据集不在编辑或新增状态！"));
    if (field < 0 || field >= FieldCount())
        throw DataSetError(QStringLiteral("字段序号 %1 超出范围！").arg(field));
    const auto& def = m_data.fields.at(field);
    // When the conversion raises, the buffer keeps its old value and the edit stays open.
    m_buffer[field] = convertToFieldType(value, def.type, def.name);
}

void DataSet::Append()
{
    requireActive();
    if (m_state == State::Edit || m_state == State::Insert)
        Post();
    // The new row starts with nulls and lives only in the buffer; RecordCount does not include it
    // until Post.
    m_buffer = QVector<QVariant>(FieldCount());
    m_state = State::Insert;
}

void DataSet::Edit()
{
    requireActive();
    // A second Edit keeps what was already written to the buffer.
    if (m_state == State::Edit || m_state == State::Insert)
        return;
    if (m_data.rows.isEmpty())
        throw DataSetError(QStringLiteral("数据集中没有记录，不能修改！"));
    // A copy, so Cancel only has to throw it away.
    m_buffer = m_data.rows.at(m_cursor);
    m_state = State::Edit;
}

// Stores the buffer and logs the change. In browse state there is nothing to store, so a needless
// call does no harm.
void DataSet::Post()
{
    requireActive();
    if (m_state == State::Insert) {
        const int id = m_nextRowId++;
        // A new row goes to the end, wherever the cursor stood, and the cursor follows it.
        m_data.rows.append(m_buffer);
        m_rowIds.append(id);
        m_state = State::Browse;
        recordChange(id, ChangeRecord::Kind::Inserted, {}, m_buffer);
        m_cursor = m_data.rows.size() - 1;
        m_eof = m_bof = false;
    } else if (m_state == State::Edit) {
        const QVector<QVariant> before = m_data.rows.at(m_cursor);
        m_data.rows[m_cursor] = m_buffer;
        m_state = State::Browse;
        recordChange(m_rowIds.at(m_cursor), ChangeRecord::Kind::Modified, before, m_buffer);
    }
    m_buffer.clear();
}

void DataSet::Cancel()
{
    if (m_state == State::Edit || m_state == State::Insert)
        m_state = State::Browse;
    m_buffer.clear();
}

void DataSet::Delete()
{
    requireActive();
    // A row not yet posted is only dropped: it has no id and leaves nothing in the log.
    if (m_state == State::Insert) {
        Cancel();
        return;
    }
    // Written but unposted values are given up; the stored row is the one deleted.
    if (m_state == State::Edit)
        Cancel();
    if (m_data.rows.isEmpty())
        throw DataSetError(QStringLiteral("数据集中没有记录，不能删除！"));
    const QVector<QVariant> before = m_data.rows.at(m_cursor);
    const int id = m_rowIds.at(m_cursor);
    m_data.rows.removeAt(m_cursor);
    m_rowIds.removeAt(m_cursor);
    recordChange(id, ChangeRecord::Kind::Deleted, before, before);
    // The cursor moves to the row that followed; deleting the last row ends
    // the walk, so that "delete or step on until the end" loops terminate.
    const bool wasLast = m_cursor >= m_data.rows.size();
    // With 3 rows, deleting row 1 leaves the cursor on 1, now the former third row, and Eof false.
    // Deleting row 2 moves it back to 1 and sets Eof.
    placeCursor(m_cursor);
    m_eof = m_data.rows.isEmpty() || wasLast;
    m_bof = m_data.rows.isEmpty() || m_cursor == 0;
}

// Keeps at most one record per row id, holding the net difference from the loaded row and not each
// step.
void DataSet::recordChange(int rowId, ChangeRecord::Kind kind, const QVector<QVariant>& before,
                           const QVector<QVariant>& after)
{
    Q_UNUSED(before);
    int at = -1;
    for (int i = 0; i < m_changes.size(); ++i)
        if (m_changes[i].rowId == rowId) {
            at = i;
            break;
        }
    const int n = FieldCount();
    auto diff = [n](const QVector<QVariant>& a, const QVector<QVariant>& b) {
        QVector<bool> changed(n, false);
        bool any = false;
        for (int i = 0; i < n; ++i) {
            changed[i] = !sameValue(a.value(i), b.value(i));
            any = any || changed[i];
        }
        return std::make_pair(changed, any);
    };

    if (at < 0) {
        ChangeRecord rec;
        rec.rowId = rowId;
        rec.kind = kind;
        switch (kind) {
        case ChangeRecord::Kind::Inserted:
            rec.current = after;
            rec.changed = QVector<bool>(n, true);
            break;
        case ChangeRecord::Kind::Modified: {
            rec.original = m_original.value(rowId);
            rec.current = after;
            auto [changed, any] = diff(rec.original, after);
            // Posting an edit that changed no value leaves no record.
            if (!any)
                return;
            rec.changed = changed;
            break;
        }
        case ChangeRecord::Kind::Deleted:
            rec.original = m_original.value(rowId);
            rec.current = after;
            rec.changed = QVector<bool>(n, false);
            break;
        }
        m_changes.append(rec);
        return;
    }

    ChangeRecord& rec = m_changes[at];
    // An added row stays an insert however often it is edited; only its values are renewed.
    if (rec.kind == ChangeRecord::Kind::Inserted) {
        if (kind == ChangeRecord::Kind::Deleted)
            m_changes.removeAt(at); // a row added and removed again never reaches the server
        else
            rec.current = after;
        return;
    }
    // A changed row that is then deleted becomes one delete, which keeps the values as loaded.
    if (kind == ChangeRecord::Kind::Deleted) {
        rec.kind = ChangeRecord::Kind::Deleted;
        rec.current = after;
        rec.changed = QVector<bool>(n, false);
        return;
    }
    rec.current = after;
    // Compared with the loaded values, not the last ones: a price changed from 5 to 7 and back to
    // 5 removes the record.
    auto [changed, any] = diff(rec.original, after);
    if (!any)
        m_changes.removeAt(at);
    else
        rec.changed = changed;
}

void DataSet::MergeChangeLog()
{
    // Posted first, so that the pending values are part of the new base.
    if (m_state == State::Edit || m_state == State::Insert)
        Post();
    m_changes.clear();
    setLoaded();
}

void DataSet::CancelUpdates()
{
    // Dropped before First runs, which would otherwise post the edit into the restored rows.
    Cancel();
    QVector<QVector<QVariant>> rows;
    // Built from the snapshot in its loaded order, so added rows vanish, deleted ones return to
    // their places and changed ones get their old values.
    for (int id : std::as_const(m_loadedOrder))
        rows.append(m_original.value(id));
    m_data.rows = rows;
    m_rowIds = m_loadedOrder;
    m_changes.clear();
    if (Active())
        First();
}

} // namespace dataset
