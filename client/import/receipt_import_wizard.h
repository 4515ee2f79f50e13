#pragma once
// The receipt import wizard "导入收据", opened modally by the receipt-entry
// window: the shared three steps over the receipt sheet's field map, the run
// saving each receipt through the server.

#include "client/import/import_wizard.h"

namespace importing {

// The two template workbooks of the receipt sheet, under AppDir.
inline const QString kReceiptTemplate1 = QStringLiteral("/Template/房租水电收据资料导入模板1-1.xls");
inline const QString kReceiptTemplate2 = QStringLiteral("/Template/房租水电收据资料导入模板1-2.xls");

class TForm_AA_InToData_Excel1 : public ImportWizard
{
    Q_OBJECT
public:
    explicit TForm_AA_InToData_Excel1(QWidget* owner = nullptr);

    // The receipt layout of the sheet (ReceiptImportKeys): 0, one fee line a
    // row, the one the program offers; 1, one receipt a row.
    int ImportMode = 0;

    void Label5Click() override;
    void Label7Click() override;

protected:
    void fillKinds() override;
    void kindChosen(int kind) override { ImportMode = kind; }
    QStringList mapKeys() const override { return ReceiptImportKeys(ImportMode); }
    PresetTail presetTail() const override { return PresetTail::LessFirstCharacter; }
    std::function<ImportRunOutcome()> makeRun(const spreadsheet::SheetTable& sheet, const FieldMap& map,
                                              const ImportRunHooks& hooks) override;
};

// Opens the wizard modally over `owner` with ImportMode 0 and frees it after.
void ShowReceiptImport(QWidget* owner);

} // namespace importing
