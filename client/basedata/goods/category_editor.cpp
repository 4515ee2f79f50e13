/*
 * Dialog that adds a node to a category tree or changes the name and code of an existing one. The
 * opener sets the mode, the table, the ids and, for a change, the field texts before showing it;
 * FormShow then takes those texts as the loaded values. Later edits are compared with these
 * values, and an update sends them along so that the server can refuse a node changed meanwhile.
 * Saved turns true once the stored node differs from what the tree last read, by a save here or by
 * a reload after such a refusal.
 */
#include "client/basedata/goods/category_editor.h"

#include "client/basedata/common/record_fields.h"
#include "client/basedata/common/record_save.h"
#include "client/basedata/goods/category_record.h"
#include "client/common/rights.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/query.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_error.h"
#include "client/widgets/unsettled_lock.h"
#include "platform/dataset/dataset.h"
#include "platform/ui/messages.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

TForm_AA_Tree_Edit1::TForm_AA_Tree_Edit1(QWidget* owner) : widgets::TRecordEditor(owner)
{
    setObjectName(QStringLiteral("Form_AA_Tree_Edit1"));
    setWindowTitle(QStringLiteral("分类资料"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::StyledPanel);
    auto* nameLabel = new QLabel(QStringLiteral("名称："), panel);
    nameLabel->setObjectName(QStringLiteral("Label1"));
    nameLabel->setStyleSheet(QStringLiteral("color: red;"));
    Edit1 = new QLineEdit(panel);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaxLength(50);
    Edit1->setStyleSheet(QStringLiteral("color: red;"));
    auto* codeLabel = new QLabel(QStringLiteral("编号："), panel);
    codeLabel->setObjectName(QStringLiteral("Label2"));
    auto* hint = new QLabel(QStringLiteral("(新增时留空，系统自动编号)"), panel);
    hint->setObjectName(QStringLiteral("Label3"));
    hint->setStyleSheet(QStringLiteral("color: grey;"));
    Edit2 = new QLineEdit(panel);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setMaxLength(50);
    auto* fields = new QVBoxLayout(panel);
    fields->addWidget(nameLabel);
    fields->addWidget(Edit1);
    auto* codeRow = new QHBoxLayout;
    codeRow->addWidget(codeLabel);
    codeRow->addWidget(hint, 1);
    fields->addLayout(codeRow);
    fields->addWidget(Edit2);

    // The two speed buttons come from the base editor. They are hidden and get no place in the
    // layout, since this dialog has no list of records to step through.
    SpeedButton1->hide();
    SpeedButton2->hide();
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn3);
    buttons->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(panel, 1);
    layout->addLayout(buttons);
    resize(347, 138);

    // 保存新增 in edit mode saves the change: the editor stays on the node.
    SaveNewGoesOnAdding = false;

    // Enter moves from the name to the code and on to the first save button
    // the operator may use; it never presses a button.
    setEnterOrder({Edit1, Edit2});
}

void TForm_AA_Tree_Edit1::showEvent(QShowEvent* event)
{
    widgets::TRecordEditor::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Running FormShow on them would take half-typed texts as the loaded ones, and the
    // change would no longer be noticed.
    if (!event->spontaneous())
        FormShow();
}

void TForm_AA_Tree_Edit1::FormShow()
{
    BitBtn1->setEnabled(HasRight(QStringLiteral("0102003")));
    BitBtn2->setEnabled(HasRight(QStringLiteral("0102004")));
    // Mode 1 reads nothing from the server: it adopts what the fields hold now, so they have to be
    // filled before the dialog is shown. Mode 0 starts from empty loaded values.
    LoadRecord(changesRecord() ? 1 : 0);
    CancelRequested = 0;
    Edit1->setFocus(Qt::OtherFocusReason);
}

