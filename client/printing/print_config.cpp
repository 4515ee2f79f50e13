/*
 * Lists the print styles of print.db and keeps each style's row in step with its template file
 * under AppDir. The list window holds one open query; its handlers act on that query's current
 * record rather than on the grid's text, so the grid is only a picture of the query and is rebuilt
 * by fillGrid after changes. Adding, importing and retitling go through openEditor, which lends
 * the same query to the modal editor; the editor posts the row itself. Template files are copied
 * whole by CopyFileReplacing, before a new row is written. Database errors are caught in the
 * handlers that open, save or delete.
 */
#include "client/printing/print_config.h"

#include "client/common/globals.h"
#include "client/connection/sync_call.h"
#include "client/printing/bill_printing.h"
#include "client/printing/print_folder.h"
#include "client/printing/print_styles.h"
#include "client/widgets/window_frame.h"
#include "platform/localdb/local_files.h"
#include "platform/ui/keys.h"
#include "platform/ui/messages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The pattern is given in both letter cases because name filters can be case-sensitive.
const QString kFr3Filter = QStringLiteral("*.fr3 (*.fr3 *.FR3)");

// A free function because both dialogs need the path: the list window opens its query on it, and
// the editor passes it to the name and number lookups.
QString printDbOf()
{
    return localdb::localFilePath(AppDir, localdb::LocalFile::Print);
}

} // namespace

