#pragma once
// The widgets both receipt-entry frames and the service-bill frame are
// made of, and the one place that binds them to the GUI-free header: the
// boxes and lists they build alike, the header boxes read into and shown
// from a BillHeader, the start of a new bill, the rights on the collector,
// the department and the number, the print-style row and the edit look.

#include "client/connection/json_array.h"
#include "client/receipts/entry/bill_header.h"
#include "client/receipts/entry/receipt_save.h"
#include "client/widgets/line_edits.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QObject;
class QStyledItemDelegate;
class QPushButton;
class QTableWidget;
class QToolButton;
class QWidget;

namespace widgets {
class DropDownBox;
}

namespace receipts {

// The frames' text boxes are the program's (client/widgets/line_edits.h).
using widgets::MakeEdit;
using widgets::MakeReadOnlyEdit;
// 总金额 (Edit3) of a bill: it only shows what the lines add up to, in red
// bold, "0" until they add up to more.
QLineEdit* MakeTotalBox(QWidget* parent);
// An editable box that takes no new items and completes nothing; with
// `beforeList`, run each time before its list drops down (to read it anew).
QComboBox* MakeCombo(QWidget* parent, const char* name, std::function<void()> beforeList = {});
// Such a box whose drop-down button runs `dropDown` (a list of the frame's
// own) instead of dropping the box's list.
widgets::DropDownBox* MakeLookupBox(QWidget* parent, const char* name, std::function<void()> dropDown);
// A floating, hidden drop-down list of whole rows that cannot be edited,
// without headers, its columns `widths` wide. Escape while it is shown
// closes it, not its window.
QTableWidget* MakeDropList(QWidget* parent, const char* name, const QList<int>& widths);

// A cell delegate whose editors hand every change of their text to the grid
// at once, so that the row and the total follow each keystroke, and let
// `keys` see their keys (Enter moves on).
// With `maxLength`, an editor takes at most what the column of its cell
// holds (0: any length).
QStyledItemDelegate* MakeCellDelegate(QObject* keys, QObject* parent,
                                      std::function<int(int column)> maxLength = {});

// A box of a frame takes at most what its column holds: a longer text
// would be refused by the server as a column the operator does not know.
void LimitText(QComboBox* box, int maxLength);

// Enter in `from` moves the focus to the next box of `chain` that is
// enabled; false when `from` is not in the chain.
bool FocusNextInChain(const QList<QWidget*>& chain, QWidget* from);

// Moves the focus into the box and the caret behind its text.
void CaretToEnd(QComboBox* box);

// Runs `write` with the text of `box` each time the operator types into it
// or picks from its list, and never when code sets the text: a box reused
// from row to row, or refilled, must not carry its text into another cell.
void OnOperatorText(QComboBox* box, QObject* context, const std::function<void(const QString&)>& write);

// Fills `box` (and `twin`, the row-remark box sharing its list) with the
// names of `table` in name order. The texts the boxes show are kept; with
// `flagged` the box shows instead the name flagged as default, stored there.
// False when the names could not be read: boxes and `flagged` unchanged.
bool FillNameList(QComboBox* box, const QString& table, const QString& fields, const QString& where,
                  QString* flagged = nullptr, QComboBox* twin = nullptr);

// The 收款方式 box of a bill. Payment ways are added in their own window
// while a bill stays open, so its list is read again each time it drops down.
QComboBox* MakePayWayBox(QWidget* parent);
// Fills a 收款方式 box with the payment ways (FillNameList); with `flagged`
// it shows the default way, stored there.
bool FillPayWays(QComboBox* box, QString* flagged = nullptr);

// What a frame says when its lists could not be read again.
inline const QString kListsUnreadText = QStringLiteral("查询失败！");

// What a bill window says when its grid's column layout could not be read:
// a new bill's 新单 reads it again, an edit window only when opened again.
QString LayoutUnreadText(bool edit);
// What a save of such a window says.
QString LayoutUnreadSaveText(bool edit);
// Tells, once each, what a bill window could not read at its first
// showing: the grid's layout (the grid then has no column to type into,
// and a stored bill shows no line) and its choice lists.
void TellUnreadAtFirstShowing(bool layoutRead, bool listsRead, bool edit, QWidget* window);

// Lists the print styles of `type` (0 receipts, 1 service bills), the
// default first, and selects the first; the error text when the local
// configuration could not be read, else empty.
QString LoadPrintStyles(QComboBox* box, int type);

// The print-style row under the lines: its caption, the styles, 刷新 and
// "保存单据后直接打印预览".
struct PrintRow
{
    QLabel* caption = nullptr;      // Label8
    QComboBox* styles = nullptr;    // BoxPrintStyle
    QToolButton* refresh = nullptr; // SpeedButton1
    QCheckBox* previewAfterSave = nullptr;
};
PrintRow MakePrintRow(QWidget* parent);

inline const QString kPayerUnreadText =
    QStringLiteral("读取房间的交款单位失败，交款单位、交款人和联系电话已清空，请重新选择房间或手工填写！");
inline const QString kSaveFailedText = QStringLiteral("保存新增失败！");

// Where a frame sends the operator when a new bill was answered without a
// readable id: it is probably stored.
struct SaveDoubtTexts
{
    QString unreadReply;
};

// Sends a bill's save through `call` and reads the answer. When the call
// raises, the error is logged under `place`, the operator is told (a save
// whose answer was lost says so in the call's own words: saving again is
// safe, the server answers the same request from its record; any other
// failure stored nothing: kSaveFailedText, with the reason when the request
// never reached the server), `room` takes the focus and the result is empty.
std::optional<EditBillReply> SendBillSave(const std::function<connection::JsonArray()>& call,
                                          const SaveDoubtTexts& doubt, const QString& place, QWidget* room);

// A new bill answered without a message but with no readable id: it is
// probably stored, so the operator is told where to check before saving
// again; the answer is logged under `place` and `room` takes the focus.
void TellUnreadBillId(const connection::JsonArray& answer, const SaveDoubtTexts& doubt, const QString& place,
                      QWidget* room);

// Closes the window that hosts `frame` (单据录入, 服务开单, an edit window),
// never the main window around it: as its close box or tab would.
void CloseFrameHost(QWidget* frame);

// A frame showing a stored bill: the title "修改单据", the new-bill and
// print commands (`hidden`) gone, 取消 shown and the save saying 保存修改.
void ShowEditLook(QLabel* title, const QList<QWidget*>& hidden, QPushButton* cancel, QPushButton* save);

// The header boxes of a frame, by what they show.
struct HeaderBoxes
{
    QDateEdit* date = nullptr;
    QLineEdit* code = nullptr;
    QLabel* codeLabel = nullptr;
    QLineEdit* issuer = nullptr;
    QComboBox* room = nullptr;
    QLineEdit* area = nullptr;
    QLineEdit* company = nullptr;
    QLineEdit* linkman = nullptr;
    QLineEdit* phone = nullptr;
    QComboBox* collector = nullptr;
    QComboBox* payWay = nullptr;
    QComboBox* department = nullptr;
    QComboBox* remark = nullptr;
    QLineEdit* total = nullptr;
    QLineEdit* capitals = nullptr;

    void read(BillHeader* header) const;

    enum class Use
    {
        Edit, // the stored bill itself
        Copy, // a new bill taking over what a stored one holds
    };
    // A copy is a new bill: its date, number and issuer stay those of the
    // new bill (the room and its area are the copied bill's), and collector
    // and department follow the copy only with the rights to change them.
    void show(const BillHeader& header, Use use) const;

    // A new bill: today, `code`, the operator as issuer and collector, the
    // operator's department, no room or payer, area 0.
    void startNew(const QString& code, const QString& payWay, const QString& remark) const;

    // The collector, the department and the number open to the rights to
    // change them; a number the operator may not type is greyed.
    void applyRights() const;

    // Leaving the paying unit or the payer.
    void pairPayers() const;

    // The paying unit living in the room `adrname`, with its payer and
    // phone; all three emptied when none lives there, and when they could
    // not be read (false, the operator told).
    bool showPayerOfRoom(const QString& adrname) const;
};

} // namespace receipts