void TForm_AA_Tree_Edit1::LoadRecord(int mode)
{
    if (mode == kChangedSinceLoad) {
        // The node as stored replaces the tree's old reading; the tree is
        // read again when the editor closes, as after a save.
        const bool read = RunDataSetQuery(0, TreeTable, QStringLiteral("name,tablecode"),
                                          TreeKeyField + QStringLiteral(" asc"), 1,
                                          TreeKeyField + QLatin1Char('=') + QString::number(NodeId)) &&
                          ReplyDataSet && !ReplyDataSet->IsEmpty();
        // The texts are copied out before the data set is closed below. A node that has been
        // deleted gives an empty data set and counts as not read.
        if (read) {
            Edit1->setText(basedata::RecordText(*ReplyDataSet, QStringLiteral("name")));
            Edit2->setText(basedata::RecordText(*ReplyDataSet, QStringLiteral("tablecode")));
            Saved = true;
        }
        if (ReplyDataSet)
            ReplyDataSet->Close();
        // Without a fresh reading the typed texts and the old loaded values both stay, so the next
        // save is still compared with what was first read.
        if (!read)
            return;
    }
    // After a reload this makes the stored texts the new base of comparison, and the next save
    // sends them as the values read.
    if (mode != 0) {
        LoadedName = Edit1->text();
        LoadedCode = Edit2->text();
    } else {
        LoadedName.clear();
        LoadedCode.clear();
    }
}

// The argument is ignored: whether a node is added or changed depends on EditMode alone, whichever
// button started the save.
bool TForm_AA_Tree_Edit1::SaveRecord(int)
{
    return SaveTreeNode();
}

bool TForm_AA_Tree_Edit1::changesRecord() const
{
    // Only 2 means a change; any other value makes the save add a node.
    return EditMode == 2;
}

bool TForm_AA_Tree_Edit1::FieldsChanged() const
{
    return Edit1->text() != LoadedName || Edit2->text() != LoadedCode;
}

bool TForm_AA_Tree_Edit1::SaveTreeNode()
{
    const QString name = Edit1->text();
    const QString code = Edit2->text();
    // Only a truly empty name is stopped; one of blanks passes. The code is not checked here,
    // because a blank one is allowed when adding.
    if (name.isEmpty()) {
        ui::ShowInfo(QStringLiteral("名称不能为空！"), ui::kCaptionHint, this);
        Edit1->setFocus(Qt::OtherFocusReason);
        return false;
    }
    const bool adding = !changesRecord();
    // An unchanged node counts as saved without a server call, and Saved keeps its value, so
    // closing afterwards gives the tree no reason to be read again.
    if (!adding && name == LoadedName && code == LoadedCode)
        return true;
    QString message;
    try {
        if (adding) {
            RequestArray = goods::TreeInsertRequest(TreeTable, TreeKeyField, name, code, ParentId);
            ReplyArray = RequireServerProxy().AA_Tree1(goods::kTreeInsert, RequestArray);
        } else {
            // The update carries the loaded name and code beside the new ones. Renaming A to B
            // sends both, which lets the server notice that the node is no longer called A.
            RequestArray = goods::TreeUpdateRequest(TreeTable, TreeKeyField, name, code, LoadedName,
                                                    LoadedCode, NodeId, ParentId);
            ReplyArray = RequireServerProxy().AA_Tree1(goods::kTreeUpdate, RequestArray);
        }
        // An empty reply takes the same way out as a failed call, through the catch below.
        if (ReplyArray.count() < 1)
            throw connection::ConvertError(QString());
        message = ReplyArray.text(0);
    } catch (...) {
        const QString told = widgets::FailureToTell(std::current_exception(), QStringLiteral("保存失败！"));
        if (!told.isEmpty())
            ui::ShowInfo(told, ui::kCaptionHint, this);
        Edit2->setFocus(Qt::OtherFocusReason);
        return false;
    }
    if (!message.isEmpty()) {
        ui::ShowInfo(message, ui::kCaptionHint, this);
        // Reloading replaces the typed texts by the stored ones, so it is done only for this
        // refusal. After any other, such as a duplicate code, the input stays to be corrected.
        if (!adding && basedata::ChangedSinceRead(message))
            LoadRecord(kChangedSinceLoad);
        (adding ? Edit1 : Edit2)->setFocus(Qt::OtherFocusReason);
        return false;
    }
    Saved = true;
    if (adding) {
        // The next 保存新增 adds another node under the same parent.
        Edit1->clear();
        // The loaded values are set to what the fields now show, an empty name and the code left
        // standing, so FieldsChanged is false until something is typed for the next node.
        LoadedName.clear();
        LoadedCode = Edit2->text();
        Edit1->setFocus(Qt::OtherFocusReason);
    } else {
        // The saved texts become the loaded ones: after renaming A to B, a second save finds B on
        // both sides and returns without a call, and a later change is sent with B as the value
        // read.
        LoadedName = name;
        LoadedCode = code;
    }
    return true;
}
