#pragma once
// The record editor of the small tables kept by name (the dictionary
// entries, the departments): a column of line edits, the first one the
// name, an optional check box, and the five buttons of every record
// editor. It writes through AA_Insert1 (every field) and AA_Update1 (the
// changed fields only), checks the name for duplicates on the server, and
// writes what it saved straight into the owner's list: a new row at the
// end, or the current row rewritten. Leaving the name or the 助记码 with an
// empty 助记码 fills it with the initials of the name.

#include "client/basedata/common/record_requests.h"
#include "client/widgets/record_editor.h"

#include <QMap>
#include <QStringList>
#include <QVector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QFrame;

namespace admin {

struct SimpleEditorField
{
    QString column;  // "name", "namecode", ...
    QString caption; // "部门："
    int maxLength = 50;
};

struct SimpleEditorOptions
{
    QString objectName;
    QString caption;
    QString table;
    QString keyField;
    QString duplicateCaption;          // what the server names in a duplicate refusal
    QVector<SimpleEditorField> fields; // in tab order; the first is the name
    QStringList requestOrder;          // columns in the order the requests write them
    // A check box "默认标志" for the flag column "defaultflag" (after the fields).
    bool defaultFlag = false;
    QString addRight, changeRight;
    // The name's check: trimmed of blanks and control characters or as
    // typed, and the text of its refusal.
    bool trimName = false;
    QString nameEmptyText;
};

class TSimpleRecordEditor : public widgets::TRecordEditor
{
    Q_OBJECT
public:
    TSimpleRecordEditor(const SimpleEditorOptions& options, QWidget* owner);

    int RecordId = 0;
    int SkipAsk() const { return CancelRequested; }

    QFrame* Panel1 = nullptr;
    QCheckBox* CheckBox1 = nullptr; // 默认标志, when the table has one
    QLineEdit* field(const QString& column) const { return m_edits.value(column); }
    QLabel* fieldLabel(const QString& column) const { return m_labels.value(column); }

    void FormShow();
    void LoadRecord(int mode) override;
    bool SaveRecord(int mode) override;

protected:
    bool FieldsChanged() const override;
    void showEvent(QShowEvent* event) override;
    void fieldLeft(QWidget* field) override;

    SimpleEditorOptions m_options;

private:
    // Where the record lives, for the update and the read after a refusal.
    basedata::CatalogueTable storedTable() const;
    // The record as the server holds it, in the fields, the loaded values
    // and its list row (LoadRecord's kChangedSinceLoad).
    void showStored();
    QString text(const QString& column) const;
    bool flag() const;
    void fillNameCode();
    void focusName();
    QStringList rowTexts() const;
    QList<QPair<QString, QString>> rowHidden() const;
    QString listText(const QTreeWidgetItem* item, const QString& column) const;

    QMap<QString, QLineEdit*> m_edits;
    QMap<QString, QLabel*> m_labels;
    QLineEdit* m_name = nullptr;
    QMap<QString, QString> m_loaded;
    bool m_loadedFlag = false;
};

} // namespace admin
