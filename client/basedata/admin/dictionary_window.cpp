/*
 * Edits four small dictionaries through one list panel, with a tree at the left that chooses
 * between them. A click on a node copies its table, key field and caption into members, sets the
 * matching hidden fields and loads the list. Adding, changing and deleting then work on those
 * members, so a node has to be chosen before any command; FormShow does this for the first node.
 * m_listTable remembers which dictionary was last asked for, which decides whether old rows may
 * stay after a failed load.
 */
#include "client/basedata/admin/dictionary_window.h"

#include "client/basedata/admin/admin_list.h"
#include "client/basedata/admin/simple_editor.h"
#include "client/widgets/paged_list.h"
#include "client/widgets/share_control.h"

#include <QAction>
#include <QHBoxLayout>
#include <QShowEvent>
#include <QTreeWidget>
#include <memory>

namespace {

// One dictionary of the tree. `node` is both the label shown and the text by which a click finds
// its entry, so the labels must differ. `node` and `entry` hold Chinese text and are read as
// UTF-8; the table and key names are plain ASCII.
struct Dictionary
{
    const char* node;
    const char* table;
    const char* key;
    const char* entry;
};

// In tree order.
const Dictionary kDictionaries[] = {
    {"项目单位", "aa_unit", "unitid", "单位"},
    {"收款方式", "aa_chargetype", "chargetypeid", "方式"},
    {"单据备注", "aa_remark", "remarkid", "备注"},
    {"常用短信", "aa_phrase", "phraseid", "短信"},
};

const QString kFlag = QStringLiteral("defaultflag");

} // namespace

// One editor serves all four dictionaries, with its texts made from `entryCaption`: "单位" gives the
// label "单位：" and the message "单位不能为空，请重新输入！".
admin::TSimpleRecordEditor* NewDictionaryEditor(QWidget* owner, const QString& table, const QString& keyField,
                                                const QString& entryCaption)
{
    admin::SimpleEditorOptions o;
    o.objectName = QStringLiteral("Form_AA_BaseInfo_Edit1");
    o.caption = entryCaption;
    o.table = table;
    o.keyField = keyField;
    o.duplicateCaption = entryCaption;
    o.fields = {{QStringLiteral("name"), entryCaption + QStringLiteral("："), 50},
                {QStringLiteral("namecode"), QStringLiteral("助记码："), 50}};
    // The flag is part of the request although it is not among the text fields above.
    o.requestOrder = {QStringLiteral("name"), QStringLiteral("namecode"), kFlag};
    o.defaultFlag = true;
    o.addRight = QStringLiteral("0100103");
    o.changeRight = QStringLiteral("0100104");
    o.trimName = true;
    o.nameEmptyText = entryCaption + QStringLiteral("不能为空，请重新输入！");
    return new admin::TSimpleRecordEditor(o, owner);
}

TForm_AA_BaseInfo::TForm_AA_BaseInfo(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("Form_AA_BaseInfo"));
    setWindowTitle(QStringLiteral("系统字典"));
    resize(422, 473);
    // Raises the 422 x 473 set above to 430 x 500, since Qt enlarges a window that is below its
    // new minimum.
    admin::KeepMinimumSize(this, QSize(430, 500));

    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setRootIsDecorated(false);
    TreeView1->setIndentation(19);
    TreeView1->setFixedWidth(145);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The categories open their folder while selected.
    UseTreeImages(TreeView1);
    for (const Dictionary& d : kDictionaries) {
        auto* node = new QTreeWidgetItem(QStringList{QString::fromUtf8(d.node)});
        node->setIcon(0, TreeNodeIcon(true));
        TreeView1->addTopLevelItem(node);
    }

    Panel1 = new admin::TAdminListPanel(QStringLiteral("全部删除"), this);
    ListView1 = Panel1->ListView1;
    ListView1->setColumns({{QStringLiteral("name"), QStringLiteral("名称"), 100, 0},
                           {QStringLiteral("namecode"), QStringLiteral("助记码"), 90, 0},
                           {kFlag, QStringLiteral("默认标志"), 65, 0}});
    // The mark is derived from the hidden flag: "1" shows √ and "0" shows nothing. The text is
    // written in both cases, so a row that loses the flag loses its mark too. The 2 is the
    // position of the flag's column above and must follow it if the columns change.
    ListView1->setRowDecorator([](QTreeWidgetItem* item) {
        item->setText(2, widgets::TPagedListView::hiddenValue(item, kFlag) != QLatin1String("0")
                             ? QStringLiteral("√")
                             : QString());
    });
    // One set of right codes covers all four dictionaries. The empty last text leaves the export
    // with the usual refusal.
    Panel1->Rights = {QStringLiteral("0100103"), QStringLiteral("0100104"), QStringLiteral("0100105"),
                      QStringLiteral("0100110"), QString()};

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(TreeView1);
    layout->addWidget(Panel1, 1);

    connect(TreeView1, &QTreeWidget::itemClicked, this, &TForm_AA_BaseInfo::TreeView1Click);
    connect(Panel1, &admin::TAdminListPanel::addRequested, this, &TForm_AA_BaseInfo::SpBtAddClick);
    connect(Panel1, &admin::TAdminListPanel::editRequested, this, &TForm_AA_BaseInfo::SpBtEditClick);
    connect(Panel1, &admin::TAdminListPanel::deleteRequested, this, &TForm_AA_BaseInfo::SpBtDeleteClick);
    connect(Panel1, &admin::TAdminListPanel::fourthRequested, this, &TForm_AA_BaseInfo::N4Click);
    connect(Panel1, &admin::TAdminListPanel::closeRequested, this, &QDialog::close);
    connect(Panel1->N6, &QAction::triggered, this, &TForm_AA_BaseInfo::LoadList);
}

