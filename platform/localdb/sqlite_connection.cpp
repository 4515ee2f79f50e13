/*
 * Opens a SQLite file under a connection name unique in the process and takes the name out of
 * QtSql's registry in the destructor. Only the name is stored; database() looks the handle up each
 * time, so its copies and queries must be gone before this object is.
 */
#include "platform/localdb/sqlite_connection.h"

#include <QAtomicInteger>
#include <QFileInfo>
#include <QSqlError>

namespace localdb {

namespace {
QAtomicInteger<quint64> g_connectionCounter;
}

SqliteConnection::SqliteConnection(const QString& path, bool mustExist)
{
    m_name = QStringLiteral("lishu-local-%1").arg(g_connectionCounter.fetchAndAddRelaxed(1));
    if (mustExist && !QFileInfo(path).isFile()) {
        m_error = QStringLiteral("本地文件不存在：%1").arg(path);
        return;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    m_added = true;
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    m_open = db.open();
    if (!m_open)
        m_error = db.lastError().text();
}

SqliteConnection::~SqliteConnection()
{
    if (!m_added)
        return;
    {
        // The inner block ends this handle's life first, because removeDatabase expects no
        // QSqlDatabase copy to remain.
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase SqliteConnection::database() const
{
    return QSqlDatabase::database(m_name, false);
}

} // namespace localdb
