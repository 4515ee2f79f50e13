#pragma once
// TRecordEditor: what every modal record editor of a catalogue shares. The
// list opens it with its rows (OwnerListView), the mode and, for a change,
// the selected row; the editor walks those rows (前一记录/后一记录), saves
// through 保存新增 (always a new record, after which the editor goes on
// adding) and 保存退出 (the mode's save, then close), and leaves through
// 取消退出 without a question. Every other way out (close box, Esc, a walk)
// first asks "当前数据已更改，是否保存？" when
// the fields differ from the record as loaded; the question is skipped when
// the save it would run is not allowed to this operator.
//
// A subclass builds its fields, places the five buttons made here, and
// provides the record: LoadRecord, SaveRecord and the change test.

#include "client/connection/write_action.h"

#include <QDialog>
#include <QVector>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QTreeWidgetItem;

class QComboBox;

namespace widgets {

class TPagedListView;

// The largest numbers the server's columns hold: a decimal column keeps
// fifteen significant digits, to the cent for the largest amounts; a whole
// number column 32 bits.
inline constexpr double kMaxColumnDecimal = 9999999999999.99;
inline constexpr double kMaxColumnWhole = 2147483647;

// A number box of a record editor and what its column holds.
struct NumberBox
{
    QLineEdit* box = nullptr;
    QLabel* label = nullptr; // its caption, "房租费：", as the window shows it
    bool whole = false;      // the column holds whole numbers only
};

// Why `text`, a number typed into the field captioned `caption`, cannot be
// stored in its column (a fraction in a whole-number column, a number
// beyond the column's range); empty when it can, or when the text is no
// number at all (the field's own rule handles that).
QString NumberColumnRefusal(const QString& caption, const QString& text, bool whole);

// What an editor closed while its save of `what` waits for its answer
// tells the operator: the client settles the save and tells the outcome.
QString ClosedUnsettledText(const QString& what);

class TRecordEditor : public QDialog
{
    Q_OBJECT
public:
    explicit TRecordEditor(QWidget* owner = nullptr);

    // Set by the opener before the dialog is shown.
    int EditMode = 0; // 0 add, 1 change the record of CurItem; see changesRecord
    TPagedListView* OwnerListView = nullptr;
    QTreeWidgetItem* CurItem = nullptr;
    // Set by 取消退出: the next close asks nothing.
    int CancelRequested = 0;

    QToolButton* SpeedButton1 = nullptr; // 前一记录(&B)
    QToolButton* SpeedButton2 = nullptr; // 后一记录(&N)
    QPushButton* BitBtn1 = nullptr;      // 保存新增(&S)
    QPushButton* BitBtn2 = nullptr;      // 保存退出(&A)
    QPushButton* BitBtn3 = nullptr;      // 取消退出(&C)

    // 0 blank fields for a new record, 1 load the selected row's record,
    // 2 read it again after a save, show it as stored and rewrite its row,
    // 3 the same after a save refused because another operator changed the
    // record since it was read (kChangedSinceLoad): the fields drop what was
    // typed for what is stored, and a failed read is a failed load, as in 1.
    virtual void LoadRecord(int mode) = 0;
    static constexpr int kChangedSinceLoad = 3;
    // Mode 0 inserts, any other updates CurItem's record. False when the
    // save was refused or failed (the editor has said why).
    virtual bool SaveRecord(int mode) = 0;

    // The question before leaving changed fields. True when the caller may
    // go on: nothing changed, 取消退出 was pressed, the save of the window's
    // kind of work is not allowed, the answer was No, or Yes and the save
    // succeeded.
    bool AskSaveChanges();

    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void SpeedButton1Click();
    void SpeedButton2Click();

    // Runs the editor modally over `list`: for a new record (mode 0) or on
    // the list's selected row; returns when it is closed.
    int openOn(TPagedListView* list, int mode);

