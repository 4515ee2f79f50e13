/*
 * Keeps remembered numbers and page edges in two hashes, each entry stamped with the data mark it
 * was taken under, and answers a lookup only when the caller's mark equals the stored one. A stale
 * entry is not removed by a lookup; the next remember under its key replaces it. Both hashes are
 * reached only under the one mutex.
 */
#include "server/methods/list_memory.h"

namespace server::methods {

namespace {

// Bounds on what is kept: a busy server forgets everything at once rather
// than growing; the next reads remember again.
constexpr int kMaxKeys = 4096;
constexpr int kMaxPagesPerList = 256;

} // namespace

std::optional<qint64> ListMemory::number(const QString& key, quint64 mark)
{
    std::lock_guard guard(m_lock);
    const auto it = m_numbers.constFind(key);
    if (it == m_numbers.constEnd() || it->mark != mark)
        return std::nullopt;
    return it->value;
}

std::optional<quint64> ListMemory::numberMark(const QString& key)
{
    std::lock_guard guard(m_lock);
    const auto it = m_numbers.constFind(key);
    if (it == m_numbers.constEnd())
        return std::nullopt;
    return it->mark;
}

void ListMemory::rememberNumber(const QString& key, quint64 mark, qint64 value)
{
    std::lock_guard guard(m_lock);
    // Only a new key can empty the hash: with 4096 keys held, a known key is overwritten in place.
    if (m_numbers.size() >= kMaxKeys && !m_numbers.contains(key))
        m_numbers.clear();
    m_numbers.insert(key, {mark, value});
}

QMap<qint64, PageEdges> ListMemory::pages(const QString& key, quint64 mark)
{
    std::lock_guard guard(m_lock);
    const auto it = m_pages.constFind(key);
    if (it == m_pages.constEnd() || it->mark != mark)
        return {};
    return it->pages;
}

void ListMemory::rememberPage(const QString& key, quint64 mark, qint64 page, const PageEdges& edges)
{
    std::lock_guard guard(m_lock);
    if (m_pages.size() >= kMaxKeys && !m_pages.contains(key))
        m_pages.clear();
    Pages& p = m_pages[key];
    // A full list is dropped even when the page is already in it.
    if (p.mark != mark || p.pages.size() >= kMaxPagesPerList) {
        p.mark = mark;
        p.pages.clear();
    }
    p.pages.insert(page, edges);
}

QString ListMemory::statementKey(const QString& prefix, const sql::Statement& statement)
{
    QString key = prefix;
    key += u'\n';
    key += statement.sql;
    // The type id keeps an integer 1 and a text "1" apart.
    for (const QVariant& v : statement.params) {
        key += u'\n';
        key += QString::number(v.typeId());
        key += u':';
        key += v.toString();
    }
    return key;
}

} // namespace server::methods
