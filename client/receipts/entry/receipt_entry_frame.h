#pragma once
// The receipt-entry frame both entry layouts are made of. In the part grid
// (TFrame_SS_Sale_ShowDetail1) the ten fixed fees are boxes in the header
// and the thirteen metered and shared fees rows of the grid StringGrid1; in
// the all-fees grid (TFrame_SS_Sale_HideDetail1) all twenty-three fees are
// rows, the fixed fees below the others, and the rent, management,
// cleaning and heating rows may be priced by the room area. The
// calculations, the save request and the layout tables live in the GUI-free
// receipt model (receipt_grid.h, receipt_save.h); this class binds them to
// the widgets, and the two layouts differ only where it asks feesInGrid().
//
// A host creates the frame, sets EditMode and BillId, then calls
// LoadComboItems and InitBillGrid and focuses BoxAdr.

#include "client/receipts/entry/bill_entry_core.h"
#include "client/receipts/entry/bill_frame_parts.h"
#include "client/receipts/entry/entry_reads.h"
#include "client/receipts/entry/receipt_grid.h"
#include "client/receipts/entry/receipt_save.h"
#include "client/receipts/entry/room_search.h"
#include "client/widgets/click_away.h"
#include "platform/dataset/client_dataset.h"

#include <QList>
#include <QSet>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>

class QMenu;
class QAction;

class ReceiptEntryFrame : public QWidget
{
    Q_OBJECT
public:
    ~ReceiptEntryFrame() override;
    // True for the all-fees grid: the fixed fees are grid rows, not boxes.
    bool feesInGrid() const { return m_feesInGrid; }
    // The billtype the frame stores and edits.
    int billType() const { return m_feesInGrid ? receipts::kAllFeesBill : receipts::kPartGridBill; }

    // --- state ------------------------------------------------------------------
    int CurRow = 0;
    int CurCol = 0;
    const int GridColCount = receipts::kGridColCount;
    const int GridRowCount;
    int BillId = 0;
    int Saved = 0;
    int EditMode = 0;
    QString BillCodeText;
    QString DefaultSkfs;
    QString DefaultRemark;
    const receipts::EntryLayout& layout() const { return m_layout; }
    // What a window showing the frame for the first time tells when the
    // grid's layout could not be read: the grid shows no columns.
    static QString layoutUnreadText(bool edit);
    // True when the receipt being edited could not be read.
    bool loadFailed() const { return EditMode != 0 && !m_stored.read; }
    // True when the last read of the stored receipt found it gone.
    bool storedGone() const { return m_storedGone; }
    // True when the stored receipt the frame shows open to a correction no
    // longer shows what is stored: the operator has changed it since.
    bool storedReceiptChanged() const;
    // The grid as the calculations see it (row 0 and column 0 are captions).
    receipts::FeeGrid& grid();
    const receipts::FeeGrid& grid() const;

    // Lets every settled save of a new receipt queue its message, from the
    // program's start: a receipt settled at the next login, before any
    // entry frame exists, gets its message too.
    static void ListenForSettledSaves();

    // --- operations -----------------------------------------------------------
    // False when the lists could not be read: they stay as read last, the
    // boxes keep what they show, and the caller tells the operator.
    bool LoadComboItems();
    void InitBillGrid();
    void CalcBillTotal();
    void CalcGridRow(int column, int row);
    void FillBillFromAdr();
    void QueryAdrList(const QString& condition);
    // Whether the search of the text typed into BoxAdr is still to run.
    bool roomSearchDue() const { return m_roomSearch.due(); }
    void CopyBillToNew();
    void MoveToNextCell();

    // --- handlers ----------------------------------------------------------------
    void StringGrid1SelectCell(int column, int row);
    void BitBtn1Click();      // save
    void BitBtn2Click();      // print preview
    void BitBtn3Click();      // cancel
    void BitBtn4Click();      // new receipt
    void SpeedButton1Click(); // refresh the lists
    void SpeedButton2Click(); // simple layout mode
    void SpeedButton3Click(); // default layout mode
    void N4Click();           // clear the current row
    void LB_Hint1Click();     // the fee-layout dialog
    void Edit17Change();
    void Edit18Change();
    void BoxAdrChange();
    void BoxAdrDropDown();

