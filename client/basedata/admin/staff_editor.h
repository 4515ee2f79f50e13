#pragma once
// TForm_AA_Staff_Edit1: the modal editor "员工资料" of one staff member and
// his rights. The staff list opens it with its list, the mode and, to
// change a member, the selected row. A save writes the staff row and the
// rights in ONE AA_MutliTB call (the eleven arrays below), so that a member
// is never stored without the rights the operator gave him; the list row
// is then written from the saved values.
//
// 保存新增 stores the shown values as a new member with every right ticked
// in the grid; a change sends the changed columns and the rights granted
// and withdrawn since the load. Changing the type of the last 管理员 to
// something else is refused before anything is sent (the server checks it
// again).

#include "client/basedata/admin/rights_grid.h"
#include "client/connection/json_array.h"
#include "client/widgets/record_editor.h"

#include <QStringList>
#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace admin {

// Whether a member other than `staffId` has the type 管理员, so that
// `staffId` may stop being one: Unread when the staff could not be read
// (the server away a moment), which says nothing either way.
enum class OtherAdministrator
{
    Found,
    None,
    Unread,
};
OtherAdministrator FindOtherAdministrator(int staffId);

struct StaffFields
{
    QString code; // trimmed of blanks and control characters
    QString name;
    QString nameCode;
    QString department;
    QString type;
    bool pcLogin = true;
    bool mobileLogin = true;
};

// The eleven arrays of AA_MutliTB (null where nothing is passed).
using StaffSaveArrays = std::array<connection::JsonArray, 11>;
// A new member: every field given, a blank code numbered by the server,
// `granted` his rights.
StaffSaveArrays NewStaffArrays(const StaffFields& f, const QStringList& granted, int operatorId);
// A changed member: the columns that differ from `loaded` and the rights changes.
StaffSaveArrays ChangedStaffArrays(const StaffFields& f, const StaffFields& loaded, int staffId,
                                   const QStringList& granted, const QStringList& revoked, int operatorId);

} // namespace admin

class TForm_AA_Staff_Edit1 : public widgets::TRecordEditor
{
    Q_OBJECT
public:
    explicit TForm_AA_Staff_Edit1(QWidget* owner = nullptr);

    int RecordId = 0; // staffid of the member shown; 0 in a fresh editor
    admin::StaffFields Loaded;

    QLineEdit* Edit1 = nullptr;     // 编号
    QLineEdit* Edit5 = nullptr;     // 姓名
    QLineEdit* Edit2 = nullptr;     // 助记码
    QComboBox* ComboBox2 = nullptr; // 部门
    QComboBox* ComboBox1 = nullptr; // 类型
    QLabel* Label1 = nullptr;       // (管理员拥有全部权限)
    QCheckBox* CheckBox1 = nullptr; // PC端登陆标志
    QCheckBox* CheckBox5 = nullptr; // 手机端登陆标志
    admin::TRightsGrid* StringGrid1 = nullptr;

    void FormShow();
    // 0 blank fields for a new member (the grid shows the rights of
    // RecordId), 1 the selected row's member, 2 the snapshot of the
    // selected row with the fields kept, kChangedSinceLoad the member read
    // again from the server into his row and then as 1; every mode reloads
    // the rights. Rights that cannot be read leave the grid empty and
    // disabled until a later load reads them, and the operator is told.
    void LoadRights(int mode);
    void LoadRecord(int mode) override { LoadRights(mode); }
    bool SaveRecord(int mode) override;
    admin::StaffFields currentFields() const;

    void Edit5Exit();
    void Edit2Exit();

protected:
    bool FieldsChanged() const override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void fieldLeft(QWidget* field) override;

private:
    void focusCode();
    // The member as stored, into his list row; false when the read failed.
    bool rereadRow();
    // The key of the stored member whose code is `code`; 0 when it cannot be read.
    int storedStaffId(const QString& code) const;
    // The fields of a new member, as the record loaded.
    void clearFields();
};
