#pragma once
// One short-lived QtSql connection to a local SQLite file, made and removed
// on the calling thread. Local queries open one per statement: the files are
// small, and a connection that never outlives its thread is what QtSql
// requires of the connect procedure's worker thread.

#include <QSqlDatabase>
#include <QString>

namespace localdb {

class SqliteConnection
{
public:
    // Opens the file; with mustExist, a missing file is an error instead of
    // a new empty database.
    explicit SqliteConnection(const QString& path, bool mustExist = false);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    bool isOpen() const { return m_open; }
    QString errorText() const { return m_error; }
    QSqlDatabase database() const;

private:
    QString m_name;
    QString m_error;
    bool m_open = false;
    bool m_added = false;
};

} // namespace localdb
