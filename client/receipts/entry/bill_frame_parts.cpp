/*
 * Builds the widgets a bill-entry frame is made of and moves bill data between those boxes, the
 * server and a `BillHeader`. List fills and the payer lookup run a query into the shared
 * `ReplyDataSet`, copy what they need and close it, while print styles come from the local
 * configuration database. `HeaderBoxes` starts a new bill with `startNew`, fills it from a header
 * with `show` and collects it with `read`, so what is saved is what the boxes hold at that moment.
 * Saves go through `SendBillSave`, which turns a thrown failure into a log entry, a message and an
 * empty result.
 */
#include "client/receipts/entry/bill_frame_parts.h"

#include "client/common/error_log.h"
#include "client/common/globals.h"
#include "client/common/rights.h"
#include "client/connection/query.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_error.h"
#include "client/connection/share_dm.h"
#include "client/widgets/drop_down_box.h"
#include "client/widgets/form_keys.h"
#include "client/widgets/line_edits.h"
#include "client/widgets/unsettled_lock.h"
#include "client/widgets/window_frame.h"
#include "platform/dataset/dataset.h"
#include "platform/ui/messages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>

namespace receipts {

QLineEdit* MakeTotalBox(QWidget* parent)
{
    QLineEdit* box = MakeReadOnlyEdit(parent, "Edit3");
    box->setText(QStringLiteral("0"));
    // Font and palette, not a style sheet: a style sheet would draw the box
    // white again, whatever its palette says.
    QFont font = box->font();
    font.setBold(true);
    box->setFont(font);
    QPalette colours = box->palette();
    colours.setColor(QPalette::Text, Qt::red);
    box->setPalette(colours);
    return box;
}

namespace {

// `setEditable` must come first: the completer belongs to the line edit it creates. `NoInsert`
// stops Enter from adding the typed text to the list, and without a completer Qt does not finish a
// half-typed name with a listed one.
void makeEditable(QComboBox* box, const char* name)
{
    box->setObjectName(QString::fromLatin1(name));
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setCompleter(nullptr);
    box->setMaxVisibleItems(20);
}

// The grid's cell editor: it writes each keystroke to the model and lets `m_keys`, the frame's key
// filter, see the editor's keys. `m_keys` is only borrowed and must outlive the editors.
class CellDelegate : public QStyledItemDelegate
{
public:
    CellDelegate(QObject* keys, QObject* parent, std::function<int(int)> maxLength)
        : QStyledItemDelegate(parent), m_keys(keys), m_maxLength(std::move(maxLength))
    {
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            // An empty `m_maxLength`, or a result of 0 or less, leaves the column at Qt's own
            // limit; a result of 20 stops typing at 20 characters.
            if (const int most = m_maxLength ? m_maxLength(index.column()) : 0; most > 0)
                line->setMaxLength(most);
            // `createEditor` is const but `commitData` is a non-const signal, hence the cast.
            // Committing on `textEdited` keeps the model level with the typing, so a reader of the
            // grid need not wait for the editor to close.
            auto* self = const_cast<CellDelegate*>(this);
            connect(line, &QLineEdit::textEdited, self, [self, line] { emit self->commitData(line); });
            // The view installs the delegate as a filter after this call returns, and Qt runs the
            // filter installed last first. So on Enter `eventFilter` below commits and closes
            // before `m_keys` sees the key.
            line->installEventFilter(m_keys);
        }
        return editor;
    }
    // Enter ends the edit here and now, through the view, before the
    // frame's own Enter moves on. The stock handling closes the editor from
    // the event queue instead, by a bare pointer: by then the move has closed
    // it already, and the editor may be deleted (a crash in the view).
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (auto* line = qobject_cast<QLineEdit*>(object);
                line && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
                // Commit before close: closing takes the editor away, and with it the text not yet
                // written to the model.
                emit commitData(line);
                emit closeEditor(line, QAbstractItemDelegate::SubmitModelCache);
                return false; // on to the frame's keys
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    QObject* m_keys;
    std::function<int(int)> m_maxLength;
};

// A box that runs `beforeList` each time its list is about to drop down.
class ListedCombo : public QComboBox
{
public:
    ListedCombo(QWidget* parent, std::function<void()> beforeList)
        : QComboBox(parent), m_beforeList(std::move(beforeList))
    {
    }
    void setBeforeList(std::function<void()> beforeList) { m_beforeList = std::move(beforeList); }
    void showPopup() override
    {
        // Runs before the base call, so the list opens with the entries `m_beforeList` has just
        // filled in. An empty function opens the list as it stands.
        if (m_beforeList)
            m_beforeList();
        QComboBox::showPopup();
    }

private:
    std::function<void()> m_beforeList;
};

} // namespace

QStyledItemDelegate* MakeCellDelegate(QObject* keys, QObject* parent, std::function<int(int)> maxLength)
{
    return new CellDelegate(keys, parent, std::move(maxLength));
}

// Needs an editable box: a plain combo has no line edit, and the pointer would be null.
void LimitText(QComboBox* box, int maxLength)
{
    box->lineEdit()->setMaxLength(maxLength);
}

// The result says whether `from` belongs to the chain, not whether the focus moved. With A, B
// (disabled), C, leaving A focuses C; leaving C moves nothing, as there is no wrap-around, yet
// still returns true.
bool FocusNextInChain(const QList<QWidget*>& chain, QWidget* from)
{
    const int at = chain.indexOf(from);
    if (at < 0)
        return false;
    for (int i = at + 1; i < chain.size(); ++i) {
        if (chain[i]->isEnabled()) {
            chain[i]->setFocus();
            break;
        }
    }
    return true;
}

QComboBox* MakeCombo(QWidget* parent, const char* name, std::function<void()> beforeList)
{
    auto* box = new ListedCombo(parent, std::move(beforeList));
    makeEditable(box, name);
    return box;
}

widgets::DropDownBox* MakeLookupBox(QWidget* parent, const char* name, std::function<void()> dropDown)
{
    auto* box = new widgets::DropDownBox(parent);
    makeEditable(box, name);
    box->dropDown = std::move(dropDown);
    return box;
}

QString LayoutUnreadText(bool edit)
{
    return edit ? QStringLiteral("录入表格的列配置未能读取！请关闭后重新打开本窗口。")
                : QStringLiteral("录入表格的列配置未能读取！请点新单重新读取。");
}

QString LayoutUnreadSaveText(bool edit)
{
    return edit ? QStringLiteral("录入表格的列配置未能读取，不能保存！请关闭后重新打开本窗口。")
                : QStringLiteral("录入表格的列配置未能读取，不能保存！请点新单重新读取。");
}

// The two failures are independent: when both reads failed the operator gets two messages, the
// layout first.
void TellUnreadAtFirstShowing(bool layoutRead, bool listsRead, bool edit, QWidget* window)
{
    if (!layoutRead)
        ui::ShowInfo(LayoutUnreadText(edit), ui::kCaptionHint, window);
    if (!listsRead)
        ui::ShowInfo(kListsUnreadText, ui::kCaptionHint, window);
}

// `widths` sets the number of columns as well as their sizes: {80, 120} gives two. The list starts
// hidden and without rows; `parent` owns it.
QTableWidget* MakeDropList(QWidget* parent, const char* name, const QList<int>& widths)
{
    auto* list = new QTableWidget(0, int(widths.size()), parent);
    list->setObjectName(QString::fromLatin1(name));
    list->horizontalHeader()->hide();
    list->verticalHeader()->hide();
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setAlternatingRowColors(true);
    for (int i = 0; i < widths.size(); ++i)
        list->setColumnWidth(i, widths.at(i));
    list->hide();
    widgets::EscapeClosesDropList(list);
    return list;
}

void CaretToEnd(QComboBox* box)
{
    box->setFocus();
    if (box->lineEdit())
        box->lineEdit()->setCursorPosition(box->currentText().size());
}

// Both signals fire only for the operator's own typing or choice. Text set by code, as
// `setEditText` does in `HeaderBoxes::show` or `FillNameList`, does not reach `write`, so filling
// a bill is not taken for an edit.
void OnOperatorText(QComboBox* box, QObject* context, const std::function<void(const QString&)>& write)
{
    QObject::connect(box->lineEdit(), &QLineEdit::textEdited, context, write);
    QObject::connect(box, &QComboBox::textActivated, context, write);
}

// Reads `table` in name order into the list of `box` and, when given, of `twin`. Returns false on
// a failed read. An empty result is a success: it empties the lists, while the texts are still put
// back.
bool FillNameList(QComboBox* box, const QString& table, const QString& fields, const QString& where,
                  QString* flagged, QComboBox* twin)
{
    // A failed read changes nothing: the lists stay as they were read last,
    // and no box loses what it shows.
    if (!RunDataSetQuery(0, table, fields, QStringLiteral("name asc"), 1, where) || !ReplyDataSet)
        return false;
    QStringList names;
    QString flaggedName;
    for (ReplyDataSet->First(); !ReplyDataSet->Eof(); ReplyDataSet->Next()) {
        const QString name = ReplyDataSet->FieldByName(QStringLiteral("name")).AsString();
        names << name;
        // When several rows carry the flag the last in name order wins: with A and C flagged,
        // `flaggedName` is C.
        if (flagged && ReplyDataSet->FieldByName(QStringLiteral("defaultflag")).AsBoolean())
            flaggedName = name;
    }
    ReplyDataSet->Close();
    // The first name added to an empty box becomes its text: the texts are
    // put back once the lists are full.
    QList<QComboBox*> boxes{box};
    if (twin)
        boxes << twin;
    QStringList texts;
    for (QComboBox* b : boxes) {
        // The text must be taken before `clear`, which empties the line edit too. `texts` runs
        // parallel to `boxes`: index 0 is `box`, index 1 the twin.
        texts << b->currentText();
        b->clear();
        b->addItems(names);
    }
    if (flagged) {
        *flagged = flaggedName;
        // A caller that asks for the flagged name also gets it shown in `box`, in place of the
        // text there, and an empty text when no row is flagged. The twin keeps its own text.
        texts[0] = flaggedName;
    }
    for (int i = 0; i < boxes.size(); ++i)
        boxes.at(i)->setEditText(texts.at(i));
    return true;
}

QComboBox* MakePayWayBox(QWidget* parent)
{
    auto* box = new ListedCombo(parent, {});
    makeEditable(box, "BoxSKFS");
    // Set after construction because the lambda needs the pointer to the finished box. The pay
    // ways are read again at each drop-down; when that read fails, the list opens with the names
    // read last.
    box->setBeforeList([box] { FillPayWays(box); });
    return box;
}

bool FillPayWays(QComboBox* box, QString* flagged)
{
    return FillNameList(box, QStringLiteral("aa_chargetype"), QStringLiteral("name,defaultflag"), QString(),
                        flagged);
}

// Returns the error text, empty on success and also when there is no `ShareDM1`. Rows added before
// a failure stay in the box, so a non-empty result does not mean an empty list.
QString LoadPrintStyles(QComboBox* box, int type)
{
    // The choice is remembered by its RecID, not by its row, since rows may move between two
    // readings. It has to be taken before `clear` drops it.
    QString error;
    // A refresh keeps the style the operator chose, while it is still there.
    const QVariant chosen = box->currentData();
    box->clear();
    if (ShareDM1) {
        try {
            localdb::LocalQuery& q = ShareDM1->ConfigQuery3;
            q.Close();
            q.setSQL(QStringLiteral("select RecID,stylename from PrintConfig where type=") +
                     QString::number(type) + QStringLiteral(" order by defaultstyle asc,RecID asc"));
            q.Open();
            for (q.First(); !q.Eof(); q.Next())
                box->addItem(q.FieldByName(QStringLiteral("stylename")).AsString(),
                             q.FieldByName(QStringLiteral("RecID")).AsInteger());
            q.Close();
        } catch (const dataset::DataSetError& e) {
            error = e.message();
        }
    }
    // `findData` gives -1 for a style no longer there, which `qMax` turns into the first row. A
    // chosen RecID of 7 now in row 2 selects 2; with 7 deleted, or nothing chosen before, row 0 is
    // selected.
    if (box->count() > 0)
        box->setCurrentIndex(qMax(0, chosen.isValid() ? box->findData(chosen) : 0));
    return error;
}

PrintRow MakePrintRow(QWidget* parent)
{
    PrintRow row;
    row.caption = new QLabel(QStringLiteral("打印样式："), parent);
    row.caption->setObjectName(QStringLiteral("Label8"));
    row.styles = new QComboBox(parent);
    row.styles->setObjectName(QStringLiteral("BoxPrintStyle"));
    row.styles->setMaxVisibleItems(12);
    row.refresh = new QToolButton(parent);
    row.refresh->setObjectName(QStringLiteral("SpeedButton1"));
    row.refresh->setText(QStringLiteral("刷新"));
    row.refresh->setToolTip(QStringLiteral("刷新加载项"));
    row.refresh->setAutoRaise(true);
    row.previewAfterSave = new QCheckBox(QStringLiteral("保存单据后直接打印预览"), parent);
    row.previewAfterSave->setObjectName(QStringLiteral("CheckBox1"));
    row.previewAfterSave->setToolTip(QStringLiteral("请在工具->我的设置中默认设置"));
    return row;
}

// Makes the call and reads its reply within one `try`, so a reply whose reading throws is handled
// like a call that failed. An empty result means the failure has been logged already, and the
// caller has no reply to work with.
std::optional<EditBillReply> SendBillSave(const std::function<connection::JsonArray()>& call,
                                          const SaveDoubtTexts& doubt, const QString& place, QWidget* room)
{
    QString error;
    std::exception_ptr failure;
    try {
        return ReadEditBillReply(call());
    } catch (const connection::ServerCallError& e) {
        error = e.message();
        // Only a server call error is passed on to `FailureToTell`; for other exceptions `failure`
        // stays null and the choice rests on `kSaveFailedText`.
        failure = std::current_exception();
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    ResetRequestBuffers();
    common::WriteErrorLog(place + error);
    // An empty text means there is nothing to show here, so no message box opens; the log entry
    // has been written either way.
    const QString told = widgets::FailureToTell(failure, kSaveFailedText);
    if (!told.isEmpty())
        ui::ShowInfo(told);
    // The room box may be greyed at this point, and a disabled widget cannot take the focus.
    if (room->isEnabled())
        room->setFocus();
    return std::nullopt;
}

// For an answer that did arrive but whose bill number cannot be read: the raw text of field 1 goes
// to the log, and the operator gets the frame's own wording from `doubt`.
void TellUnreadBillId(const connection::JsonArray& answer, const SaveDoubtTexts& doubt, const QString& place,
                      QWidget* room)
{
    common::WriteErrorLog(place + QStringLiteral("保存后返回的单据号无法读取：") + answer.text(1));
    ui::ShowInfo(doubt.unreadReply);
    if (room->isEnabled())
        room->setFocus();
}

void CloseFrameHost(QWidget* frame)
{
    // The tab to close is that of the frame's parent, or of the frame itself when it stands alone.
    QWidget* host = frame->parentWidget() ? frame->parentWidget() : frame;
    widgets::CloseWindowTab(host);
}

void ShowEditLook(QLabel* title, const QList<QWidget*>& hidden, QPushButton* cancel, QPushButton* save)
{
    title->setText(QStringLiteral("修改单据"));
    for (QWidget* w : hidden)
        w->hide();
    cancel->show();
    // The `&S` in the caption is what gives the button Alt+S; a new caption without it would lose
    // the shortcut.
    save->setText(QStringLiteral("保存修改(&S)"));
}

// ---- header boxes ------------------------------------------------------------------

void HeaderBoxes::read(BillHeader* h) const
{
    h->billDate = date->date();
    h->billCode = code->text();
    h->opname = issuer->text();
    h->adrname = room->currentText();
    h->acreage = area->text();
    h->companyname = company->text();
    h->linkman = linkman->text();
    h->phone = phone->text();
    h->skrname = collector->currentText();
    h->skfsname = payWay->currentText();
    h->departmentname = department->currentText();
    h->remark = remark->currentText();
    h->totalText = total->text();
    h->capitals = capitals->text();
}

// Only an edit takes over date, number and issuer; any other use leaves those of the bill now
// open. Neither use writes `total` or `capitals`, although `read` collects them.
void HeaderBoxes::show(const BillHeader& h, Use use) const
{
    const bool edit = use == Use::Edit;
    if (edit) {
        date->setDate(h.billDate);
        code->setText(h.billCode);
        issuer->setText(h.opname);
    }
    area->setText(h.acreage);
    room->setEditText(h.adrname);
    company->setText(h.companyname);
    linkman->setText(h.linkman);
    phone->setText(h.phone);
    // These are the rights by which `applyRights` enables the two boxes. Without them a copy
    // leaves the collector and department already shown, which the operator could not correct. An
    // edit shows the stored values whatever the rights, because `read` would otherwise save
    // different ones.
    if (edit || HasRight(QStringLiteral("0101504")))
        collector->setEditText(h.skrname);
    payWay->setEditText(h.skfsname);
    if (edit || HasRight(QStringLiteral("0101604")))
        department->setEditText(h.departmentname);
    remark->setEditText(h.remark);
}

// Resets the boxes to the operator's own defaults; `total` and `capitals` are not touched here.
void HeaderBoxes::startNew(const QString& newCode, const QString& newPayWay, const QString& newRemark) const
{
    date->setDate(QDate::currentDate());
    code->setText(newCode);
    issuer->setText(OperatorName);
    room->setEditText(QString());
    area->setText(QStringLiteral("0"));
    for (QLineEdit* e : {company, linkman, phone})
        e->clear();
    collector->setEditText(OperatorName);
    payWay->setEditText(newPayWay);
    department->setEditText(OperatorDept);
    remark->setEditText(newRemark);
}

void HeaderBoxes::applyRights() const
{
    collector->setEnabled(HasRight(QStringLiteral("0101504")));
    department->setEnabled(HasRight(QStringLiteral("0101604")));
    const bool mayNumber = HasRight(QStringLiteral("0101804"));
    widgets::ShowOnly(code, !mayNumber);
    // An empty style sheet lifts the grey again, so this can be called anew after the rights have
    // changed.
    const QString colour = mayNumber ? QString() : QStringLiteral("color: rgb(128, 128, 128)");
    code->setStyleSheet(colour);
    codeLabel->setStyleSheet(colour);
}

// The result tells whether the read worked, not whether a payer was found: a room without one
// returns true with the three boxes emptied. With several payers the first by name is shown.
bool HeaderBoxes::showPayerOfRoom(const QString& adrname) const
{
    // A failed read leaves no payer of the room before: the receipt would
    // name another room's tenant, and its text message would go to him.
    const bool read = RunDataSetQuery(0, QStringLiteral("aa_company a"), QStringLiteral("name,linkman,phone"),
                                      QStringLiteral("name asc"), 1, RoomPayerCondition(adrname)) &&
                      ReplyDataSet;
    // `read` is tested first, since after a failed query `ReplyDataSet` may be null; the lambda
    // likewise touches it only when a row is there.
    const bool any = read && !ReplyDataSet->IsEmpty();
    auto text = [any](const char* field) {
        return any ? ReplyDataSet->FieldByName(QString::fromLatin1(field)).AsString() : QString();
    };
    company->setText(text("name"));
    linkman->setText(text("linkman"));
    phone->setText(text("phone"));
    // Closed only after the three texts are taken from it. On failure the boxes are emptied before
    // the message opens, so the old payer is not behind it.
    if (read)
        ReplyDataSet->Close();
    else
        ui::ShowInfo(kPayerUnreadText, ui::kCaptionHint, room);
    return read;
}

// The names are paired on copies and written back only where they changed, as `setText` would also
// move the caret and drop the undo history of an unchanged box.
void HeaderBoxes::pairPayers() const
{
    QString c = company->text();
    QString l = linkman->text();
    PairPayerNames(&c, &l);
    if (c != company->text())
        company->setText(c);
    if (l != linkman->text())
        linkman->setText(l);
}

} // namespace receipts
