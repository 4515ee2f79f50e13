#pragma once
// TForm_AA_Adr_Edit1, the room record dialog "房间资料": adds a room
// (automatic code when the code is left blank) or changes the row of the
// room list it was opened on, walks the list's rows, and keeps the list's
// row in step with each save. Leaving with unsaved changes asks
// "当前数据已更改，是否保存？".

#include "client/layout/column_layout.h"

#include <QDialog>
#include <QHash>
#include <QStringList>
#include <QVector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QTreeWidgetItem;

namespace widgets {
class TPagedListView;
}

class TForm_AA_Adr_Edit1 : public QDialog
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

    // Set by the opener before exec().
    int EditMode = 0; // 0 add, 1 change
    widgets::TPagedListView* OwnerListView = nullptr;
    QTreeWidgetItem* CurItem = nullptr;
    int RecordId = 0; // the room shown, or the one inserted last
    int CancelRequested = 0;

    QLineEdit* edit(const QString& column) const { return m_edits.value(column); }
    QLineEdit* editByName(const QString& name) const;
    QLabel* labelByName(const QString& name) const;
    QCheckBox* CheckBox1 = nullptr;      // 已出租
    QToolButton* SpeedButton1 = nullptr; // 前一记录(&B)
    QToolButton* SpeedButton2 = nullptr; // 后一记录(&N)
    QPushButton* BitBtn1 = nullptr;      // 保存新增(&S)
    QPushButton* BitBtn2 = nullptr;      // 保存退出(&A)
    QPushButton* BitBtn3 = nullptr;      // 取消退出(&C)

    void FormShow();
    void LoadRecord(int mode);
    bool AskSaveChanges();
    bool SaveRecord(int mode);
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void SpeedButton1Click();
    void SpeedButton2Click();
    // The rule run when a number field is left: a non-number or a negative
    // number becomes "0"; in a rate field a non-number or a value of 0 or
    // less becomes "1".
    static void ResetNegativeEdit(QLineEdit* edit, bool rate = false);

    // The 38 number columns in the stored order of the loaded values.
    static const QStringList& NumberColumns();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fieldLeft(QLineEdit* edit);
    void moveFromField(QLineEdit* edit);
    bool changedAgainstLoaded(bool trimCode) const;
    void walk(int step);

    QHash<QString, QLineEdit*> m_edits; // by column
    QHash<QString, QLabel*> m_labels;   // by column
    QVector<QLineEdit*> m_order;        // tab order
    // The loaded values.
    QHash<QString, QString> m_loadedTexts; // tablecode, name, namecode, remark, wifi
    QHash<QString, double> m_loadedNumbers;
    int m_loadedUseFlag = 0;
    bool m_shownOnce = false;
};
