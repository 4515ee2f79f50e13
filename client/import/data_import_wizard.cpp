/*
 * Fits the shared import wizard to rooms, paying units and service items. ImportCategory is the
 * state everything hangs on: it selects the preselected kind, the keys to match, the template to
 * open and the data the run is built for. The base class calls the overrides here as the operator
 * moves through its steps.
 */
#include "client/import/data_import_wizard.h"

#include "client/common/globals.h"
#include "client/connection/server_methods_client.h"

#include <QComboBox>

namespace importing {

TForm_AA_InToData_Excel3::TForm_AA_InToData_Excel3(QWidget* owner) : ImportWizard(owner)
{
    setObjectName(QStringLiteral("Form_AA_InToData_Excel3"));
    setWindowTitle(QStringLiteral("数据导入"));
    Label5->setText(QStringLiteral("导入模板"));
    Label7->hide();
}

void TForm_AA_InToData_Excel3::fillKinds()
{
    for (const int category : {RoomCategory, UnitCategory, ServiceCategory})
        ComboBox3->addItem(CategoryName(category), category);
    // Selecting by code does not raise activated, so kindChosen stays out of it: ImportCategory
    // must be set before the first show.
    ComboBox3->setCurrentIndex(ComboBox3->findData(ImportCategory));
}

std::function<ImportRunOutcome()> TForm_AA_InToData_Excel3::makeRun(const spreadsheet::SheetTable& sheet,
                                                                    const FieldMap& map,
                                                                    const ImportRunHooks& hooks)
{
    auto run = std::make_shared<MasterDataImport>(
        sheet, map, ImportCategory, OperatorId,
        [proxy = ServerProxy](const connection::JsonArray& header, const connection::JsonArray& names,
                              const connection::JsonArray& values) {
            // The proxy was copied into the lambda when the run was built, so the call does not
            // read the global from the worker thread.
            return RunProxy(proxy).AA_InputData(header, names, values);
        });
    return HookedRun(run, hooks);
}

QString MasterDataTemplate(int category)
{
    switch (category) {
    case RoomCategory:
        return kRoomTemplate;
    case UnitCategory:
        return kUnitTemplate;
    case ServiceCategory:
        return kServiceTemplate;
    default:
        return QString();
    }
}

void TForm_AA_InToData_Excel3::Label5Click()
{
    const QString path = MasterDataTemplate(ImportCategory);
    // An unknown category gives an empty path, and openTemplate would then open the program's
    // folder itself.
    if (!path.isEmpty())
        openTemplate(path);
}

} // namespace importing