TForm_PR_PrintConfig::TForm_PR_PrintConfig(QWidget* owner)
    : QDialog(owner), ADOQuery1(QStringLiteral("ADOQuery1"))
{
    setWindowTitle(QStringLiteral("打印配置"));
    auto* layout = new QHBoxLayout(this);
    DBGrid1 = new QTableWidget(this);
    DBGrid1->setColumnCount(4);
    DBGrid1->setHorizontalHeaderLabels({QStringLiteral("样式名称"), QStringLiteral("自定义抬头"),
                                        QStringLiteral("打印文件"), QStringLiteral("默认样式")});
    const int widths[] = {110, 70, 90, 60};
    for (int i = 0; i < 4; ++i)
        DBGrid1->setColumnWidth(i, widths[i]);
    DBGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    DBGrid1->verticalHeader()->setVisible(false);
    // Cells cannot be typed into; rows change only through the editor, which checks the name
    // first.
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setAlternatingRowColors(true);
    QPalette palette = DBGrid1->palette();
    palette.setColor(QPalette::AlternateBase, palette.color(QPalette::ToolTipBase));
    // The selected row turns cyan but keeps the normal text colour, as the usual highlighted text
    // could be unreadable on it.
    palette.setColor(QPalette::Highlight, QColor(Qt::cyan));
    palette.setColor(QPalette::HighlightedText, palette.color(QPalette::WindowText));
    DBGrid1->setPalette(palette);
    layout->addWidget(DBGrid1, 1);

    auto* buttons = new QVBoxLayout;
    // Each call appends below the last button, so the order of the calls is the order on screen;
    // the stretch added before BitBtn3 pushes that one to the bottom.
    const auto button = [&](const QString& caption) {
        auto* b = new QPushButton(caption, this);
        // Push buttons in a QDialog are auto-default, so without this Enter in the grid could
        // click one of them.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    BitBtn1 = button(QStringLiteral("编辑样式"));
    BitBtn2 = button(QStringLiteral("新增样式"));
    BitBtn8 = button(QStringLiteral("修改抬头"));
    BitBtn10 = button(QStringLiteral("导入收据"));
    BitBtn5 = button(QStringLiteral("导入服务单"));
    BitBtn4 = button(QStringLiteral("导出样式"));
    BitBtn9 = button(QStringLiteral("恢复默认样式"));
    BitBtn7 = button(QStringLiteral("删除样式"));
    buttons->addStretch();
    BitBtn3 = button(QStringLiteral("退出(&C)"));
    layout->addLayout(buttons);
    setFixedSize(480, 330);

    connect(BitBtn1, &QPushButton::clicked, this, &TForm_PR_PrintConfig::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TForm_PR_PrintConfig::BitBtn2Click);
    connect(BitBtn8, &QPushButton::clicked, this, &TForm_PR_PrintConfig::BitBtn8Click);
    connect(BitBtn10, &QPushButton::clicked, this, &TForm_PR_PrintConfig::BitBtn10Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TForm_PR_PrintConfig::BitBtn5Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TForm_PR_PrintConfig::BitBtn4Click);
    connect(BitBtn9, &QPushButton::clicked, this, &TForm_PR_PrintConfig::BitBtn9Click);
    connect(BitBtn7, &QPushButton::clicked, this, &TForm_PR_PrintConfig::BitBtn7Click);
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
    connect(DBGrid1, &QTableWidget::currentCellChanged, this, &TForm_PR_PrintConfig::gridRowChanged);
    // The query is opened at the first show instead of here, so a failure to read print.db is told
    // after the window has been built.
    widgets::OnFirstShow(this, [this] { FormShow(); });
}

QString TForm_PR_PrintConfig::printDb() const
{
    return printDbOf();
}

// Opens the style list. After a failure fillGrid still runs and leaves the grid empty if the query
// is not active; the button handlers test Active() and then return without doing anything.
void TForm_PR_PrintConfig::FormShow()
{
    try {
        ADOQuery1.Close();
        ADOQuery1.setDatabaseFile(printDb());
        ADOQuery1.setSQL(printing::kStyleListSql);
        ADOQuery1.Open();
    } catch (const dataset::DataSetError& e) {
        ui::ShowWarning(QStringLiteral("打印配置文件无法读取：%1").arg(e.message()));
    }
    fillGrid();
}

// Rebuilds the whole grid from the query and puts the selection back on the query's current
// record. Grid row r shows record r of the query, and openEditor relies on that match when it
// selects an added style.
void TForm_PR_PrintConfig::fillGrid()
{
    // RecNo counts from 1 and grid rows from 0: record 3 is row 2. A closed query gives -1, which
    // selects nothing.
    const int current = ADOQuery1.Active() ? ADOQuery1.RecNo() - 1 : -1;
    // Emptying the grid and setting its current cell would otherwise fire gridRowChanged and move
    // the query's cursor in the middle of the rebuild.
    QSignalBlocker block(DBGrid1);
    DBGrid1->setRowCount(0);
    if (!ADOQuery1.Active())
        return;
    const int rows = ADOQuery1.RecordCount();
    DBGrid1->setRowCount(rows);
    const int name = ADOQuery1.FieldIndex(QStringLiteral("stylename"));
    const int title = ADOQuery1.FieldIndex(QStringLiteral("MydefineName"));
    const int file = ADOQuery1.FieldIndex(QStringLiteral("PrintFile"));
    const int flag = ADOQuery1.FieldIndex(QStringLiteral("defaultstyle"));
    for (int r = 0; r < rows; ++r) {
        DBGrid1->setItem(r, 0, new QTableWidgetItem(ADOQuery1.valueAt(r, name).toString()));
        DBGrid1->setItem(r, 1, new QTableWidgetItem(ADOQuery1.valueAt(r, title).toString()));
        DBGrid1->setItem(r, 2, new QTableWidgetItem(ADOQuery1.valueAt(r, file).toString()));
        DBGrid1->setItem(
            r, 3,
            new QTableWidgetItem(ADOQuery1.valueAt(r, flag).toBool() ? QStringLiteral("是") : QString()));
        DBGrid1->item(r, 3)->setTextAlignment(Qt::AlignCenter);
    }
    // The upper bound covers a remembered position that no longer has a row in the grid.
    if (current >= 0 && current < rows) {
        DBGrid1->setCurrentCell(current, 0);
        DBGrid1->selectRow(current);
    }
}

void TForm_PR_PrintConfig::gridRowChanged()
{
    const int row = DBGrid1->currentRow();
    if (ADOQuery1.Active() && row >= 0)
        ADOQuery1.MoveBy(row);
}

// Reads the query's current record, so callers first make sure that the query is open and not
// empty.
QString TForm_PR_PrintConfig::currentPrintFile()
{
    return ADOQuery1.FieldByName(QStringLiteral("PrintFile")).AsString();
}

// Opens the current style's template in the designer through PrintBill's design mode; bill id 0
// fetches the columns without a bill.
void TForm_PR_PrintConfig::BitBtn1Click()
{
    if (!ADOQuery1.Active() || ADOQuery1.IsEmpty())
        return;
    const QString file = currentPrintFile();
    if (file.isEmpty()) {
        ui::ShowInfo(QStringLiteral("请选择您要编辑的报表！"));
        return;
    }
    // PrintBill in design mode would start an empty layout for a missing file, so the absence is
    // told here before it is called.
    if (!printing::IsStyleFileName(file) || !QFileInfo(printing::StyleTemplatePath(AppDir, file)).isFile()) {
        ui::ShowInfo(printing::kTemplateMissingText);
        return;
    }
    try {
        // PrintBill lets both server call errors and print.db errors out as exceptions, hence the
        // catch of everything below; one escaping a slot would pass into Qt's event loop.
        printing::PrintBill(1, 0, QString(), ADOQuery1.FieldByName(QStringLiteral("RecID")).AsInteger(), 1);
    } catch (...) {
        ui::ShowWarning(ExceptionText(std::current_exception()));
    }
}

// Runs the editor modally on the shared query. editMode is 0 to add and 1 to change the current
// row; importType is -1 without an import, otherwise the style type the import is fixed to.
void TForm_PR_PrintConfig::openEditor(int editMode, int importType, const QString& importFile,
                                      const QString& name)
{
    // Compared with the count after the editor closes to tell an added style from a cancel or a
    // change: 5 before and 6 after selects row 5, the last one.
    const int before = ADOQuery1.Active() ? ADOQuery1.RecordCount() : 0;
    TForm_PR_PrintConfig_Edit1 editor(this);
    // The editor's members must be set before exec, because its FormShow reads them when it is
    // first shown.
    editor.DataSource1 = &ADOQuery1;
    editor.EditMode = editMode;
    editor.ImportType = importType;
    editor.ImportFile = importFile;
    editor.Edit1->setText(name);
    editor.exec();
    fillGrid();
    // An added style shows at the end of the list and is the selected one.
    if (ADOQuery1.Active() && ADOQuery1.RecordCount() > before)
        DBGrid1->selectRow(ADOQuery1.RecordCount() - 1);
}

void TForm_PR_PrintConfig::BitBtn2Click()
{
    if (!ADOQuery1.Active())
        return;
    openEditor(0, -1, QString(), QString());
}

void TForm_PR_PrintConfig::BitBtn8Click()
{
    if (!ADOQuery1.Active() || ADOQuery1.IsEmpty())
        return;
    // The name is passed empty because the editor's FormShow fills it from the current row in this
    // mode.
    openEditor(1, -1, QString(), QString());
}

// Adds a style from a chosen template file. The type comes from the caller, not from the file, and
// the editor locks it; cancelling the file choice changes nothing.
void TForm_PR_PrintConfig::ImportStyleFile(int type)
{
    if (!ADOQuery1.Active())
        return;
    // A chooseImportFile callback, when set, takes the place of the file dialog; BitBtn4Click does
    // the same with chooseExportFile.
    const QString path = chooseImportFile
                             ? chooseImportFile()
                             : QFileDialog::getOpenFileName(this, QString(), QString(), kFr3Filter);
    if (path.isEmpty())
        return;
    // completeBaseName drops only the last suffix, so "a.b.fr3" proposes the style name "a.b".
    openEditor(0, type, path, QFileInfo(path).completeBaseName());
}

void TForm_PR_PrintConfig::BitBtn4Click()
{
    if (!ADOQuery1.Active() || ADOQuery1.IsEmpty())
        return;
    // The export is proposed under the style's display name, not under the name of its template
    // file.
    const QString proposed =
        ADOQuery1.FieldByName(QStringLiteral("stylename")).AsString() + QStringLiteral(".fr3");
    const QString target = chooseExportFile
                               ? chooseExportFile(proposed)
                               : QFileDialog::getSaveFileName(this, QString(), proposed, kFr3Filter);
    if (target.isEmpty())
        return;
    const QString file = currentPrintFile();
    QString error;
    // Checked before a path is built, so an empty or unacceptable PrintFile never becomes the
    // source of a copy.
    if (file.isEmpty() || !printing::IsStyleFileName(file)) {
        ui::ShowWarning(printing::kTemplateMissingText);
        return;
    }
    if (!printing::CopyFileReplacing(printing::StyleTemplatePath(AppDir, file), target, &error)) {
        ui::ShowWarning(QStringLiteral("导出失败！\n%1").arg(error));
        return;
    }
    ui::ShowInfo(QStringLiteral("导出成功！"));
}

// Puts the factory template for the row's type over the style's own template. Only the file
// changes: the style's name, title and default mark stay as they are.
void TForm_PR_PrintConfig::BitBtn9Click()
{
    if (!ADOQuery1.Active() || ADOQuery1.IsEmpty())
        return;
    if (!ui::AskYesNo(QStringLiteral("是否确定恢复默认样式？")))
        return;
    const QString file = currentPrintFile();
    if (file.isEmpty()) {
        ui::ShowInfo(QStringLiteral("请选择您要恢复的报表！"));
        return;
    }
    const QString factory =
        printing::FactoryTemplatePath(AppDir, ADOQuery1.FieldByName(QStringLiteral("type")).AsInteger());
    // An empty factory path, a missing factory file or a PrintFile name that is not accepted all
    // stop here, before the current template is touched.
    if (factory.isEmpty() || !QFileInfo::exists(factory) || !printing::IsStyleFileName(file)) {
        ui::ShowInfo(printing::kTemplateMissingText);
        return;
    }
    // The factory copy takes the old template's place only when complete.
    QString error;
    if (!printing::CopyFileReplacing(factory, printing::StyleTemplatePath(AppDir, file), &error)) {
        ui::ShowInfo(QStringLiteral("恢复失败！"));
        return;
    }
    ui::ShowInfo(QStringLiteral("恢复成功！"));
}

void TForm_PR_PrintConfig::BitBtn7Click()
{
    if (!ADOQuery1.Active() || ADOQuery1.IsEmpty())
        return;
    if (!ui::AskYesNo(QStringLiteral("是否确定删除？")))
        return;
    // The row goes first: a style whose row cannot be deleted (print.db
    // locked or read-only) stays listed with its template, still usable.
    const QString file = currentPrintFile();
    try {
        // The template name was read beforehand, since after the delete the query no longer stands
        // on this row.
        ADOQuery1.Delete();
    } catch (const dataset::DataSetError& e) {
        ui::ShowWarning(QStringLiteral("删除样式失败：%1").arg(e.message()));
        fillGrid();
        return;
    }
    // Only a name accepted by IsStyleFileName is turned into a path to remove; for any other name
    // the row goes and no file is touched.
    if (printing::IsStyleFileName(file)) {
        const QString path = printing::StyleTemplatePath(AppDir, file);
        if (QFileInfo::exists(path))
            QFile::remove(path);
    }
    fillGrid();
}

TForm_PR_PrintConfig_Edit1::TForm_PR_PrintConfig_Edit1(QWidget* owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("编辑样式"));
    auto* grid = new QGridLayout(this);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setMaxVisibleItems(20);
    Edit1 = new QLineEdit(this);
    Edit1->setMaxLength(50);
    Edit2 = new QLineEdit(this);
    Edit2->setMaxLength(50);
    Edit3 = new QLineEdit(this);
    // The file name is worked out while saving a new style and is never changed for an existing
    // one, so it is only shown.
    Edit3->setReadOnly(true);
    CheckBox1 = new QCheckBox(QStringLiteral("默认样式"), this);
    BitBtn2 = new QPushButton(QStringLiteral("保存(&S)"), this);
    BitBtn3 = new QPushButton(QStringLiteral("取消(&C)"), this);
    BitBtn2->setAutoDefault(false);
    BitBtn3->setAutoDefault(false);
    grid->addWidget(new QLabel(QStringLiteral("样式类型："), this), 0, 0);
    grid->addWidget(ComboBox1, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("样式名称："), this), 1, 0);
    grid->addWidget(Edit1, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("自定义抬头："), this), 2, 0);
    grid->addWidget(Edit2, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("打印文件："), this), 3, 0);
    grid->addWidget(Edit3, 3, 1);
    grid->addWidget(CheckBox1, 4, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn3);
    grid->addLayout(buttons, 5, 0, 1, 2);
    setTabOrder(ComboBox1, Edit1);
    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, Edit3);
    setTabOrder(Edit3, CheckBox1);
    setTabOrder(CheckBox1, BitBtn2);
    setTabOrder(BitBtn2, BitBtn3);
    // These four send their key events through eventFilter, which makes Enter step to the next
    // field.
    for (QWidget* w : std::initializer_list<QWidget*>{ComboBox1, Edit1, Edit2, Edit3})
        w->installEventFilter(this);
    connect(BitBtn2, &QPushButton::clicked, this, &TForm_PR_PrintConfig_Edit1::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
    // activated fires only for a choice made by the user, so the setCurrentIndex calls in FormShow
    // do not run ComboBox1Change and the title is set there explicitly.
    connect(ComboBox1, &QComboBox::activated, this, &TForm_PR_PrintConfig_Edit1::ComboBox1Change);
    // Deferred to the first show because openEditor assigns EditMode, ImportType and the other
    // members after construction.
    widgets::OnFirstShow(this, [this] { FormShow(); });
}