    void done(int result) override;
    // Showing a dialog enters its focus field as Tab would, selecting its
    // text: a caret placed by the first load (focusAtEnd) is put back.
    void setVisible(bool visible) override;

protected:
    // Whether the fields differ from the record as loaded.
    virtual bool FieldsChanged() const = 0;
    // Whether the window's kind of work (EditMode) changes a stored record,
    // so that the question hangs on 保存退出; else it adds one, on 保存新增.
    virtual bool changesRecord() const { return EditMode != 0; }
    void walk(int step);
    // Whether a step past the first or last row loads that row again (and
    // so drops the changes the operator just declined to save); otherwise
    // the fields and the mode stay as they are.
    bool ReloadAtListEnds = false;
    // Whether a record stored by 保存新增 leaves the editor adding (EditMode
    // 0): its fields then stand for no stored record, so that a later
    // 保存退出 or a Yes to the change question adds one instead of writing
    // them over the record the editor was opened on, or over the new one.
    // An editor whose 保存新增 is the save of its own kind of work keeps
    // its mode.
    bool SaveNewGoesOnAdding = true;

    // The fields Enter walks through, in order: Enter in one moves the
    // focus to the next, and from the last to the first save button the
    // operator may use. An editable combo box's line edit counts as its box.
    // A subclass that filters events itself passes the rest on to
    // TRecordEditor::eventFilter.
    void setEnterOrder(const QVector<QWidget*>& fields);
    bool eventFilter(QObject* watched, QEvent* event) override;

    // What leaving `field` does (fill the 助记码 from the name, write a
    // number field as the number it holds). Called when the focus leaves a
    // field that has the editor's event filter for another place in the
    // editor, not when the editor loses the activation to a message box or
    // a popup; and for the field the focus is in when a save starts: Alt+S
    // and Alt+A save without leaving it, and the record is saved as though
    // it had been left. An editable combo box counts as its box.
    virtual void fieldLeft(QWidget* field) { Q_UNUSED(field) }

    // Puts the focus in `field` with its text selected (EnterField).
    static void focusField(QWidget* field);
    // Puts the focus in `box` with the caret after its last character and
    // nothing selected: where a load leaves the operator, so that the first
    // key typed adds to the code instead of replacing it.
    void focusAtEnd(QLineEdit* box);

    // Fills the drop-down list of `box` with the names of `table` (those
    // meeting `where`, by name); any other text can still be typed. A
    // failed read leaves the list empty and says kQueryFailedText once, so
    // that an empty list does not pass for an office without such names.
    bool fillNameList(QComboBox* box, const QString& table, const QString& where = QString());

    // The number boxes whose texts the save sends as numbers.
    void setNumberBoxes(const QVector<NumberBox>& boxes) { m_numberBoxes = boxes; }
    // Whether every number box holds what its column can store; else the
    // operator is told which field, named as the window captions it, and
    // the focus goes there. A save calls it after its own checks, before
    // anything is sent: the server would refuse such a number naming its
    // column, which the operator does not know.
    bool numbersFit();

    // LoadRecord's word on the record of CurItem it was to show: false when
    // the read failed or the record is gone. The subclass has then blanked
    // the fields (never the values of another record stay in them); the
    // editor says so, "读取<title>失败，请刷新列表后重试！", and refuses
    // every save over the record (保存退出, the change question) until a
    // record is read again. 保存新增 still adds a new record.
    void setRecordRead(bool read);
    bool recordUnread() const { return m_recordUnread; }

private:
    // SaveRecord behind the refusal of a save over a record not read, as
    // the editor's save action.
    bool saveInMode(int mode);
    // fieldLeft for the field the focus is in.
    void leaveFocusedField();
    // The save whose answer was lost, sent again as it went; 保存退出 then
    // closes the editor.
    void settleSave();
    QString readFailedText() const;
    // The record as the client names it when it tells a save's outcome for
    // a closed editor.
    QString recordName() const;

    QVector<QWidget*> m_enterOrder;
    QVector<NumberBox> m_numberBoxes;
    bool m_recordUnread = false;
    QLineEdit* m_caretAtEnd = nullptr; // placed by the last load
    // The saves of the editor. While one has no answer the fields are
    // locked and either save button sends it again.
    connection::WriteAction m_saveAction;
    int m_unsettledMode = 0;   // the mode it was saved in
    bool m_saveCloses = false; // by 保存退出
};

} // namespace widgets
