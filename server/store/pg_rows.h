#pragma once
// The rows of a read on PostgreSQL as libpq hands them over: a page of a
// list or a report arrives in one round trip of the extended protocol, and
// its cells are taken from the database's own text. QtSql would first make
// a QVariant of every cell (a local date and time parsed from the text of
// each timestamp, for the wire to write the same digits again) and fetch a
// result per row.

#include "server/sql/gateway.h"

#include <QSqlDatabase>
#include <QVariant>
#include <optional>
#include <string_view>

struct pg_conn;
struct pg_result;

namespace store {

// The type oids of PostgreSQL's built-in types that the server reads.
namespace pgtype {
constexpr unsigned Bool = 16;
constexpr unsigned Bytea = 17;
constexpr unsigned Name = 19;
constexpr unsigned Int8 = 20;
constexpr unsigned Int2 = 21;
constexpr unsigned Int4 = 23;
constexpr unsigned Text = 25;
constexpr unsigned Float4 = 700;
constexpr unsigned Float8 = 701;
constexpr unsigned Unknown = 705;
constexpr unsigned Bpchar = 1042;
constexpr unsigned Varchar = 1043;
constexpr unsigned Date = 1082;
constexpr unsigned Time = 1083;
constexpr unsigned Timestamp = 1114;
constexpr unsigned Timestamptz = 1184;
constexpr unsigned Numeric = 1700;
} // namespace pgtype

class PgRows
{
public:
    explicit PgRows(pg_result* result = nullptr) : m_result(result) {}
    ~PgRows();
    PgRows(PgRows&& other) noexcept : m_result(other.m_result) { other.m_result = nullptr; }
    PgRows& operator=(PgRows&& other) noexcept;
    PgRows(const PgRows&) = delete;
    PgRows& operator=(const PgRows&) = delete;

    int rows() const;
    int columns() const;
    unsigned type(int column) const; // the column's type oid
    bool isNull(int row, int column) const;
    std::string_view text(int row, int column) const;
    // The cell as Qt's PostgreSQL driver makes it a QVariant, for the
    // values the server keeps or compares (a page's order keys, marks) and
    // for the cells no quicker conversion takes.
    QVariant value(int row, int column) const;

private:
    pg_result* m_result;
};

// The libpq connection under a QtSql connection to PostgreSQL; null for
// any other.
pg_conn* pgConnection(const QSqlDatabase& db);

// "?" placeholders outside quotes numbered "$1", "$2", ... as libpq takes
// them; nullopt when their number is not `params`.
std::optional<QByteArray> numberedPlaceholders(const QString& sql, qsizetype params);

// The values of a statement as libpq's text parameters (a null QByteArray
// for NULL), written as QtSql writes them into the statement; nullopt when
// one is of a type only QtSql writes (dates, binary data).
std::optional<QList<QByteArray>> textParameters(const QVariantList& params);

} // namespace store