// Fills the fields for the mode. The name that openEditor put into Edit1 survives when adding,
// which is how an import keeps its proposed name.
void TForm_PR_PrintConfig_Edit1::FormShow()
{
    ComboBox1->clear();
    ComboBox1->addItem(printing::StyleKindName(0), 0);
    ComboBox1->addItem(printing::StyleKindName(1), 1);
    if (EditMode == 1 && DataSource1 && DataSource1->Active() && !DataSource1->IsEmpty()) {
        // An existing style keeps its type: saving a change does not write the type column, and
        // the template was chosen by type.
        ComboBox1->setEnabled(false);
        ComboBox1->setCurrentIndex(
            ComboBox1->findData(DataSource1->FieldByName(QStringLiteral("type")).AsInteger()));
        Edit1->setText(DataSource1->FieldByName(QStringLiteral("stylename")).AsString());
        Edit2->setText(DataSource1->FieldByName(QStringLiteral("MydefineName")).AsString());
        Edit3->setText(DataSource1->FieldByName(QStringLiteral("PrintFile")).AsString());
        CheckBox1->setChecked(DataSource1->FieldByName(QStringLiteral("defaultstyle")).AsBoolean());
    } else if (EditMode == 0) {
        ComboBox1->setCurrentIndex(0);
        Edit2->setText(printing::StyleKindName(0));
    }
    // Runs after the add defaults and overrides them for an imported service style. An imported
    // receipt style already has index 0 and its title from above, so its type is only locked.
    if (ImportType == 1) {
        ComboBox1->setCurrentIndex(1);
        Edit2->setText(printing::StyleKindName(1));
        ComboBox1->setEnabled(false);
    } else if (ImportType == 0) {
        ComboBox1->setEnabled(false);
    }
    focusName();
}

