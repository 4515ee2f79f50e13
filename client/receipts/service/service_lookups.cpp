#include "client/receipts/service/service_frame.h"

#include "client/common/globals.h"
#include "client/common/sql_text.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/query.h"
#include "client/connection/request_buffers.h"
#include "client/receipts/entry/receipt_grid.h"
#include "client/receipts/entry/room_search.h"
#include "client/widgets/click_away.h"
#include "client/widgets/name_lists.h"
#include "platform/dataset/dataset.h"
#include "platform/ui/keys.h"
#include "platform/ui/messages.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableWidget>

// ---- room and item lookups --------------------------------------------------------------

void TFrame_SS_Service_ShowDetail1::QueryAdrList(const QString& condition)
{
    m_roomSearch.cancel(); // this search is the latest
    AdrDB->setRowCount(0);
    try {
        // The list stays empty after a failure, and the operator is told
        // why: an empty list alone would say that no room matches.
        {
            RequestBuffersReset reset;
            RequestArray = connection::JsonArray(DataSetRequest(
                0, QStringLiteral("aa_adr"), QStringLiteral("*"), QStringLiteral("tablecode asc"), 1, condition));
            ReplyDataSet = RequireServerProxy().AA_GetDataSet(RequestArray);
        }
        if (ReplyDataSet) {
            int row = 0;
            for (ReplyDataSet->First(); !ReplyDataSet->Eof(); ReplyDataSet->Next(), ++row) {
                AdrDB->insertRow(row);
                const char* fields[] = {"tablecode", "name", "namecode"};
                for (int c = 0; c < 3; ++c)
                    AdrDB->setItem(row, c,
                                   new QTableWidgetItem(
                                       ReplyDataSet->FieldByName(QString::fromLatin1(fields[c])).AsString()));
                AdrDB->item(row, 0)->setData(Qt::UserRole,
                                             ReplyDataSet->FieldByName(QStringLiteral("acreage")).AsString());
            }
            ReplyDataSet->Close();
            if (AdrDB->rowCount() > 0)
                AdrDB->selectRow(0);
        }
    } catch (...) {
        ReplyDataSet.reset();
        AdrDB->setRowCount(0);
        receipts::TellRoomSearchFailure(this, std::current_exception());
        return;
    }
    receipts::RoomSearchSucceeded(this);
}

void TFrame_SS_Service_ShowDetail1::searchTypedRoom()
{
    if (AdrDB->isVisible()) // closed meanwhile: shown again, it searches again
        QueryAdrList(receipts::RoomSearchCondition(BoxAdr->currentText()));
}

void TFrame_SS_Service_ShowDetail1::BoxAdrChange()
{
    const QPoint at = BoxAdr->mapTo(this, QPoint(0, BoxAdr->height() - 1));
    AdrDB->move(at);
    AdrDB->resize(qMax(333, BoxAdr->width() + 1), 120);
    AdrDB->raise();
    AdrDB->show();
    m_roomSearch.request();
}

void TFrame_SS_Service_ShowDetail1::BoxAdrDropDown()
{
    if (AdrDB->isVisible()) {
        AdrDB->hide();
    } else {
        BoxAdrChange();
        m_roomSearch.flush();
    }
    BoxAdr->lineEdit()->setCursorPosition(BoxAdr->currentText().size());
}

void TFrame_SS_Service_ShowDetail1::FillTenantFromAdr()
{
    const int row = AdrDB->currentRow();
    if (AdrDB->rowCount() > 0 && row >= 0) {
        const QString name = AdrDB->item(row, 1)->text();
        m_filling = true;
        BoxAdr->setEditText(name);
        m_filling = false;
        Edit17->setText(AdrDB->item(row, 0)->data(Qt::UserRole).toString());
        m_header.showPayerOfRoom(name);
        m_core.fillRoom(name);
    }
    Edit15->setFocus();
    Edit15->setCursorPosition(Edit15->text().size());
    AdrDB->hide();
}

void TFrame_SS_Service_ShowDetail1::clearRoomData()
{
    Edit17->setText(QStringLiteral("0"));
    for (QLineEdit* e : {Edit15, Edit7, Edit16})
        e->clear();
    m_core.clearRoom();
}

