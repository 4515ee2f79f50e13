#pragma once
// Small steps the window tests of the catalogues share: the rows of a list
// by their stored code, a node of a tree by its caption, and the run of a
// record editor that its window opens modally.

#include "client/widgets/paged_list.h"
#include "support/when_shown.h"

#include <QStringList>
#include <QTreeWidget>
#include <QtTest>
#include <functional>

namespace testsupport {

// The hidden `field` of every row of `list`, top down.
inline QStringList RowValues(const widgets::TPagedListView* list,
                             const QString& field = QStringLiteral("tablecode"))
{
    QStringList values;
    for (int i = 0; i < list->rowCount(); ++i)
        values << list->hiddenValue(list->row(i), field);
    return values;
}

// The first row of `list` whose hidden `field` holds `value`; null when none.
inline QTreeWidgetItem* RowWith(const widgets::TPagedListView* list, const QString& value,
                                const QString& field = QStringLiteral("tablecode"))
{
    const int i = RowValues(list, field).indexOf(value);
    return i < 0 ? nullptr : list->row(i);
}

// The first row of `list` that shows `text` in `column`; null when none.
inline QTreeWidgetItem* RowShowing(const widgets::TPagedListView* list, const QString& text, int column = 0)
{
    for (int i = 0; i < list->rowCount(); ++i)
        if (list->row(i)->text(column) == text)
            return list->row(i);
    return nullptr;
}

// The first node of `tree` captioned `name`, at any depth; null when none.
inline QTreeWidgetItem* FindNode(QTreeWidget* tree, const QString& name)
{
    const QList<QTreeWidgetItem*> found = tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// Runs `steps` on the editor that `open` shows modally, then closes it with
// 退出 (BitBtn3) when the steps left it open. Fails the running case when
// the editor never showed.
template <class Editor>
void InEditor(const std::function<void()>& open, const std::function<void(Editor*)>& steps)
{
    bool ran = false;
    QObject context;
    whenModal<Editor>(
        [&](Editor* editor) {
            ran = true;
            // Focus moves (Enter on to the next box, which fills 助记码
            // on the way) only reach an active window, and on a busy
            // machine activation comes after the dialog is shown.
            QVERIFY(QTest::qWaitForWindowActive(editor));
            steps(editor);
            if (editor->isVisible())
                editor->BitBtn3->click();
        },
        &context);
    open();
    QVERIFY(ran);
}

} // namespace testsupport