    // --- controls ------------------------------------------------------------------
    QLabel* Label25 = nullptr; // title
    QToolButton* SpeedButton2 = nullptr;
    QToolButton* SpeedButton3 = nullptr;
    QDateEdit* DateTimePicker1 = nullptr;
    QLineEdit* Edit1 = nullptr; // receipt number
    QLabel* Label30 = nullptr;
    QLineEdit* EditOP = nullptr;
    QComboBox* BoxAdr = nullptr;
    QCheckBox* CheckBox2 = nullptr; // 退
    QLineEdit* Edit15 = nullptr;    // 交款单位
    QLineEdit* Edit7 = nullptr;     // 交款人
    QLineEdit* Edit16 = nullptr;    // 联系电话
    QComboBox* BoxSKR = nullptr;
    QComboBox* BoxSKFS = nullptr;
    QLineEdit* Edit17 = nullptr; // 房间面积
    // The fixed-fee boxes of the part grid; null in the all-fees grid.
    QLineEdit* Edit2 = nullptr; // 押金
    QLineEdit* Edit4 = nullptr;
    QLineEdit* Edit6 = nullptr;
    QLineEdit* Edit8 = nullptr;
    QLineEdit* Edit9 = nullptr;
    QLineEdit* Edit10 = nullptr;
    QLineEdit* Edit11 = nullptr;
    QLineEdit* Edit13 = nullptr;
    QLineEdit* Edit14 = nullptr;
    QLineEdit* Edit12 = nullptr;
    QLineEdit* Edit18 = nullptr; // 公摊用户数
    QLineEdit* Edit19 = nullptr; // wifi信息
    QComboBox* BoxDepartment = nullptr;
    QComboBox* BoxRemark1 = nullptr;
    QTableWidget* StringGrid1 = nullptr;
    QComboBox* BoxRemark2 = nullptr;
    QLineEdit* Edit3 = nullptr; // 总金额
    QLineEdit* Edit5 = nullptr; // 大写金额
    QLabel* LB_Hint1 = nullptr;
    QLabel* Label8 = nullptr;
    QComboBox* BoxPrintStyle = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QPushButton* BitBtn3 = nullptr;
    QPushButton* BitBtn4 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QTableWidget* AdrDB = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QAction* N4 = nullptr;
    dataset::ClientDataSet AdrQuery{QStringLiteral("AdrQuery")};
    dataset::ClientDataSet MasterQuery1{QStringLiteral("MasterQuery1")};
    dataset::ClientDataSet DetailQuery1{QStringLiteral("DetailQuery1")};

    // The ten fixed-fee boxes in FeeItems order (押金 … 其它费用); none in
    // the all-fees grid.
    const QList<QLineEdit*>& fixedFeeEdits() const { return m_fixedFees; }
    // The room filled, the hold and the save of the receipt shown.
    receipts::BillEntryCore& core() { return m_core; }

Q_SIGNALS:
    // The operator started a new receipt with 新单.
    void newReceiptStarted();

protected:
    ReceiptEntryFrame(bool feesInGrid, const QString& name, QWidget* owner);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class GridAdapter;
    class ShareAdapter;

