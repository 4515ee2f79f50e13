#pragma once
// What the import tests share: the committed workbooks, the lines of a
// result list and the daily error log.

#include "client/common/error_log.h"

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

} // namespace importtest
