/*
 * Fits the shared import wizard to receipts. ImportMode ties the steps together: it decides the
 * kind on offer, the keys to map and the template to open, and goes with the sheet and its map
 * into the run.
 */
#include "client/import/receipt_import_wizard.h"

#include "client/common/globals.h"
#include "client/connection/server_methods_client.h"

#include <QComboBox>

namespace importing {

TForm_AA_InToData_Excel1::TForm_AA_InToData_Excel1(QWidget* owner) : ImportWizard(owner)
{
    setObjectName(QStringLiteral("Form_AA_InToData_Excel1"));
    setWindowTitle(QStringLiteral("导入收据"));
    // Each receipt line keeps a carriage return of its own before the line
    // break, as the files of this import always have.
    setResultLineEnd(QStringLiteral("\r\r\n"));
}

void TForm_AA_InToData_Excel1::fillKinds()
{
    if (ImportMode != 0) {
        ComboBox3->addItem(QStringLiteral("房租水电收据资料2"), 1);
        Label7->hide();
    } else {
        ComboBox3->addItem(QStringLiteral("房租水电收据资料1"), 0);
    }
    // Looked up by item data, not position: layout 1 is the sole item here, so findData(1) gives
    // index 0. A mode other than 0 or 1 finds nothing, and -1 leaves the box without a selection.
    ComboBox3->setCurrentIndex(ComboBox3->findData(ImportMode));
}

std::function<ImportRunOutcome()> TForm_AA_InToData_Excel1::makeRun(const spreadsheet::SheetTable& sheet,
                                                                    const FieldMap& map,
                                                                    const ImportRunHooks& hooks)
{
    ReceiptImportSettings settings;
    // The globals are copied here, so a later change to them does not reach this run's settings.
    settings.operatorId = OperatorId;
    settings.operatorName = OperatorName;
    settings.amtPoint = AmtPoint;
    settings.importMode = ImportMode;
    // The lambda holds its own copy of ServerProxy, taken as the run is built, and does not read
    // the global again at each receipt.
    auto run = std::make_shared<ReceiptImport>(
        sheet, map, settings, [proxy = ServerProxy](const receipts::EditBillRequest& r) {
            return RunProxy(proxy).AA_EditBill(r.master, r.insertCounts, r.insertRows, r.updateCounts,
                                               r.updateRows, r.deleteCounts, r.deleteRows);
        });
    return HookedRun(run, hooks);
}

void TForm_AA_InToData_Excel1::Label5Click()
{
    openTemplate(ImportMode == 0 ? kReceiptTemplate1
                                 : QStringLiteral("/Template/房租水电收据资料导入模板2.xls"));
}

void TForm_AA_InToData_Excel1::Label7Click()
{
    // Layout 1 has one template, the same as Label5 opens, which is why fillKinds hides this label
    // there.
    openTemplate(ImportMode == 0 ? kReceiptTemplate2
                                 : QStringLiteral("/Template/房租水电收据资料导入模板2.xls"));
}

void ShowReceiptImport(QWidget* owner)
{
    TForm_AA_InToData_Excel1 wizard(owner);
    wizard.ImportMode = 0;
    wizard.exec();
}

} // namespace importing
