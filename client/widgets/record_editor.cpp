#include "client/widgets/record_editor.h"

#include "client/connection/query.h"
#include "client/connection/request_buffers.h"
#include "client/widgets/form_keys.h"
#include "client/widgets/name_lists.h"
#include "client/widgets/paged_list.h"
#include "client/widgets/unsettled_lock.h"
#include "client/widgets/window_commands.h"
#include "platform/ui/keys.h"
#include "platform/ui/messages.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <cmath>

namespace widgets {

namespace {

QToolButton* walkButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setAutoRaise(true);
    b->setStyleSheet(QStringLiteral("color: blue;"));
    return b;
}

} // namespace

QString NumberColumnRefusal(const QString& caption, const QString& text, bool whole)
{
    double value = 0;
    if (!ParseRequestNumber(text, value))
        return QString();
    const double max = whole ? kMaxColumnWhole : kMaxColumnDecimal;
    const QString maxText = whole ? QStringLiteral("2147483647") : QStringLiteral("9999999999999.99");
    if (value > max)
        return caption + QStringLiteral("超出范围，不能大于") + maxText + QStringLiteral("！");
    if (value < -max)
        return caption + QStringLiteral("超出范围，不能小于-") + maxText + QStringLiteral("！");
    if (whole && value != std::floor(value))
        return caption + QStringLiteral("请填写整数！");
    return QString();
}

TRecordEditor::TRecordEditor(QWidget* owner) : QDialog(owner)
{
    SpeedButton1 = walkButton(this, "SpeedButton1", QStringLiteral("前一记录(&B)"));
    SpeedButton2 = walkButton(this, "SpeedButton2", QStringLiteral("后一记录(&N)"));
    // Enter moves between the fields; it never presses a button.
    BitBtn1 = DialogButton(this, "BitBtn1", QStringLiteral("保存新增(&S)"));
    BitBtn2 = DialogButton(this, "BitBtn2", QStringLiteral("保存退出(&A)"));
    BitBtn3 = DialogButton(this, "BitBtn3", QStringLiteral("取消退出(&C)"));
    // A click on 取消退出 leaves the focus where it is: the field being
    // typed in is not left for a check of what the operator throws away,
    // whose message would take the click. Tab still reaches the button.
    BitBtn3->setFocusPolicy(Qt::TabFocus);
    connect(BitBtn1, &QPushButton::clicked, this, &TRecordEditor::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TRecordEditor::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TRecordEditor::BitBtn3Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &TRecordEditor::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TRecordEditor::SpeedButton2Click);
    widgets::LockWhileUnsettled(
        m_saveAction, this, [this]() -> QAbstractButton* { return m_saveCloses ? BitBtn2 : BitBtn1; },
        [this] { settleSave(); }, {BitBtn3});
}

void TRecordEditor::focusField(QWidget* field)
{
    EnterField(field, Qt::OtherFocusReason);
}

void TRecordEditor::focusAtEnd(QLineEdit* box)
{
    if (!box)
        return;
    box->setFocus(Qt::OtherFocusReason);
    box->deselect();
    box->end(false);
    // Also while the dialog is being shown (the first load runs from its
    // show event): the focus entry that ends its showing comes after.
    m_caretAtEnd = box;
}

void TRecordEditor::setVisible(bool visible)
{
    QDialog::setVisible(visible);
    if (visible && m_caretAtEnd && focusWidget() == m_caretAtEnd) {
        m_caretAtEnd->deselect();
        m_caretAtEnd->end(false);
    }
    m_caretAtEnd = nullptr;
}

void TRecordEditor::setEnterOrder(const QVector<QWidget*>& fields)
{
    m_enterOrder = fields;
    for (QWidget* w : fields) {
        w->installEventFilter(this);
        if (auto* box = qobject_cast<QComboBox*>(w); box && box->lineEdit())
            box->lineEdit()->installEventFilter(this);
    }
}