void TFrame_SS_Service_ShowDetail1::roomBoxLeft()
{
    // A bill holds the area and paying unit of the room its box names: a
    // box typed over after a pick, or over a stored bill's room, is filled
    // again from the room it now names. A name no room carries keeps
    // nothing of the room before; typed into a bill no room filled, it
    // leaves what the operator typed beside it.
    const QString typed = BoxAdr->currentText();
    const receipts::RoomLeft left = m_core.roomBoxLeft();
    if (left.kind == receipts::RoomLeft::Unread) {
        clearRoomData();
    } else if (left.kind == receipts::RoomLeft::Unknown) {
        if (m_core.room().filled)
            clearRoomData();
        m_core.setRoom(receipts::FilledRoom{false, typed});
    } else if (left.kind == receipts::RoomLeft::Found) {
        const QString name = left.room.value(QStringLiteral("name"));
        m_filling = true;
        BoxAdr->setEditText(name);
        m_filling = false;
        Edit17->setText(left.room.value(QStringLiteral("acreage")));
        m_header.showPayerOfRoom(name);
        m_core.fillRoom(name);
    }
}

void TFrame_SS_Service_ShowDetail1::QueryGoodsList(const QString& condition)
{
    GoodsDB->setRowCount(0);
    // As with the rooms: the list stays empty after a failure, and the
    // operator is told why, not left with a list that says no item matches.
    QString failure;
    try {
        if (widgets::ReadDataSet(QStringLiteral("aa_goods"), QStringLiteral("*"), QStringLiteral("tablecode asc"),
                                 condition, &failure)) {
            int row = 0;
            for (ReplyDataSet->First(); !ReplyDataSet->Eof(); ReplyDataSet->Next(), ++row) {
                GoodsDB->insertRow(row);
                const char* fields[] = {"tablecode", "name", "goodsmodal", "unit_name", "price"};
                for (int c = 0; c < 5; ++c)
                    GoodsDB->setItem(
                        row, c,
                        new QTableWidgetItem(
                            ReplyDataSet->FieldByName(QString::fromLatin1(fields[c])).AsString()));
                GoodsDB->item(row, 0)->setData(
                    Qt::UserRole, ReplyDataSet->FieldByName(QStringLiteral("barcode")).AsString());
            }
            ReplyDataSet->Close();
            if (GoodsDB->rowCount() > 0)
                GoodsDB->selectRow(0);
        }
    } catch (...) {
        ReplyDataSet.reset();
        GoodsDB->setRowCount(0);
        failure = widgets::ReadFailureText(std::current_exception());
    }
    // Told once until a search succeeds, as the window's name lists are:
    // while the server cannot answer, every key typed into the box would
    // tell it again, and the message would take the keys that follow.
    if (failure.isEmpty())
        widgets::ReadSucceeded(this);
    else
        widgets::TellReadFailureOnce(this, failure);
}

void TFrame_SS_Service_ShowDetail1::BoxGoodsChange()
{
    setCell(service::Code, CurRow, BoxGoods->currentText());
    GoodsDB->raise();
    GoodsDB->show();
    QueryGoodsList(service::GoodsSearchCondition(BoxGoods->currentText()));
}

void TFrame_SS_Service_ShowDetail1::BoxGoodsExit()
{
    // A code typed without choosing an item: a line in use gets a quantity
    // and a price, so that the save finds no empty cell it would refuse.
    // The row is the one the box lies over, whatever cell is current by now.
    const int row = m_goodsRow;
    if (row < 1 || row > lineRows() || cell(service::Code, row).isEmpty())
        return;
    if (cell(service::Qty, row).isEmpty())
        setCell(service::Qty, row, service::DefaultQuantity(ServiceAmountFormula));
    if (cell(service::Price, row).isEmpty())
        setCell(service::Price, row, QStringLiteral("0"));
    CalcGridRow(columnOf(service::Amount), row);
}

void TFrame_SS_Service_ShowDetail1::boxLeft(QObject* box)
{
    if (box == BoxGoods->lineEdit())
        box = BoxGoods;
    if (box == Edit15 || box == Edit7) {
        m_header.pairPayers();
    } else if (box == Edit17) {
        double v = 0;
        if (!receipts::ToNumber(Edit17->text(), &v))
            Edit17->setText(QStringLiteral("0"));
    } else if (box == BoxGoods) {
        BoxGoodsExit();
    }
}

