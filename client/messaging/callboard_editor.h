#pragma once
// TForm_OA_Callboard_Edit1 "公告资料": writes a new notice or changes one of
// the notice list's rows (title, valid from, valid until, content). Saves
// go through AA_BigFld, the content travelling whole in one text; a change
// sends only the fields that differ from the notice as loaded, with the
// values loaded in them, so that a field another operator changed since is
// refused rather than written over; the editor then shows the notice as
// stored. The saved notice is read back into the list's row, so the list
// shows it at once.
// The walk through the list, the save buttons and the change question are
// those of every record editor.

#include "client/basedata/common/record_requests.h"
#include "client/widgets/record_editor.h"

#include <QDateTime>
#include <QString>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace widgets {
class DropDownBox;
}

namespace messaging {

// What the editor sends: the four texts as typed.
struct NoticeFields
{
    QString title;
    QString start;
    QString end;
    QString content;
    bool operator==(const NoticeFields&) const = default;
};

// The value list of a new notice: title, content, save time, operator,
// start, end, save time, operator; each quoted, quotes doubled.
QString NoticeValueList(const NoticeFields& f, const QString& saveTime, const QString& operatorName);
// The change of a notice: the fields that differ from `loaded`, each with
// its loaded value as the value read, then always updatetime and
// updateopname (the server's stamp, never compared).
basedata::FieldValues NoticeChange(const NoticeFields& f, const NoticeFields& loaded, const QString& saveTime,
                                   const QString& operatorName);
// The time a typed text stands for; invalid when it is none.
QDateTime TimeOfText(const QString& text);

} // namespace messaging

class TForm_OA_Callboard_Edit1 : public widgets::TRecordEditor
{
    Q_OBJECT
public:
    explicit TForm_OA_Callboard_Edit1(QWidget* owner = nullptr);

    int CallboardId = 0;
    messaging::NoticeFields Loaded;

    QLineEdit* Edit1 = nullptr; // 标题
    widgets::DropDownBox* StartOrder = nullptr;
    widgets::DropDownBox* EndOrder = nullptr;
    QPlainTextEdit* Memo1 = nullptr; // 内容
    QLabel* LB_UpdateLog = nullptr;

    messaging::NoticeFields currentFields() const;

    void LoadRecord(int mode) override;
    bool SaveRecord(int mode) override;
    void PickDateTime(widgets::DropDownBox* box);

protected:
    bool FieldsChanged() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void focusTitle();
    // Reads the notice as stored into its list row; false, with the reason
    // in `failure` when the read failed, when it is not there.
    bool readStoredRow(QString* failure);
};
