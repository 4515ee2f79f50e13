// The room search drop-down, the Enter chain and the checks made when the
// operator leaves a box of the part-grid frame.

#include "client/receipts/entry/ss_sale_showdetail_frame.h"

#include "client/common/error_log.h"
#include "client/common/query.h"
#include "client/common/request_buffers.h"
#include "client/common/sql_text.h"
#include "client/connection/server_methods_client.h"
#include "platform/ui/keys.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTableWidget>

using namespace receipts;

namespace {

void caretToEnd(QComboBox* box)
{
    box->setFocus();
    if (box->lineEdit())
        box->lineEdit()->setCursorPosition(box->currentText().size());
}

} // namespace

// ---- room search ---------------------------------------------------------------

void TFrame_SS_Sale_ShowDetail1::QueryAdrList(const QString& condition)
{
    try {
        RequestArray = connection::JsonArray(DataSetRequest(0, QStringLiteral("aa_adr"), QStringLiteral("*"),
                                                            QStringLiteral("tablecode asc"), 1, condition));
        // Closed before the request goes out, so a call that throws leaves no earlier result open
        // and fillAdrList then shows an empty list instead of old rooms.
        AdrQuery.Close();
        ServerProxy->AA_GetPackData(RequestArray);
        AdrQuery.Open();
    } catch (const std::exception& e) {
        common::WriteErrorLog(QStringLiteral("TFrame_SS_Sale_ShowDetail1.QueryAdrList: ") +
                              QString::fromUtf8(e.what()));
    }
    // Reached after a logged error as well, because the handler does not return.
    ResetRequestBuffers();
    fillAdrList();
}

void TFrame_SS_Sale_ShowDetail1::fillAdrList()
{
    const QSignalBlocker block(AdrDB);
    AdrDB->setUpdatesEnabled(false);
    // The scope guard turns painting back on at the early return below as well as at the normal
    // end; without it an inactive query would leave the list frozen.
    const auto enable = qScopeGuard([this] { AdrDB->setUpdatesEnabled(true); });
    AdrDB->setRowCount(0);
    if (!AdrQuery.Active())
        return;
    AdrDB->setRowCount(AdrQuery.RecordCount());
    const char* fields[] = {"tablecode", "name", "namecode"};
    for (int c = 0; c < 3; ++c) {
        const int field = AdrQuery.FieldIndex(QString::fromLatin1(fields[c]));
        for (int r = 0; r < AdrQuery.RecordCount(); ++r)
            AdrDB->setItem(
                r, c, new QTableWidgetItem(field >= 0 ? AdrQuery.valueAt(r, field).toString() : QString()));
    }
    // Record and table row start together at the first room, so pressing Enter straight after a
    // search takes the top row.
    AdrQuery.First();
    if (AdrDB->rowCount() > 0)
        AdrDB->setCurrentCell(0, 0);
}

void TFrame_SS_Sale_ShowDetail1::showAdrList()
{
    // The list is at least 333 pixels wide: a box of 200 gives 333, a box of 400 gives 401.
    const int width = BoxAdr->width() > 333 ? BoxAdr->width() + 1 : 333;
    const QPoint at = BoxAdr->mapTo(this, QPoint(0, BoxAdr->height() - 1));
    AdrDB->setGeometry(at.x(), at.y(), width, 120);
    AdrDB->raise();
    AdrDB->show();
}

void TFrame_SS_Sale_ShowDetail1::hideAdrList()
{
    AdrDB->hide();
}

// Looks for the typed text anywhere in three columns: 12 gives tablecode like '%12%', or the same
// test on name or namecode. Empty text returns an empty condition instead of three patterns that
// hold nothing.
static QString roomCondition(const QString& typed)
{
    const QString q = common::QuoteSqlText(typed);
    if (q.isEmpty())
        return QString();
    return QStringLiteral("tablecode like '%") + q + QStringLiteral("%' or name like '%") + q +
           QStringLiteral("%' or namecode like '%") + q + QStringLiteral("%'");
}

void TFrame_SS_Sale_ShowDetail1::BoxAdrChange()
{
    showAdrList();
    QueryAdrList(roomCondition(BoxAdr->currentText()));
}

