#pragma once
// TForm_AA_Adr_Edit1, the room record dialog "房间资料": adds a room
// (automatic code when the code is left blank) or changes the row of the
// room list it was opened on, walks the list's rows, and keeps the list's
// row in step with each save. Leaving with unsaved changes asks
// "当前数据已更改，是否保存？".

#include "client/basedata/rooms/room_record.h"
#include "client/widgets/record_editor.h"

#include <QHash>
#include <QStringList>
#include <QVector>

class QCheckBox;
class QLabel;
class QLineEdit;

class TForm_AA_Adr_Edit1 : public widgets::TRecordEditor
{
    Q_OBJECT
public:
    // One field of the dialog, in tab order.
    struct FieldDef
    {
        const char* edit;   // "Edit1"
        const char* label;  // "Label4"
        const char* key;    // the label's factory caption, "房间编号"
        const char* column; // the aa_adr column
        int row;            // 1..15
        int col;            // 1..3
        enum Kind
        {
            Text,
            Number,
            Rate,
        } kind;
        int maxLength;
    };
    static const QVector<FieldDef>& Fields(); // the 43 edits

    explicit TForm_AA_Adr_Edit1(QWidget* owner = nullptr);

    int RecordId = 0; // the room shown, or the one inserted last

    QLineEdit* edit(const QString& column) const { return m_edits.value(column); }
    QLineEdit* editByName(const QString& name) const;
    QLabel* labelByName(const QString& name) const;
    QCheckBox* CheckBox1 = nullptr; // 已出租

    void FormShow();
    void LoadRecord(int mode) override;
    bool SaveRecord(int mode) override;
    // The rule run when a number field is left (basedata::CheckedNumberText).
    static void ResetNegativeEdit(QLineEdit* edit, bool rate = false);

    // The fields as they stand.
    rooms::RoomFields currentFields() const;
    // The fields of a new room, as the record loaded.
    void clearFields();

protected:
    bool FieldsChanged() const override;
    void fieldLeft(QWidget* field) override;

private:
    QHash<QString, QLineEdit*> m_edits; // by column
    QHash<QString, QLabel*> m_labels;   // by column
    QVector<QLineEdit*> m_order;        // tab order
    rooms::RoomLoaded m_loaded;
};
