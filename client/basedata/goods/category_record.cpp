#include "client/basedata/goods/category_record.h"

#include "client/common/sql_text.h"
#include "client/connection/request_buffers.h"
#include "shared/pinyin.h"

namespace goods {

using common::QuoteSqlText;

connection::JsonArray TreeInsertRequest(const QString& table, const QString& keyField, const QString& name,
                                        const QString& code, int parentId)
{
    const QString parent = FormatInt(parentId);
    const QString values = QStringLiteral("'") + QuoteSqlText(name) + QStringLiteral("','") +
                           QuoteSqlText(common::GetPinyinInitials(name)) + QStringLiteral("',") + parent;
    const QString codeCondition =
        QStringLiteral("tablecode='") + (code.isEmpty() ? kNoCode : QuoteSqlText(code)) + QStringLiteral("'");
    return connection::JsonArray({table, values, codeCondition, keyField, parent, QuoteSqlText(code)});
}

connection::JsonArray TreeUpdateRequest(const QString& table, const QString& keyField, const QString& name,
                                        const QString& code, const QString& loadedName,
                                        const QString& loadedCode, int nodeId, int parentId)
{
    QString set;
    if (name != loadedName)
        set = QStringLiteral("name='") + QuoteSqlText(name) + QStringLiteral("',namecode='") +
              QuoteSqlText(common::GetPinyinInitials(name)) + QStringLiteral("',");
    set += QStringLiteral("tablecode='") + QuoteSqlText(code) + QStringLiteral("'");
    const QString codeValue =
        QStringLiteral("'") + (code != loadedCode ? QuoteSqlText(code) : kNoCode) + QStringLiteral("'");
    return connection::JsonArray(
        {QStringLiteral("0"), table, set, codeValue, keyField, FormatInt(nodeId), FormatInt(parentId)});
}

connection::JsonArray TreeDeleteRequest(const QString& table, const QString& keyField, int nodeId)
{
    return connection::JsonArray{table, keyField + QLatin1Char('=') + FormatInt(nodeId)};
}

connection::JsonArray TreeDeleteAllRequest(const QString& table)
{
    return connection::JsonArray{table};
}

} // namespace goods