void TFrame_SS_Sale_ShowDetail1::BoxAdrDropDown()
{
    // An open list is closed without a query. A closed one is searched again when shown, because
    // the text may have changed since it was last filled.
    if (AdrDB->isVisible()) {
        hideAdrList();
    } else {
        showAdrList();
        QueryAdrList(roomCondition(BoxAdr->currentText()));
    }
    caretToEnd(BoxAdr);
}

void TFrame_SS_Sale_ShowDetail1::moveAdrRow(int step)
{
    // With no records the upper bound below would be -1, under the lower bound of 0, which qBound
    // does not allow.
    if (!AdrQuery.Active() || AdrQuery.IsEmpty())
        return;
    // RecNo counts from 1 and table rows from 0. With 5 records and RecNo 5, a step of 1 gives 5,
    // which is held at 4, the last row.
    const int row = qBound(0, AdrQuery.RecNo() - 1 + step, AdrQuery.RecordCount() - 1);
    AdrQuery.MoveBy(row);
    const QSignalBlocker block(AdrDB);
    AdrDB->setCurrentCell(row, 0);
}

// Without a current room the boxes keep their values, but the grid is still recalculated, the
// focus still goes to Edit15 and the list still closes.
void TFrame_SS_Sale_ShowDetail1::FillBillFromAdr()
{
    if (AdrQuery.Active() && !AdrQuery.IsEmpty() && !AdrQuery.Eof()) {
        // The current record is copied by field name first, so the steps below no longer depend on
        // where AdrQuery stands.
        RoomValues room;
        for (int f = 0; f < AdrQuery.FieldCount(); ++f)
            room.insert(AdrQuery.fieldDef(f).name, AdrQuery.Fields(f).AsString());
        BoxAdr->setEditText(room.value(QStringLiteral("name")));
        Edit17->setText(room.value(QStringLiteral("acreage")));
        Edit19->setText(room.value(QStringLiteral("wifi")));
        Edit2->setText(QStringLiteral("0"));
        for (int i = 1; i < kFixedFeeCount; ++i)
            m_fixedFees[i]->setText(room.value(FeeItems()[i].roomPrice));
        FillGridFromRoom(grid(), m_layout, room);
        const QString where = QStringLiteral("useflag=0 and adr='") +
                              common::QuoteSqlText(BoxAdr->currentText()) + QStringLiteral("'");
        // A query that succeeds without a match empties the three payer boxes, so the previous
        // room's payer does not stay; a failed query leaves them as they were. With several
        // matches the first by name is taken.
        if (RunDataSetQuery(0, QStringLiteral("aa_company a"), QStringLiteral("name,linkman,phone"),
                            QStringLiteral("name asc"), 1, where) &&
            ReplyDataSet) {
            const bool any = !ReplyDataSet->IsEmpty();
            Edit15->setText(any ? ReplyDataSet->FieldByName(QStringLiteral("name")).AsString() : QString());
            Edit7->setText(any ? ReplyDataSet->FieldByName(QStringLiteral("linkman")).AsString() : QString());
            Edit16->setText(any ? ReplyDataSet->FieldByName(QStringLiteral("phone")).AsString() : QString());
            ReplyDataSet->Close();
        }
    }
    const int amount = m_layout.column(col::Amount);
    for (int r = 1; r < GridRowCount; ++r)
        CalcGridRow(amount, r);
    Edit15->setFocus();
    Edit15->setCursorPosition(Edit15->text().size());
    hideAdrList();
}

// ---- keys and focus ----------------------------------------------------------------

