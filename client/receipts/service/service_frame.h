#pragma once
// TFrame_SS_Service_ShowDetail1: the panel on which an operator writes a
// service bill or corrects one: the header (room, payer, collector, payment
// way, area, service person, department, remark, date, bill number, issuing
// operator), the goods lines (编号 … 备注, quantity × price through the
// account set's amount formula) with the total in figures and in capital
// figures, and 新单, 保存, 打印预览 and 取消.
//
// A host creates it, sets EditMode (0 new bill, 1 the bill BillId), then
// calls LoadComboItems and InitBillGrid. The rows, totals, checks and the
// save request are service_bill.h; this class binds them to the widgets.
//
// Typing in 房间地址 lists the matching rooms (AdrDB); choosing one fills the
// area and the paying unit living there. Typing in the 编号 cell lists the
// matching service items (GoodsDB); choosing one fills its line. A click
// elsewhere closes either list.

#include "client/receipts/entry/bill_entry_core.h"
#include "client/receipts/entry/bill_frame_parts.h"
#include "client/receipts/entry/room_search.h"
#include "client/receipts/service/service_bill.h"
#include "client/widgets/click_away.h"

#include <QStringList>
#include <QVector>
#include <QWidget>
#include <memory>

class QMenu;

class TFrame_SS_Service_ShowDetail1 : public QWidget
{
    Q_OBJECT
public:
    explicit TFrame_SS_Service_ShowDetail1(QWidget* owner = nullptr);
    ~TFrame_SS_Service_ShowDetail1() override;

    // Grid position of the current cell: row from 1 (the first line), column
    // from 1 (the first layout column after the row numbers).
    int CurRow = 0;
    int CurCol = 0;
    int ColumnCount = 10;
    QStringList ColumnDefaultCaptions; // by grid column, 0 the row numbers
    QString BillCodeText;
    int EditMode = 0;
    int BillId = 0;
    int ViewOnly = 0;
    int Saved = 0;

    QLabel* Label25 = nullptr; // 服务开单 / 修改单据
    QDateEdit* DateTimePicker1 = nullptr;
    QLineEdit* Edit1 = nullptr;  // 单据编号
    QLabel* Label30 = nullptr;   // its label
    QLineEdit* EditOP = nullptr; // 开单人
    QComboBox* BoxAdr = nullptr;
    QLineEdit* Edit15 = nullptr; // 交款单位
    QLineEdit* Edit7 = nullptr;  // 交款人
    QLineEdit* Edit16 = nullptr; // 联系电话
    QComboBox* BoxSKR = nullptr;
    QComboBox* BoxSKFS = nullptr;
    QLineEdit* Edit17 = nullptr; // 房间面积
    QComboBox* BoxFWR = nullptr;
    QComboBox* BoxDepartment = nullptr;
    QComboBox* BoxRemark1 = nullptr;
    QTableWidget* StringGrid1 = nullptr;
    QComboBox* BoxGoods = nullptr;
    QComboBox* BoxUnit = nullptr;
    QComboBox* BoxRemark2 = nullptr;
    QTableWidget* GoodsDB = nullptr;
    QTableWidget* AdrDB = nullptr;
    QLineEdit* Edit3 = nullptr; // 总金额
    QLineEdit* Edit5 = nullptr; // 大写金额
    QLabel* Label8 = nullptr;
    QComboBox* BoxPrintStyle = nullptr;
    QToolButton* SpeedButton1 = nullptr; // 刷新
    QCheckBox* CheckBox1 = nullptr;      // 保存单据后直接打印预览
    QPushButton* BitBtn4 = nullptr;      // 新单(&N)
    QPushButton* BitBtn3 = nullptr;      // 取消(&C)
    QPushButton* BitBtn1 = nullptr;      // 保存新增(&S) / 保存修改(&S)
    QPushButton* BitBtn2 = nullptr;      // 打印预览(&O)

    // False when the lists could not be read: they stay as read last and
    // the boxes keep what they show.
    bool LoadComboItems();
    void InitBillGrid();
    // True once the line grid's layout has been read: until then the grid
    // has no column to type into, and a stored bill shows no line.
    bool layoutLoaded() const { return m_layoutLoaded; }
    // True when the last read of the stored bill found none: deleted since
    // the list that named it was read.
    bool storedGone() const { return m_storedGone; }

    // The grid as lines (grid rows 1 .. RowCnt - 1).
    QVector<service::ServiceLine> lines() const;
    QString cell(int field, int row) const;
    void setCell(int field, int row, const QString& text);
    // The grid column of a line field, ColumnCount when the layout lacks it.
    int columnOf(int field) const;
    int lineRows() const;

    void StringGrid1SelectCell(int col, int row);
    void CalcGridRow(int col, int row);
    void CalcBillTotal();
    void FillRowFromGoods();
    void MoveToNextCell();
    void QueryAdrList(const QString& condition);
    void QueryGoodsList(const QString& condition);
    void FillTenantFromAdr();
    void BoxAdrChange();
    void BoxAdrDropDown();
    void BoxGoodsChange();
    void BoxGoodsExit();

    void BitBtn1Click();         // save
    void BitBtn2Click();         // preview
    void BitBtn3Click();         // cancel
    void BitBtn4Click();         // new bill
    void N4Click();              // 清空当前行数据
    QMenu* PopupMenu2 = nullptr; // of the grid and its cell editors
    // The room filled, the hold and the save of the bill shown.
    receipts::BillEntryCore& core() { return m_core; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeListsOnClick(QObject* watched);
    std::unique_ptr<widgets::ClickAwayWatcher> m_clickAway;

private:
    void buildForm();
    void loadBill();
    void placeEditor(QComboBox* editor, int col, int row);
    service::ServiceHeader header() const;
    void closeHost();
    void setRowCount(int lines);
    void applyViewOnly();
    // The saved bill held until 新单 (or shown for reading only).
    void holdBill(bool held);
    void roomBoxLeft();
    // What leaving `box` does to the bill (the payer and paying unit paired,
    // the area made a number, a typed item code given a quantity and a
    // price); nothing for a box without such a step. The room box has its
    // own (roomBoxLeft).
    void boxLeft(QObject* box);
    void clearRoomData();
    void focusGridCell(int field, int row);
    void enterGrid();
    bool handleEnter(QObject* target);
    void searchTypedRoom();

    QVector<QPair<QString, QLabel*>> m_headerLabels;
    receipts::HeaderBoxes m_header;
    service::StoredMaster m_stored;
    // The room filled, the hold and the save.
    receipts::BillEntryCore m_core;
    QVector<int> m_storedLineIds;
    QList<QWidget*> m_enterChain; // the header boxes in the order Enter walks them
    int m_goodsRow = 0;           // the row the item box was last laid over
    bool m_filling = false;       // texts the frame writes itself are no typing
    bool m_layoutLoaded = false;
    bool m_storedGone = false; // the last read of the stored bill found none
    // The search of the text typed into BoxAdr, for the list while it shows.
    receipts::RoomSearchQueue m_roomSearch{this, [this] { searchTypedRoom(); }};
};
