#pragma once
// TForm_OA_Callboard_Edit1 "公告资料": writes a new notice or changes one of
// the notice list's rows (title, valid from, valid until, content). Saves
// go through AA_BigFld, the content travelling whole in one text; a change
// sends only the fields that differ from the notice as loaded. The saved
// notice is read back into the list's row, so the list shows it at once.
// The walk through the list, the save buttons and the change question are
// those of every record editor.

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
// The set list of a change: the fields that differ from `loaded`, then
// always updatetime and updateopname.
QString NoticeSetList(const NoticeFields& f, const NoticeFields& loaded, const QString& saveTime,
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
};