bool TRecordEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut && watched->isWidgetType()) {
        // Leaving a field, not the window.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            fieldLeft(static_cast<QWidget*>(watched));
    }
    if (ui::isEnterPress(event)) {
        auto* field = qobject_cast<QWidget*>(watched);
        if (field && !m_enterOrder.contains(field) && qobject_cast<QComboBox*>(field->parentWidget()))
            field = field->parentWidget();
        const qsizetype i = m_enterOrder.indexOf(field);
        if (i >= 0) {
            QWidget* next = i + 1 < m_enterOrder.size() ? m_enterOrder.at(i + 1)
                            : BitBtn1->isEnabled()      ? BitBtn1
                            : BitBtn2->isEnabled()      ? BitBtn2
                                                        : BitBtn3;
            EnterField(next);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool TRecordEditor::AskSaveChanges()
{
    if (!FieldsChanged())
        return true;
    if (CancelRequested)
        return true;
    const QPushButton* save = changesRecord() ? BitBtn2 : BitBtn1;
    if (!save->isEnabled())
        return true;
    switch (ui::AskYesNoCancel(QStringLiteral("当前数据已更改，是否保存？"), ui::kCaptionAsk, this)) {
    case ui::Answer::Yes:
        m_saveCloses = false;
        return saveInMode(EditMode);
    case ui::Answer::No:
        return true;
    default:
        return false;
    }
}

void TRecordEditor::BitBtn1Click()
{
    if (m_saveAction.unsettled()) {
        settleSave();
        return;
    }
    m_saveCloses = false;
    saveInMode(0);
}

void TRecordEditor::BitBtn2Click()
{
    if (m_saveAction.unsettled()) {
        settleSave();
        return;
    }
    m_saveCloses = true;
    if (saveInMode(EditMode))
        close();
}

void TRecordEditor::settleSave()
{
    const bool closes = m_saveCloses;
    if (saveInMode(m_unsettledMode) && closes && !m_saveAction.unsettled())
        close();
}

QString TRecordEditor::recordName() const
{
    // The first field the operator filled names the record (its code, or
    // its name when the code is left to the server).
    for (QWidget* field : m_enterOrder) {
        QString text;
        if (auto* edit = qobject_cast<QLineEdit*>(field))
            text = edit->text().trimmed();
        else if (auto* box = qobject_cast<QComboBox*>(field))
            text = box->currentText().trimmed();
        if (!text.isEmpty())
            return windowTitle() + QLatin1Char(' ') + text;
    }
    return windowTitle();
}

bool TRecordEditor::numbersFit()
{
    for (const NumberBox& n : m_numberBoxes) {
        QString caption = n.label ? n.label->text() : QString();
        caption.remove(QStringLiteral("："));
        const QString refusal = NumberColumnRefusal(caption, n.box->text(), n.whole);
        if (refusal.isEmpty())
            continue;
        ui::ShowInfo(refusal, ui::kCaptionHint, this);
        focusField(n.box);
        return false;
    }
    return true;
}

bool TRecordEditor::fillNameList(QComboBox* box, const QString& table, const QString& where)
{
    return FillNameLists(this, {box}, table, where);
}

QString TRecordEditor::readFailedText() const
{
    return QStringLiteral("读取") + windowTitle() + QStringLiteral("失败，请刷新列表后重试！");
}

void TRecordEditor::setRecordRead(bool read)
{
    m_recordUnread = !read;
    if (!read)
        ui::ShowInfo(readFailedText(), ui::kCaptionHint, this);
}

bool TRecordEditor::saveInMode(int mode)
{
    // A save without its answer goes again as it went, in its own mode:
    // the fields it was made from are locked since.
    const bool settling = m_saveAction.unsettled();
    if (settling)
        mode = m_unsettledMode;
    // The editor may point at another row than the one whose values the
    // fields hold: a save over it would write them into that record.
    if (!settling && mode != 0 && m_recordUnread) {
        ui::ShowInfo(readFailedText(), ui::kCaptionHint, this);
        return false;
    }
    if (!settling) {
        leaveFocusedField();
        m_saveAction.setWhat(recordName());
    }
    const connection::WriteScope scope(m_saveAction);
    const bool saved = SaveRecord(mode);
    if (m_saveAction.unsettled())
        m_unsettledMode = mode;
    else if (saved && mode == 0 && SaveNewGoesOnAdding)
        EditMode = 0;
    return saved;
}

void TRecordEditor::leaveFocusedField()
{
    QWidget* field = focusWidget();
    if (!field)
        return;
    if (auto* box = qobject_cast<QComboBox*>(field->parentWidget()); box && box->lineEdit() == field)
        field = box;
    fieldLeft(field);
}

void TRecordEditor::BitBtn3Click()
{
    CancelRequested = 1;
    close();
}

void TRecordEditor::SpeedButton1Click()
{
    walk(-1);
}

void TRecordEditor::SpeedButton2Click()
{
    walk(1);
}

void TRecordEditor::walk(int step)
{
    if (!OwnerListView || OwnerListView->rowCount() == 0)
        return;
    if (!AskSaveChanges())
        return;
    if (!CurItem)
        CurItem = OwnerListView->selectedRow();
    if (!CurItem)
        return;
    int index = OwnerListView->rowIndex(CurItem) + step;
    if (index < 0 || index >= OwnerListView->rowCount()) {
        if (!ReloadAtListEnds)
            return;
        index -= step;
    }
    EditMode = 1;
    OwnerListView->clearSelection();
    OwnerListView->selectRow(OwnerListView->row(index));
    LoadRecord(1);
}

QString ClosedUnsettledText(const QString& what)
{
    return QStringLiteral("%1的保存结果尚未确定。服务器应答后系统会自动核对并告知结果，请勿重复录入。")
        .arg(what.isEmpty() ? QStringLiteral("本次操作") : what);
}

int TRecordEditor::openOn(TPagedListView* list, int mode)
{
    EditMode = mode;
    OwnerListView = list;
    CurItem = mode != 0 ? list->selectedRow() : nullptr;
    return exec();
}

void TRecordEditor::done(int result)
{
    // Closed while its save waits for its answer: the client settles it and
    // tells the operator, the fields asked nothing since.
    if (m_saveAction.unsettled()) {
        const QString what = m_saveAction.what();
        m_saveAction.handOver();
        QDialog::done(result);
        // Told once the editor is gone, so that nobody types the record again.
        ui::ShowInfo(ClosedUnsettledText(what), ui::kCaptionHint, parentWidget());
        return;
    }
    // Every way out (close box, Esc, the buttons) passes the change question.
    if (!AskSaveChanges())
        return;
    QDialog::done(result);
}

} // namespace widgets
