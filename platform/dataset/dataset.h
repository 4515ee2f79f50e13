#pragma once
// The rows a server call answers with, as the windows walk them: fields by
// name and type, a cursor, null-safe typed reads, and for editable client
// data sets a change log (old and new values per row) from which a save
// builds its insert, update and delete parts.

#include "protocol/wire.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVector>
#include <stdexcept>

namespace dataset {

using FieldType = protocol::FieldType;

// A failed data-set operation: an unknown field, a value that does not
// convert, a write outside the edit state. The text can be shown as it is.
class DataSetError : public std::runtime_error
{
public:
    explicit DataSetError(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

class DataSet;

// One field of the current row. Reads are null-safe: a null value reads as
// the empty text, 0, 0.0, false or an invalid date-time.
class FieldRef
{
public:
    FieldRef(DataSet* owner, int index) : m_owner(owner), m_index(index) {}

    QString FieldName() const;
    FieldType DataType() const;
    int index() const { return m_index; }

    bool IsNull() const;
    QVariant Value() const;
    // Decimals in the general format (12.50 reads "12.5"), date-times at
    // midnight as "yyyy-mm-dd", others "yyyy-mm-dd hh:mm:ss", flags "-1"/"0".
    QString AsString() const;
    // Texts must hold an integer; decimals round half away from zero; flags read -1/0.
    int AsInteger() const;
    qint64 AsLargeInt() const;
    double AsFloat() const;
    QDateTime AsDateTime() const;
    bool AsBoolean() const;

    // Writes need the owning data set in the edit or insert state.
    void SetValue(const QVariant& value) const;
    void SetAsString(const QString& text) const;
    void Clear() const { SetValue(QVariant()); }

private:
    DataSet* m_owner;
    int m_index;
};

// One row's entry in the change log, in the order the rows were first changed.
struct ChangeRecord
{
    enum class Kind
    {
        Inserted,
        Modified,
        Deleted,
    };
    Kind kind = Kind::Modified;
    int rowId = -1;             // the data set's own id of the row
    QVector<QVariant> original; // the row as it was loaded (empty for an inserted row)
    QVector<QVariant> current;  // the row as it is now (the deleted row's last values for a deletion)
    QVector<bool> changed; // per field: given a value that differs from the original (all set for an insert)
};

class DataSet
{
public:
    enum class State
    {
        Inactive,
        Browse,
        Edit,
        Insert,
    };

    DataSet() = default;
    explicit DataSet(protocol::DataSetPayload payload);
    virtual ~DataSet() = default;

    // Replaces fields and rows and opens the set on its first row; the
    // change log starts empty.
    void assign(protocol::DataSetPayload payload);
    const protocol::DataSetPayload& payload() const { return m_data; }

    bool Active() const { return m_state != State::Inactive; }
    State state() const { return m_state; }
    void Close();

    // Fields
    int FieldCount() const { return m_data.fields.size(); }
    const protocol::Field& fieldDef(int index) const { return m_data.fields.at(index); }
    int FieldIndex(const QString& name) const { return m_data.indexOf(name); } // -1 when absent
    bool HasField(const QString& name) const { return FieldIndex(name) >= 0; }
    FieldRef FieldByName(const QString& name); // raises DataSetError for an unknown name
    FieldRef FieldByName(const QString& name) const;
    FieldRef Fields(int index);
    QStringList FieldNames() const;

    // Cursor
    int RecordCount() const;
    bool IsEmpty() const { return RecordCount() == 0; }
    int RecNo() const { return Active() && !IsEmpty() ? m_cursor + 1 : 0; } // from 1
    void First();
    void Last();
    void Next();
    void Prior();
    bool Eof() const;
    bool Bof() const;
    bool MoveBy(int row); // to the row counted from 0; false when out of range

    // The current row's values, and a row by position
    QVector<QVariant> currentRow() const;
    QVariant valueAt(int row, int field) const;

    // Editing (local, recorded in the change log)
    void Append();
    void Edit();
    virtual void Post(); // a local query also writes the row to its file
    void Cancel();
    virtual void Delete();
    void setFieldValue(int field, const QVariant& value);

    const QVector<ChangeRecord>& changeLog() const { return m_changes; }
    int ChangeCount() const { return m_changes.size(); }
    // Accepts the changes: the log empties and the current rows become the loaded ones.
    void MergeChangeLog();
    // Drops the changes: the rows return to what was loaded.
    void CancelUpdates();

protected:
    void requireActive() const;

private:
    friend class FieldRef;
    QVariant fieldValue(int field) const;
    void recordChange(int rowId, ChangeRecord::Kind kind, const QVector<QVariant>& before,
                      const QVector<QVariant>& after);
    void setLoaded();
    void placeCursor(int row);

    protocol::DataSetPayload m_data;
    // A stable id per row, so that the change log finds its row after deletions.
    QVector<int> m_rowIds;
    QHash<int, QVector<QVariant>> m_original; // rows as loaded, by row id
    QVector<int> m_loadedOrder;               // row ids in the order they were loaded
    QVector<ChangeRecord> m_changes;
    State m_state = State::Inactive;
    int m_cursor = 0;
    bool m_eof = true;
    bool m_bof = true;
    QVector<QVariant> m_buffer; // the row being edited or inserted
    int m_nextRowId = 0;
};

// Converts a value to the type of a field: used when a caller writes a text
// into a typed field. Raises DataSetError when the text does not fit.
QVariant convertToFieldType(const QVariant& value, FieldType type, const QString& fieldName);

// The display text of a value of a field type, as AsString gives it.
QString displayText(const QVariant& value, FieldType type);

} // namespace dataset