void TForm_PR_PrintConfig_Edit1::focusName()
{
    Edit1->setFocus();
    // Puts the cursor behind the proposed name without selecting it, so typing extends the name
    // instead of replacing it.
    Edit1->end(false);
}

// A newly picked type replaces whatever title was typed with that type's name.
void TForm_PR_PrintConfig_Edit1::ComboBox1Change()
{
    Edit2->setText(ComboBox1->currentText());
    focusName();
}

bool TForm_PR_PrintConfig_Edit1::eventFilter(QObject* watched, QEvent* event)
{
    // Enter walks ComboBox1, Edit1, Edit2, Edit3 and then the save button, passing over CheckBox1,
    // which only Tab reaches. Returning true consumes the key so that neither the field nor the
    // dialog handles it as well.
    if (ui::isEnterPress(event)) {
        QWidget* next = watched == ComboBox1 ? static_cast<QWidget*>(Edit1)
                        : watched == Edit1   ? static_cast<QWidget*>(Edit2)
                        : watched == Edit2   ? static_cast<QWidget*>(Edit3)
                        : watched == Edit3   ? static_cast<QWidget*>(BitBtn2)
                                             : nullptr;
        if (next) {
            next->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Saves and closes. In edit mode only the name, default mark and title are written; in add mode a
// template is copied first and then a row appended. A refusal that the operator can correct leaves
// the dialog open with its input.
void TForm_PR_PrintConfig_Edit1::BitBtn2Click()
{
    const QString name = Edit1->text();
    if (name.isEmpty()) {
        ui::ShowInfo(QStringLiteral("样式名称不能为空！"));
        Edit1->setFocus();
        return;
    }
    if (!DataSource1 || !DataSource1->Active())
        return;
    const QString printDb = printDbOf();
    try {
        if (EditMode == 1) {
            if (DataSource1->IsEmpty())
                return;
            const int recId = DataSource1->FieldByName(QStringLiteral("RecID")).AsInteger();
            // The style itself is not counted: its name may change its letter case.
            if (name != DataSource1->FieldByName(QStringLiteral("stylename")).AsString() &&
                printing::CountStyleNames(printDb, name, -1, recId) > 0) {
                ui::ShowInfo(QStringLiteral("样式名称重复！"));
                Edit1->setFocus();
                return;
            }
            DataSource1->Edit();
            DataSource1->FieldByName(QStringLiteral("stylename")).SetValue(name);
            DataSource1->FieldByName(QStringLiteral("defaultstyle")).SetValue(CheckBox1->isChecked());
            DataSource1->FieldByName(QStringLiteral("MydefineName")).SetValue(Edit2->text());
            DataSource1->Post();
            accept();
            return;
        }

        // No current item gives invalid data and thus -1, which closes the dialog without saving.
        const int type = ComboBox1->currentData().isValid() ? ComboBox1->currentData().toInt() : -1;
        if (type != 0 && type != 1) {
            reject();
            return;
        }
        // This one number goes into both the template's file name and the curno column below, so
        // the two must come from the same call.
        const int number = printing::NextStyleNumber(printDb, type);
        const QString fileName = printing::StyleFileName(type, number);
        const QString target = printing::StyleTemplatePath(AppDir, fileName);
        // A new style starts from the imported file, or from the factory template of its type when
        // nothing is imported.
        const QString source =
            ImportFile.isEmpty() ? printing::FactoryTemplatePath(AppDir, type) : ImportFile;
        if (!QFileInfo(source).isFile()) {
            ui::ShowInfo(QStringLiteral("模板报表文件不存在或丢失！"));
            return;
        }
        // Tested before the copy, so a refused name leaves no template file behind.
        if (printing::CountStyleNames(printDb, name, type) >= 1) {
            ui::ShowInfo(QStringLiteral("样式名称重复！"));
            Edit1->setFocus();
            return;
        }
        QString error;
        // The copy needs the target folder, which may not exist yet; mkpath also succeeds when it
        // does.
        QDir().mkpath(QFileInfo(target).absolutePath());
        // The template is in place before the row is appended, so a failed copy never lists a
        // style without its file.
        if (!printing::CopyFileReplacing(source, target, &error)) {
            ui::ShowInfo(QStringLiteral("保存失败！"));
            return;
        }
        DataSource1->Append();
        DataSource1->FieldByName(QStringLiteral("stylename")).SetValue(name);
        DataSource1->FieldByName(QStringLiteral("defaultstyle")).SetValue(CheckBox1->isChecked());
        DataSource1->FieldByName(QStringLiteral("DefaultName")).SetValue(printing::StyleKindName(type));
        DataSource1->FieldByName(QStringLiteral("MydefineName")).SetValue(Edit2->text());
        DataSource1->FieldByName(QStringLiteral("PrintFile")).SetValue(fileName);
        DataSource1->FieldByName(QStringLiteral("curno")).SetValue(number);
        DataSource1->FieldByName(QStringLiteral("type")).SetValue(type);
        DataSource1->FieldByName(QStringLiteral("flag1")).SetValue(0);
        // flag2 goes into the print request as its second element, 0 for receipt styles and 1 for
        // service styles, so it has to agree with type.
        DataSource1->FieldByName(QStringLiteral("flag2")).SetValue(type);
        DataSource1->FieldByName(QStringLiteral("qty")).SetValue(2);
        DataSource1->Post();
        accept();
    } catch (const dataset::DataSetError& e) {
        // Drops a half-made edit or append so that the list window gets the shared query back in
        // browse state. An error from the lookups before Edit or Append finds it in Browse already
        // and needs no Cancel.
        if (DataSource1->state() != dataset::DataSet::State::Browse && DataSource1->Active())
            DataSource1->Cancel();
        ui::ShowWarning(QStringLiteral("保存失败：%1").arg(e.message()));
    }
}
