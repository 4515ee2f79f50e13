#pragma once
// The master-data import wizard "数据导入" (administrators only, from the
// main window's 系统 menu): the shared three steps over the keys of rooms,
// paying units or service items, the run sending each sheet row to the
// server, which stores it or names what it refuses.

#include "client/import/import_wizard.h"
#include "client/import/master_data_import.h"

namespace importing {

inline const QString kRoomTemplate = QStringLiteral("/Template/房间资料导入模板.xls");
inline const QString kUnitTemplate = QStringLiteral("/Template/单位资料导入模板.xls");
inline const QString kServiceTemplate = QStringLiteral("/Template/项目资料导入模板.xls");

// The template workbook of a category, under the program's folder; "" for
// a category the wizard does not know.
QString MasterDataTemplate(int category);

class TForm_AA_InToData_Excel3 : public ImportWizard
{
    Q_OBJECT
public:
    explicit TForm_AA_InToData_Excel3(QWidget* owner = nullptr);

    // 0 rooms, 1 paying units, 2 service items; set by the opener, then by the choice.
    int ImportCategory = RoomCategory;

    void Label5Click() override;

protected:
    void fillKinds() override;
    void kindChosen(int kind) override { ImportCategory = kind; }
    QStringList mapKeys() const override { return MasterDataKeys(ImportCategory); }
    PresetTail presetTail() const override { return PresetTail::LessLeadingStar; }
    std::function<ImportRunOutcome()> makeRun(const spreadsheet::SheetTable& sheet, const FieldMap& map,
                                              const ImportRunHooks& hooks) override;
};

} // namespace importing
