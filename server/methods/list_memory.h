#pragma once
// What the server remembers of the lists it serves, so that a page count
// or a page far down a list costs about what the first page costs: the
// page size and the row count of each list query, and per session and
// list query the order keys at the edges of the pages it has read. All of
// it holds only under the data mark of the list's tables it was taken
// under (Store::dataMark): a write to any of them makes it stale.

#include "server/methods/data_set.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <mutex>
#include <optional>

namespace server::methods {

class ListMemory
{
public:
    // A number (a row count, the page size) remembered under `key`.
    std::optional<qint64> number(const QString& key, quint64 mark);
    void rememberNumber(const QString& key, quint64 mark, qint64 value);
    // The mark the number under `key` was last remembered under: what a
    // read that finds its mark only with its rows expects to find.
    std::optional<quint64> numberMark(const QString& key);

    // The pages of one session's list read under `mark`, by page number.
    QMap<qint64, PageEdges> pages(const QString& key, quint64 mark);
    void rememberPage(const QString& key, quint64 mark, qint64 page, const PageEdges& edges);

    // A key for a statement: its text and the values bound to it.
    static QString statementKey(const QString& prefix, const sql::Statement& statement);

private:
    struct Number
    {
        quint64 mark;
        qint64 value;
    };
    struct Pages
    {
        quint64 mark = 0;
        QMap<qint64, PageEdges> pages;
    };
    std::mutex m_lock;
    QHash<QString, Number> m_numbers;
    QHash<QString, Pages> m_pages;
};

} // namespace server::methods
