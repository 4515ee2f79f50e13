/*
 * Scans a statement's text for table names instead of parsing the SQL. One tokenizer serves both
 * questions: tableWritten looks only at the first few words, while tablesRead gathers the names
 * after FROM and JOIN and replaces views with the tables under them. The view map is built once
 * per dialect from the create view statements and then shared, read only, by later calls. An empty
 * word marks the end of the text throughout.
 */
#include "server/sql/table_use.h"

#include <QHash>
#include <QSet>
#include <mutex>

namespace sql {

namespace {

bool wordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// The words and names of a statement in order, lower case; quotes around a
// name are dropped and a schema before it ("public.t") is dropped too.
// Literals are passed over whole, so a value never reads as a name.
class Words
{
public:
    // Keeps a reference, so the text must outlive this object.
    explicit Words(const QString& text) : m_text(text) {}

    QString next()
    {
        while (m_pos < m_text.size()) {
            const QChar c = m_text.at(m_pos);
            if (c == QLatin1Char('\'')) {
                skipQuoted(QLatin1Char('\''));
                continue;
            }
            if (c == QLatin1Char('"') || wordChar(c))
                return name();
            ++m_pos;
        }
        return {};
    }

private:
    QString name()
    {
        QString out;
        while (m_pos < m_text.size()) {
            const QChar c = m_text.at(m_pos);
            if (c == QLatin1Char('"')) {
                const int start = m_pos + 1;
                skipQuoted(QLatin1Char('"'));
                // skipQuoted leaves m_pos after the closing quote, hence the extra -1: for "ab" at
                // position 0, start is 1, m_pos becomes 4 and mid(1, 2) gives ab.
                out = m_text.mid(start, m_pos - start - 1).toLower();
            } else if (wordChar(c)) {
                const int start = m_pos;
                while (m_pos < m_text.size() && wordChar(m_text.at(m_pos)))
                    ++m_pos;
                out = m_text.mid(start, m_pos - start).toLower();
            } else {
                // Also reached after a dot with no name behind it, as in "t.*": out still holds t
                // and is returned.
                break;
            }
            if (m_pos < m_text.size() && m_text.at(m_pos) == QLatin1Char('.'))
                ++m_pos; // a schema or an alias before the name: keep the last part
            else
                break;
        }
        return out;
    }

    void skipQuoted(QChar quote)
    {
        ++m_pos;
        while (m_pos < m_text.size()) {
            if (m_text.at(m_pos) == quote) {
                ++m_pos;
                if (m_pos < m_text.size() && m_text.at(m_pos) == quote) {
                    ++m_pos; // a doubled quote inside
                    continue;
                }
                return;
            }
            ++m_pos;
        }
    }

    const QString& m_text;
    int m_pos = 0;
};

// take is true just after FROM or JOIN, so only the next word is collected. In "from (select x
// from t)" the parenthesis is skipped, select is passed over and the inner FROM yields t. Names
// are not checked here: callers drop those the catalogue does not know.
QSet<QString> namedAfterFromOrJoin(const QString& sql)
{
    QSet<QString> out;
    Words words(sql);
    bool take = false;
    for (QString w = words.next(); !w.isEmpty(); w = words.next()) {
        if (take && w != QLatin1String("select") && w != QLatin1String("lateral"))
            out.insert(w);
        take = w == QLatin1String("from") || w == QLatin1String("join");
    }
    return out;
}

// Every view of the account set by name, with the base tables under it.
QHash<QString, QSet<QString>> viewTables(Dialect dialect)
{
    QHash<QString, QSet<QString>> direct;
    for (const QString& statement : createViewStatements(dialect)) {
        Words words(statement);
        words.next(); // create
        words.next(); // view
        // The name is read as the third word, so a statement has to start with "create view" and
        // the name.
        const QString name = words.next();
        direct.insert(name, namedAfterFromOrJoin(statement));
    }
    // Views made from views: resolve until only tables are left.
    QHash<QString, QSet<QString>> resolved;
    for (auto it = direct.cbegin(); it != direct.cend(); ++it) {
        QSet<QString> tables;
        QList<QString> todo(it.value().cbegin(), it.value().cend());
        // A name is expanded once, so views that share a view, or name each other in a circle,
        // still end the loop. With view a made from b and t1, and b from t1 and t2, a resolves to
        // t1 and t2.
        QSet<QString> seen;
        while (!todo.isEmpty()) {
            const QString n = todo.takeLast();
            if (seen.contains(n))
                continue;
            seen.insert(n);
            // Names that are neither a view nor a catalogue table fail both tests and are dropped.
            if (const auto v = direct.constFind(n); v != direct.cend())
                todo.append(QList<QString>(v->cbegin(), v->cend()));
            else if (Catalogue::accountSet().table(n))
                tables.insert(n);
        }
        resolved.insert(it.key(), tables);
    }
    return resolved;
}

const QHash<QString, QSet<QString>>& views(Dialect dialect)
{
    static std::once_flag once[2];
    static QHash<QString, QSet<QString>> byDialect[2];
    const int i = dialect == Dialect::PostgreSQL ? 1 : 0;
    // Concurrent first callers wait until the map is complete; afterwards nothing writes to it, so
    // the returned reference can be read without a lock.
    std::call_once(once[i], [&] { byDialect[i] = viewTables(dialect); });
    return byDialect[i];
}

} // namespace

TableWrite tableWritten(const QString& sql)
{
    Words words(sql);
    const QString first = words.next();
    TableWrite out;
    if (first == QLatin1String("insert") || first == QLatin1String("delete")) {
        const QString into = words.next();
        // "insert or replace into t" has "or" as its second word and so counts as Unknown.
        if (into != (first == QLatin1String("insert") ? QLatin1String("into") : QLatin1String("from")))
            return {TableWrite::Kind::Unknown, {}};
        out.table = words.next();
    } else if (first == QLatin1String("update")) {
        out.table = words.next();
        if (out.table == QLatin1String("or")) // "update or ignore": not sent by the server
            return {TableWrite::Kind::Unknown, {}};
    } else if (first.isEmpty() || first == QLatin1String("select") || first == QLatin1String("savepoint") ||
               first == QLatin1String("release") || first == QLatin1String("begin") ||
               first == QLatin1String("commit") || first == QLatin1String("pragma")) {
        return out;
    } else {
        // First words not listed above, such as with, create or rollback, count as a change to
        // every table.
        return {TableWrite::Kind::Unknown, {}};
    }
    if (out.table.isEmpty())
        return {TableWrite::Kind::Unknown, {}};
    out.kind = TableWrite::Kind::Table;
    return out;
}

QStringList tablesRead(const QString& sql, Dialect dialect)
{
    const auto& known = views(dialect);
    QSet<QString> tables;
    const Catalogue& catalogue = Catalogue::accountSet();
    for (const QString& n : namedAfterFromOrJoin(sql)) {
        if (const auto v = known.constFind(n); v != known.cend())
            tables.unite(*v);
        else if (catalogue.table(n))
            tables.insert(n); // not "extract(year from d)"'s column
    }
    QStringList out(tables.cbegin(), tables.cend());
    out.sort();
    return out;
}

} // namespace sql