// ---- keys -----------------------------------------------------------------------------

void TFrame_SS_Service_ShowDetail1::focusGridCell(int field, int row)
{
    // The cell the operator must correct, with the keyboard on it.
    StringGrid1->setCurrentCell(row - 1, columnOf(field) - 1);
    StringGrid1->setFocus();
}

void TFrame_SS_Service_ShowDetail1::enterGrid()
{
    // From the last header box to the item box of the current line.
    const int row = qBound(1, CurRow, qMax(1, lineRows()));
    if (lineRows() < 1)
        return;
    if (StringGrid1->currentRow() == row - 1 && StringGrid1->currentColumn() == 0)
        StringGrid1SelectCell(1, row);
    else
        StringGrid1->setCurrentCell(row - 1, 0);
    StringGrid1->setFocus();
    if (BoxGoods->isVisible())
        BoxGoods->setFocus();
}

bool TFrame_SS_Service_ShowDetail1::handleEnter(QObject* target)
{
    if (target == BoxAdr) {
        m_core.roomBoxEnter(m_roomSearch, AdrDB, [this] { FillTenantFromAdr(); });
        return true;
    }
    if (target == BoxGoods) {
        if (GoodsDB->isVisible())
            FillRowFromGoods();
        else
            MoveToNextCell();
        return true;
    }
    // The grid, its unit and remark boxes and its own cell editor.
    const bool cellEditor = target->parent() == StringGrid1->viewport() && target != BoxGoods &&
                            target != BoxUnit && target != BoxRemark2;
    if (target == BoxUnit || target == BoxRemark2 || target == StringGrid1 || cellEditor) {
        if (target == StringGrid1 && GoodsDB->isVisible())
            FillRowFromGoods();
        else
            MoveToNextCell();
        return true;
    }
    if (target == BoxRemark1) {
        enterGrid();
        return true;
    }
    auto* w = qobject_cast<QWidget*>(target);
    return w && receipts::FocusNextInChain(m_enterChain, w);
}

void TFrame_SS_Service_ShowDetail1::closeListsOnClick(QObject* watched)
{
    // A click elsewhere closes the room and item lists; a click into a
    // box's text is elsewhere, only the box itself (its drop-down button)
    // keeps its list while it has the focus.
    if (AdrDB->isVisible() && !widgets::IsWithin(watched, AdrDB) &&
        !(watched == BoxAdr && BoxAdr->hasFocus()))
        AdrDB->hide();
    if (GoodsDB->isVisible() && !widgets::IsWithin(watched, GoodsDB) &&
        !(watched == BoxGoods && BoxGoods->hasFocus()))
        GoodsDB->hide();
}

bool TFrame_SS_Service_ShowDetail1::eventFilter(QObject* watched, QEvent* event)
{
    QObject* target = watched;
    for (QComboBox* box :
         {BoxAdr, BoxGoods, BoxUnit, BoxRemark2, BoxSKR, BoxSKFS, BoxFWR, BoxDepartment, BoxRemark1})
        if (watched == box->lineEdit())
            target = box;
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        QTableWidget* list = target == BoxAdr ? AdrDB : target == BoxGoods ? GoodsDB : nullptr;
        if (list && list->isVisible() && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            if (list == AdrDB)
                m_roomSearch.flush();
            const int row = list->currentRow() + (key->key() == Qt::Key_Up ? -1 : 1);
            if (row >= 0 && row < list->rowCount())
                list->selectRow(row);
            return true;
        }
        if (ui::isEnterKey(key->key()) && handleEnter(target))
            return true;
    } else if (event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            if (watched == Edit15 || watched == Edit7 || watched == Edit17 || watched == BoxGoods) {
                boxLeft(watched);
            } else if (target == BoxAdr && !widgets::IsWithin(QApplication::focusWidget(), AdrDB) &&
                       !widgets::IsWithin(QApplication::focusWidget(), BoxAdr)) {
                // The list stays as it is: only a pick or a click elsewhere
                // closes it, never Tab or another change of focus by keyboard.
                if (isVisible())
                    roomBoxLeft();
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
