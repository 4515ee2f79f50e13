#include "client/basedata/goods/category_editor.h"

#include "client/basedata/goods/category_record.h"
#include "client/common/rights.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/request_buffers.h"
#include "client/widgets/window_commands.h"
#include "platform/ui/keys.h"
#include "platform/ui/messages.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

TForm_AA_Tree_Edit1::TForm_AA_Tree_Edit1(QWidget* owner) : QDialog(owner)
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

    // Enter moves between the boxes; it never presses a button.
    BitBtn1 = widgets::DialogButton(this, "BitBtn1", QStringLiteral("保存新增(&S)"));
    BitBtn2 = widgets::DialogButton(this, "BitBtn2", QStringLiteral("保存退出(&A)"));
    BitBtn3 = widgets::DialogButton(this, "BitBtn3", QStringLiteral("取消退出(&C)"));
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn3);
    buttons->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(panel, 1);
    layout->addLayout(buttons);
    resize(347, 138);

    Edit1->installEventFilter(this);
    Edit2->installEventFilter(this);
    connect(BitBtn1, &QPushButton::clicked, this, &TForm_AA_Tree_Edit1::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TForm_AA_Tree_Edit1::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TForm_AA_Tree_Edit1::BitBtn3Click);
}

void TForm_AA_Tree_Edit1::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TForm_AA_Tree_Edit1::FormShow()
{
    BitBtn1->setEnabled(HasRight(QStringLiteral("0102003")));
    BitBtn2->setEnabled(HasRight(QStringLiteral("0102004")));
    if (EditMode == 2) {
        LoadedName = Edit1->text();
        LoadedCode = Edit2->text();
    } else {
        LoadedName.clear();
        LoadedCode.clear();
    }
    SkipSaveQuestion = false;
    Edit1->setFocus(Qt::OtherFocusReason);
}

bool TForm_AA_Tree_Edit1::SaveTreeNode()
{
    const QString name = Edit1->text();
    const QString code = Edit2->text();
    if (name.isEmpty()) {
        ui::ShowInfo(QStringLiteral("名称不能为空！"), ui::kCaptionHint, this);
        Edit1->setFocus(Qt::OtherFocusReason);
        return false;
    }
    const bool adding = EditMode != 2;
    if (!adding && name == LoadedName && code == LoadedCode)
        return true;
    QString message;
    try {
        if (adding) {
            RequestArray = goods::TreeInsertRequest(TreeTable, TreeKeyField, name, code, ParentId);
            ReplyArray = RequireServerProxy().AA_Tree1(goods::kTreeInsert, RequestArray);
        } else {
            RequestArray = goods::TreeUpdateRequest(TreeTable, TreeKeyField, name, code, LoadedName,
                                                    LoadedCode, NodeId, ParentId);
            ReplyArray = RequireServerProxy().AA_Tree1(goods::kTreeUpdate, RequestArray);
        }
        if (ReplyArray.count() < 1)
            throw connection::ConvertError(QString());
        message = ReplyArray.text(0);
    } catch (...) {
        ui::ShowInfo(QStringLiteral("保存失败！"), ui::kCaptionHint, this);
        Edit2->setFocus(Qt::OtherFocusReason);
        return false;
    }
    if (!message.isEmpty()) {
        ui::ShowInfo(message, ui::kCaptionHint, this);
        (adding ? Edit1 : Edit2)->setFocus(Qt::OtherFocusReason);
        return false;
    }
    Saved = true;
    if (adding) {
        // The next 保存新增 adds another node under the same parent.
        Edit1->clear();
        LoadedName.clear();
        LoadedCode = Edit2->text();
        Edit1->setFocus(Qt::OtherFocusReason);
    } else {
        LoadedName = name;
        LoadedCode = code;
    }
    return true;
}

bool TForm_AA_Tree_Edit1::AskSaveChanges()
{
    if (Edit1->text() == LoadedName && Edit2->text() == LoadedCode)
        return true;
    if (SkipSaveQuestion)
        return true;
    const QPushButton* save = EditMode == 2 ? BitBtn2 : BitBtn1;
    if (!save->isEnabled())
        return true;
    switch (ui::AskYesNoCancel(QStringLiteral("当前数据已更改，是否保存？"), ui::kCaptionAsk, this)) {
    case ui::Answer::Yes:
        return SaveTreeNode();
    case ui::Answer::No:
        return true;
    default:
        return false;
    }
}

void TForm_AA_Tree_Edit1::BitBtn1Click()
{
    SaveTreeNode();
}

void TForm_AA_Tree_Edit1::BitBtn2Click()
{
    if (SaveTreeNode())
        close();
}

void TForm_AA_Tree_Edit1::BitBtn3Click()
{
    SkipSaveQuestion = true;
    close();
}

void TForm_AA_Tree_Edit1::done(int result)
{
    // Every way out (close box, Esc, the buttons) passes the change question.
    if (!AskSaveChanges())
        return;
    QDialog::done(result);
}

bool TForm_AA_Tree_Edit1::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && ui::isEnterKey(static_cast<QKeyEvent*>(event)->key())) {
        if (watched == Edit1) {
            Edit2->setFocus(Qt::TabFocusReason);
            return true;
        }
        if (watched == Edit2) {
            QPushButton* next = BitBtn1->isEnabled() ? BitBtn1 : BitBtn2->isEnabled() ? BitBtn2 : BitBtn3;
            next->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