void TForm_AA_BaseInfo::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TForm_AA_BaseInfo::FormShow()
{
    // Making an item current in code does not emit itemClicked, so the handler is called by hand
    // to load the first dictionary.
    TreeView1->setCurrentItem(TreeView1->topLevelItem(0));
    TreeView1Click();
}

void TForm_AA_BaseInfo::TreeView1Click()
{
    const QTreeWidgetItem* node = TreeView1->currentItem();
    if (!node)
        return;
    for (const Dictionary& d : kDictionaries) {
        if (node->text(0) != QString::fromUtf8(d.node))
            continue;
        // These members stay in force until another node is clicked. For 单据备注 they become
        // "aa_remark", "remarkid" and "备注".
        TableName = QString::fromLatin1(d.table);
        KeyField = QString::fromLatin1(d.key);
        EntryCaption = QString::fromUtf8(d.entry);
        NameField = QStringLiteral("name");
        // The key field differs between dictionaries, so the hidden fields are set before the load
        // that fills the rows; otherwise the new rows would be read with the previous dictionary's
        // key.
        ListView1->setHiddenFields(
            {{KeyField, widgets::HiddenField::Integer}, {kFlag, widgets::HiddenField::Flag}});
        LoadList();
        return;
    }
}

bool TForm_AA_BaseInfo::LoadList()
{
    // Compared before m_listTable is overwritten. If aa_unit is shown and the load of aa_remark
    // fails, the names differ and the unit rows are cleared. If a refresh of aa_remark then fails
    // too, the names match and the list is left as it is.
    const bool sameDictionary = m_listTable == TableName;
    m_listTable = TableName;
    if (Panel1->LoadList(TableName, QStringLiteral("name asc"), KeyField))
        return true;
    // A failed read of the dictionary shown keeps its rows (the panel has
    // said so); rows that belong to another dictionary are never offered
    // under this one's name.
    if (!sameDictionary)
        ListView1->clear();
    return false;
}

void TForm_AA_BaseInfo::SpBtAddClick()
{
    if (!Panel1->allowed(Panel1->Rights.add))
        return;
    openEditor(0);
}

void TForm_AA_BaseInfo::SpBtEditClick()
{
    // Without a selected row nothing happens, and no refusal appears either.
    if (!ListView1->selectedRow())
        return;
    if (!Panel1->allowed(Panel1->Rights.change))
        return;
    openEditor(1);
}

void TForm_AA_BaseInfo::openEditor(int mode)
{
    // The editor is built anew for each use, because its table and captions depend on the
    // dictionary chosen at that moment. Mode 0 comes from the add command, mode 1 from the edit
    // command.
    std::unique_ptr<admin::TSimpleRecordEditor> editor(
        NewDictionaryEditor(this, TableName, KeyField, EntryCaption));
    editor->openOn(ListView1, mode);
}

void TForm_AA_BaseInfo::SpBtDeleteClick()
{
    const QTreeWidgetItem* row = ListView1->selectedRow();
    if (!row)
        return;
    // The condition joins the current key field and the row's hidden key, for example "unitid=5"
    // for a row of aa_unit.
    Panel1->deleteSelected(TableName,
                           KeyField + QLatin1Char('=') + widgets::TPagedListView::hiddenValue(row, KeyField));
}

void TForm_AA_BaseInfo::N4Click()
{
    // Empties only the dictionary chosen in the tree; the other three tables are not touched.
    Panel1->deleteAll(TableName);
}