void TFrame_SS_Sale_ShowDetail1::handleEnter(QWidget* from)
{
    if (from == BoxAdr) {
        if (AdrDB->isVisible())
            FillBillFromAdr();
        else
            Edit15->setFocus();
        return;
    }
    if (from == BoxRemark1) {
        for (int r = 1; r < GridRowCount; ++r) {
            if (grid().rowShown(r)) {
                // Grid rows count from 1 below the captions while the table counts from 0, so grid
                // row 3 is table row 2.
                StringGrid1->setCurrentCell(r - 1, 1);
                StringGrid1->setFocus();
                return;
            }
        }
        return;
    }
    const int at = m_enterChain.indexOf(from);
    // A widget outside the chain gives -1, and the at >= 0 test then stops the loop at once;
    // otherwise it would start at the first box. Disabled boxes are passed over, and at the end of
    // the chain the focus stays.
    for (int i = at + 1; at >= 0 && i < m_enterChain.size(); ++i) {
        QWidget* next = m_enterChain[i];
        if (next->isEnabled()) {
            next->setFocus();
            return;
        }
    }
}

// Edit18 must hold a whole number of 0 or more and falls back to 1, so -3 becomes 1 while 0 stays.
// The other boxes fall back to 0 when the text is no number; negative amounts are kept.
void TFrame_SS_Sale_ShowDetail1::fixedFeeExit(QLineEdit* edit)
{
    double v = 0;
    if (edit == Edit18) {
        int n = 0;
        if (!ToWholeNumber(edit->text(), &n) || n < 0)
            edit->setText(QStringLiteral("1"));
    } else if (!ToNumber(edit->text(), &v)) {
        edit->setText(QStringLiteral("0"));
    }
}

// Copies the one filled box into the empty one; when both are filled or both are empty, neither is
// touched.
void TFrame_SS_Sale_ShowDetail1::payerExit()
{
    if (Edit15->text().isEmpty() && !Edit7->text().isEmpty())
        Edit15->setText(Edit7->text());
    else if (!Edit15->text().isEmpty() && Edit7->text().isEmpty())
        Edit7->setText(Edit15->text());
}

void TFrame_SS_Sale_ShowDetail1::watchClick(QObject* watched, QEvent* event)
{
    // A mouse button anywhere but on the room list closes it, except in the
    // room box while it has the focus.
    if (!AdrDB->isVisible())
        return;
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick &&
        event->type() != QEvent::NonClientAreaMouseButtonPress)
        return;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || !w->isWidgetType())
        return;
    // Clicks on a table reach its viewport or scroll bars and not the table itself, so descendants
    // count as the list too.
    const bool onList = w == AdrDB || AdrDB->isAncestorOf(w);
    const bool onRoomBox = (w == BoxAdr || BoxAdr->isAncestorOf(w)) && BoxAdr->hasFocus();
    if (!onList && !onRoomBox)
        hideAdrList();
}

bool TFrame_SS_Sale_ShowDetail1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == LB_Hint1 && event->type() == QEvent::MouseButtonRelease) {
        LB_Hint1Click();
        return true;
    }
    // Up and Down are swallowed while the list is open, since the combo box would otherwise change
    // its own selection; with the list closed they pass through.
    if (watched == BoxAdr && event->type() == QEvent::KeyPress && AdrDB->isVisible()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            moveAdrRow(key == Qt::Key_Up ? -1 : 1);
            return true;
        }
    }
    if (ui::isEnterPress(event)) {
        if (watched == AdrDB) {
            FillBillFromAdr();
            return true;
        }
        // An open cell editor is a child of the table's viewport, so the parent test finds it
        // without knowing the editor's class.
        const bool cellEditor = watched != BoxRemark2 && watched->parent() == StringGrid1->viewport();
        if (watched == StringGrid1 || watched == BoxRemark2 || cellEditor) {
            MoveToNextCell();
            return true;
        }
        if (auto* w = qobject_cast<QWidget*>(watched); w && m_enterChain.contains(w)) {
            handleEnter(w);
            return true;
        }
    }
    // The checks run before the box handles the event, which is passed on and not consumed, so the
    // line edit still finishes losing the focus.
    if (event->type() == QEvent::FocusOut) {
        if (auto* edit = qobject_cast<QLineEdit*>(watched)) {
            if (std::find(m_fixedFees.begin(), m_fixedFees.end(), edit) != m_fixedFees.end() ||
                edit == Edit17 || edit == Edit18)
                fixedFeeExit(edit);
            else if (edit == Edit7 || edit == Edit15)
                payerExit();
        }
    }
    return QWidget::eventFilter(watched, event);
}
