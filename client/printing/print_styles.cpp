/*
 * Holds the rules for naming and numbering print styles and the file copy that replaces a
 * template. The two queries each open print.db through a LocalQuery of their own and share no
 * state, so a count or number is only as fresh as the call. Database errors pass to the caller,
 * while copy errors come back as text.
 */
#include "client/printing/print_styles.h"

#include "platform/localdb/local_query.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace printing {

QString StyleKindName(int type)
{
    switch (type) {
    case 0:
        return QStringLiteral("收据");
    case 1:
        return QStringLiteral("服务收费单");
    default:
        return QString();
    }
}

QString StyleFileName(int type, int number)
{
    switch (type) {
    case 0:
        return QStringLiteral("ss_sale%1.fr3").arg(number);
    case 1:
        return QStringLiteral("ss_service%1.fr3").arg(number);
    default:
        return QString();
    }
}

int CountStyleNames(const QString& printDb, const QString& name, int type, int exceptRecId)
{
    // The name goes in as a parameter: a name with an apostrophe is counted
    // like any other. "collate nocase" compares as print.mdb did.
    QString sql =
        QStringLiteral("select count(RecID) as iCnt from PrintConfig where stylename=? collate nocase");
    // Values are bound by position, so each condition and its value must be appended together.
    // Name "A", type 1 and exceptRecId 7 give three marks and the list "A", 1, 7.
    QVariantList params{name};
    if (type == 0 || type == 1) {
        sql += QStringLiteral(" and type=?");
        params << type;
    }
    if (exceptRecId != 0) {
        sql += QStringLiteral(" and RecID<>?");
        params << exceptRecId;
    }
    localdb::LocalQuery query;
    query.setDatabaseFile(printDb);
    query.setSQL(sql, params);
    query.Open();
    return query.FieldByName(QStringLiteral("iCnt")).AsInteger();
}

int NextStyleNumber(const QString& printDb, int type)
{
    localdb::LocalQuery query;
    query.setDatabaseFile(printDb);
    query.setSQL(QStringLiteral("select max(curno) as iMax from PrintConfig where type=?"), {type});
    query.Open();
    // max() over no rows yields one row holding null, which reads as 0. Numbers 1, 2 and 5 give 6:
    // gaps are not filled.
    return query.FieldByName(QStringLiteral("iMax")).AsInteger() + 1;
}

bool CopyFileReplacing(const QString& source, const QString& target, QString* error)
{
    QFile in(source);
    if (!QFileInfo(source).isFile() || !in.open(QIODevice::ReadOnly)) {
        *error =
            QStringLiteral("无法读取文件“%1”：%2").arg(QDir::toNativeSeparators(source), in.errorString());
        return false;
    }
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        *error =
            QStringLiteral("无法写入文件“%1”：%2").arg(QDir::toNativeSeparators(target), out.errorString());
        return false;
    }
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 16);
        // An empty chunk with an error must end the loop, since atEnd() may never become true
        // after a failed read.
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            break;
        if (out.write(chunk) != chunk.size())
            break;
    }
    if (in.error() != QFileDevice::NoError || !in.atEnd()) {
        out.cancelWriting();
        *error =
            QStringLiteral("读取文件“%1”失败：%2").arg(QDir::toNativeSeparators(source), in.errorString());
        // After cancelWriting, commit() replaces nothing: it discards the temporary file and
        // returns false, so the target keeps its old content.
        out.commit();
        return false;
    }
    // The target is replaced only here. An earlier write error also makes commit() fail.
    if (!out.commit()) {
        *error =
            QStringLiteral("写入文件“%1”失败：%2").arg(QDir::toNativeSeparators(target), out.errorString());
        return false;
    }
    return true;
}

} // namespace printing
