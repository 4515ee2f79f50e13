#pragma once
// What the import tests share: the committed workbooks and the lines of a
// result list.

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

// A run of a few rows ends well within this on a loaded machine.
constexpr int kRunTimeoutMs = 60000;

} // namespace importtest
