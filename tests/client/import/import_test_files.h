#pragma once
// What the import tests share: the committed workbooks, the lines of a
// result list and the daily error log.

#include "client/common/error_log.h"
#include "client/connection/share_dm.h"
#include "client/connection/write_action.h"
#include "platform/spreadsheet/xlsx_list_writer.h"
#include "support/test_server.h"

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTreeWidget>

namespace importtest {

// A workbook under tests/fixtures/import, made by scripts/make-workbooks.
inline QString fixture(const QString& name)
{
    return QStringLiteral(LISHU_SOURCE_DIR "/tests/fixtures/import/") + name;
}

inline QStringList lines(const QTreeWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(0);
    return out;
}

// The size of today's error log, and what it gained since it had that size.
inline qint64 errorLogSize()
{
    const QFileInfo log(common::errorLogPath(QDate::currentDate()));
    return log.exists() ? log.size() : 0;
}
inline QString errorLogSince(qint64 size)
{
    QFile file(common::errorLogPath(QDate::currentDate()));
    if (!file.open(QIODevice::ReadOnly) || !file.seek(size))
        return QString();
    const QByteArray tail = file.readAll();
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(tail.constData()), tail.size() / 2);
}

// A run of a few rows ends well within this on a loaded machine.
constexpr int kRunTimeoutMs = 60000;
// An open list reads its page again well within this after an import.
constexpr int kListFollowsMs = 20000;

// The first texts of rows as a read gives them.
inline QStringList firstColumn(const QList<QStringList>& rows)
{
    QStringList out;
    for (const QStringList& row : rows)
        out << row.value(0);
    return out;
}

// While it lives, what the client tells the operator of the writes it
// settled on a window's behalf is recorded here instead of shown.
class ToldOutcomes
{
public:
    ToldOutcomes()
    {
        connection::UnsettledWrites::instance().setTeller(
            [this](const connection::UnsettledWrites::Outcome& outcome) { list << outcome; });
    }
    ~ToldOutcomes() { connection::UnsettledWrites::instance().setTeller({}); }
    ToldOutcomes(const ToldOutcomes&) = delete;
    ToldOutcomes& operator=(const ToldOutcomes&) = delete;

    QList<connection::UnsettledWrites::Outcome> list;
};

// A workbook of one sheet: the header row, then the rows, every cell text.
inline bool writeTextWorkbook(const QString& path, const QStringList& header, const QList<QStringList>& rows)
{
    QVector<spreadsheet::ListColumn> columns;
    for (const QString& caption : header)
        columns.append({caption, 80, true});
    spreadsheet::XlsxListWriter writer(path, columns);
    if (!writer.beginSheet(header))
        return false;
    for (const QStringList& row : rows) {
        if (!writer.writeRow(row))
            return false;
    }
    return writer.close();
}

// A workbook of `sheets` sheets, each a heading row ("房间编号", "房间地址")
// and one room: what the sheet list of step 1 offers.
inline bool writeSheets(const QString& path, int sheets)
{
    const QStringList header{QStringLiteral("房间编号"), QStringLiteral("房间地址")};
    spreadsheet::XlsxListWriter writer(path, {{header.at(0), 80, true}, {header.at(1), 80, true}});
    for (int s = 1; s <= sheets; ++s) {
        if (!writer.beginSheet(header) ||
            !writer.writeRow({QStringLiteral("SL%1").arg(s), QStringLiteral("工作表%1号房").arg(s)}))
            return false;
    }
    return writer.close();
}

// Starts the server again on its data and port, with the crash point
// `failpoint` (empty: none): "write-after-commit" kills it right after its
// first write is stored, before the answer leaves.
inline bool restartServer(testsupport::TestServer& server, const QByteArray& failpoint)
{
    if (failpoint.isEmpty())
        qunsetenv("LISHU_FAILPOINT");
    else
        qputenv("LISHU_FAILPOINT", failpoint);
    const quint16 port = server.port();
    const bool up = server.restart();
    qunsetenv("LISHU_FAILPOINT");
    return up && server.port() == port;
}

// While it lives, the client gives up resending a lost answer soon, so
// that a test meets what the operator meets after the connection's wait.
class ShortResendWindow
{
public:
    ShortResendWindow() : m_was(ShareDM1->ShareConn.resendWindowMs())
    {
        ShareDM1->ShareConn.setResendWindowMs(1000);
    }
    ~ShortResendWindow() { ShareDM1->ShareConn.setResendWindowMs(m_was); }
    ShortResendWindow(const ShortResendWindow&) = delete;
    ShortResendWindow& operator=(const ShortResendWindow&) = delete;

private:
    int m_was;
};

} // namespace importtest
