#pragma once
// The rows a report template reads: named fields and rows of values. The
// report engine sees nothing else of where the rows came from, so a print
// can be fed from a server reply, a local query or a test's table alike.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace dataset {
class DataSet;
}

namespace report {

// Values are QVariant: null, integers, double, QString, QDateTime/QDate or bool.
class DataSource
{
public:
    virtual ~DataSource() = default;

    virtual int fieldCount() const = 0;
    virtual QString fieldName(int field) const = 0;
    virtual int rowCount() const = 0;
    virtual QVariant value(int row, int field) const = 0;

    // The field of that name, compared without regard to case; -1 when absent.
    virtual int fieldIndex(const QString& name) const;
    QStringList fieldNames() const;
};

// Rows held in memory.
class TableSource : public DataSource
{
public:
    TableSource() = default;
    explicit TableSource(const QStringList& fields) : m_fields(fields) {}

    void setFields(const QStringList& fields) { m_fields = fields; }
    // A row shorter than the field list reads null in its missing fields.
    void addRow(const QVector<QVariant>& row) { m_rows.append(row); }
    void clearRows() { m_rows.clear(); }

    int fieldCount() const override { return m_fields.size(); }
    QString fieldName(int field) const override { return m_fields.value(field); }
    int rowCount() const override { return m_rows.size(); }
    QVariant value(int row, int field) const override;

private:
    QStringList m_fields;
    QVector<QVector<QVariant>> m_rows;
};

// A client data set as the report sees it, read live: the print routines
// reopen the same data set for every bill and the report reads what it
// holds at the time of preparing. The data set must outlive the source.
class DataSetSource : public DataSource
{
public:
    explicit DataSetSource(const dataset::DataSet* dataSet) : m_dataSet(dataSet) {}

    int fieldCount() const override;
    QString fieldName(int field) const override;
    int rowCount() const override;
    QVariant value(int row, int field) const override;
    int fieldIndex(const QString& name) const override;

private:
    const dataset::DataSet* m_dataSet;
};

} // namespace report
