/*
 * Builds the positional string arrays for adding, changing and deleting category nodes, without
 * sending them. The server reads elements by position, so their order must stay fixed. The
 * functions share no state; the two delete requests carry no typed text, while the insert and
 * update builders quote theirs.
 */
#include "client/basedata/goods/category_record.h"

#include "client/common/sql_text.h"
#include "client/connection/request_buffers.h"
#include "shared/pinyin.h"

#include <QStringList>

namespace goods {

using common::QuoteSqlText;

connection::JsonArray TreeInsertRequest(const QString& table, const QString& keyField, const QString& name,
                                        const QString& code, int parentId)
{
    const QString parent = FormatInt(parentId);
    const QString values = QStringLiteral("'") + QuoteSqlText(name) + QStringLiteral("','") +
                           QuoteSqlText(common::GetPinyinInitials(name)) + QStringLiteral("',") + parent;
    // A blank code becomes tablecode='zvk2016' here, while the last element of the array stays
    // empty. With code A1 they are tablecode='A1' and A1.
    const QString codeCondition =
        QStringLiteral("tablecode='") + (code.isEmpty() ? kNoCode : QuoteSqlText(code)) + QStringLiteral("'");
    return connection::JsonArray({table, values, codeCondition, keyField, parent, QuoteSqlText(code)});
}

connection::JsonArray TreeUpdateRequest(const QString& table, const QString& keyField, const QString& name,
                                        const QString& code, const QString& loadedName,
                                        const QString& loadedCode, int nodeId, int parentId)
{
    // Only what the operator changed, each with what he was shown: a code
    // sent unchanged would undo another operator's recoding of the node.
    auto text = [](const QString& t) { return QStringLiteral("'") + QuoteSqlText(t) + QStringLiteral("'"); };
    QStringList set, read;
    if (name != loadedName) {
        set << QStringLiteral("name=") + text(name)
            << QStringLiteral("namecode=") + text(common::GetPinyinInitials(name));
        read << QStringLiteral("name=") + text(loadedName);
    }
    if (code != loadedCode) {
        set << QStringLiteral("tablecode=") + text(code);
        read << QStringLiteral("tablecode=") + text(loadedCode);
    }
    // Renaming A to B with the code left alone gives a set list of name='B' plus its namecode, the
    // quoted placeholder here, and name='A' as the value read. The placeholder keeps this position
    // filled when tablecode is absent from the set list.
    const QString codeValue = code != loadedCode ? text(code) : text(kNoCode);
    return connection::JsonArray({QStringLiteral("0"), table, set.join(QLatin1Char(',')), codeValue, keyField,
                                  FormatInt(nodeId), FormatInt(parentId), read.join(QLatin1Char(','))});
}

connection::JsonArray TreeDeleteRequest(const QString& table, const QString& keyField, int nodeId)
{
    // The id is joined in as a number: key goodstypeid and node 8 give goodstypeid=8.
    return connection::JsonArray{table, keyField + QLatin1Char('=') + FormatInt(nodeId)};
}

connection::JsonArray TreeDeleteAllRequest(const QString& table)
{
    return connection::JsonArray{table};
}

} // namespace goods