    QString logPlace(const char* member) const;
    QStringList fixedFeeTexts() const;
    void buildControls();
    void connectHandlers();
    void applyLayout();
    void startNewReceipt();
    // `read`: the stored receipt is in MasterQuery1 and DetailQuery1 already.
    void LoadBillForEdit(bool read = false);
    // Reads the stored receipt BillId into MasterQuery1 and DetailQuery1;
    // false when it could not be read or is gone.
    bool readStoredReceipt();
    void showHeader(const receipts::ReceiptHeader& h, receipts::HeaderBoxes::Use use);
    void applyEditLook();
    void applyRightsAndFirstCell();
    void selectFirstShownRow();
    // The lines placed into their rows; in `stored` the lines no row takes.
    void placeLines(const QList<receipts::StoredLine>& lines, bool showHiddenRows,
                    receipts::StoredReceipt* stored);
    void fillFromRoom(const std::optional<receipts::RoomValues>& room, const QString& typed);
    void clearRoomData();
    void recalcRows();
    void roomBoxLeft();
    void startMetersFromRoom();
    QList<receipts::StoredLine> readLines(const dataset::DataSet& lines) const;
    receipts::ReceiptHeader header() const;
    bool checkBeforeSave();
    void sendSave();
    // Queues the receipt message of a new receipt stored under `billId`; a
    // failure is logged under `place`.
    static void queueReceiptMessage(int billId, const QString& place);
    // Whether a save writes over a stored receipt: the edited one, or the
    // one this new-receipt frame saved after its answer was lost.
    bool editsStored() const { return EditMode != 0 || BillId != 0; }
    // The layout applied and a new receipt started, or the stored one shown.
    void showBill(bool stored, bool read = false);
    void showSavedReceipt();
    // A saved receipt takes no change it would not save: its boxes and grid
    // are held until 新单, or until it is shown for an edit.
    void holdSavedReceipt(bool held);
    // What the core names in this frame's messages and notices.
    static receipts::BillEntryTexts coreTexts();
    // After a refused save: true when the operator was offered the next
    // unused number of his books (and the refusal told with it).
    bool offerNextBookNumber(const QString& refusal);
    void handleEnter(QWidget* from);
    void fixedFeeExit(QLineEdit* edit);
    void holdFixedFee(QLineEdit* fee);
    QString boxCaption(QLineEdit* box) const;
    static QString tooLargeText(const QString& field);
    QString cellTooLargeText(int column, int row) const;
    void leaveCell(int column, int row);
    bool checkAmountRanges();
    void showAdrList();
    void hideAdrList();
    int shownRoomRows() const;
    void loadRoomWindow(int rows, int currentRow);
    bool moreRooms() const;
    void extendRoomList();
    void fillAdrList(int currentRow);
    void moveAdrRow(int step);
    void searchTypedRoom();
    void onGridItemChanged(int tableRow, int column);
    void onCurrentCellChanged(int tableRow, int column);
    void recalcItems(std::initializer_list<std::pair<bool, const char*>> items);
    QStringList simpleModeItems() const;
    bool resetLayoutRows(bool simple);
    void runLayoutMode(bool simple, const QString& question);
    void watchClick(QObject* watched);

    receipts::EntryLayout m_layout;
    receipts::HeaderBoxes m_header;
    GridAdapter* m_grid = nullptr;
    ShareAdapter* m_share = nullptr;
    ShareAdapter* m_area = nullptr; // the all-fees grid's area rows only
    const bool m_feesInGrid;
    QList<QLineEdit*> m_fixedFees;
    QList<QLabel*> m_headerLabels;   // in HeaderItemNames order
    QList<QLabel*> m_fixedFeeLabels; // in FeeItems order
    QList<QWidget*> m_enterChain;    // Enter moves from each to the next
    // The stored receipt shown (empty for a new one) and the room whose data
    // the receipt holds: each read replaces them whole.
    receipts::StoredReceipt m_stored;
    bool m_storedGone = false; // the last read of the stored receipt found none
    QString m_printStyleError; // why the print styles could not be read
    int m_writing = 0;         // code is writing grid cells
    std::unique_ptr<widgets::ClickAwayWatcher> m_clickWatcher;
    QString m_roomCondition; // of the rooms listed
    int m_roomWindow = 0;    // rooms the last search asked for
    // The search of the text typed into BoxAdr.
    receipts::RoomSearchQueue m_roomSearch{this, [this] { searchTypedRoom(); }};
    // The room filled, the hold and the save.
    receipts::BillEntryCore m_core;
};
