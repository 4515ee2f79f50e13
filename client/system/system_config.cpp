/*
 * Edits two tables in one dialog, the settings rows of xt_accountset and the numbering rules of
 * xt_billconfig, and saves both in one server call. FormShow reads them into two client data sets;
 * a cell edit goes through the grid model to postSettingValue or postRuleValue, which refuse it or
 * post it locally. BitBtn4Click commits open cells, builds the request from the local changes and
 * sends it. A refused value is kept in m_refused and blocks saving until it is changed or given
 * up. The request arrays are shared globals, so building and sending belong together.
 */
#include "client/system/system_config.h"

#include "client/common/globals.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/query.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_error.h"
#include "client/connection/share_dm.h"
#include "client/system/dataset_grid.h"
#include "client/system/delta_sql.h"
#include "client/system/settings_rules.h"
#include "client/widgets/window_frame.h"
#include "platform/ui/messages.h"
#include "protocol/changed_since.h"

#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QComboBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

using systemwindows::DataSetGridDelegate;
using systemwindows::DataSetGridModel;
using systemwindows::GridColumn;

namespace {

// Blanks and control characters off both ends, as the input box's answer is taken.
QString trimControls(const QString& text)
{
    // Characters up to code 32 count as blank, so a tab, a line break and a space all go, while
    // the full-width space stays. A text of blanks only ends with start equal to end and gives an
    // empty string.
    int start = 0;
    int end = text.size();
    while (start < end && text.at(start) <= QLatin1Char(' '))
        ++start;
    while (end > start && text.at(end - 1) <= QLatin1Char(' '))
        --end;
    return text.mid(start, end - start);
}

GridColumn column(const QString& caption, const QString& field, int width, bool readOnly)
{
    GridColumn c;
    c.caption = caption;
    c.field = field;
    c.width = width;
    c.readOnly = readOnly;
    return c;
}

QTableView* makeGrid(QWidget* parent, const QString& name)
{
    auto* grid = new QTableView(parent);
    grid->setObjectName(name);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Single cells are selected, not rows, because the edit button acts on the current cell's
    // column.
    grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    // A double click toggles flags; it never opens a cell editor.
    grid->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::SelectedClicked);
    grid->verticalHeader()->setDefaultSectionSize(22);
    grid->verticalHeader()->setMinimumWidth(22);
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    return grid;
}

// Needs the model to be set on the grid already, since the header has no columns before that. A
// width of 0 leaves the default, as for 单据代号 and 分隔符.
void applyWidths(QTableView* grid, const DataSetGridModel* model)
{
    for (int c = 0; c < model->columnCount(); ++c)
        if (model->column(c).width > 0)
            grid->setColumnWidth(c, model->column(c).width);
}

// Opens a "MyDSP" client data set on the rows a read prepared.
void readInto(dataset::ClientDataSet& data, const QString& table, const QString& order, const QString& where)
{
    RequestBuffersReset reset;
    RequestArray = connection::JsonArray(DataSetRequest(0, table, QStringLiteral("*"), order, 1, where));
    // Closed before the request, so a failed read leaves the data set closed and not showing old
    // rows as if they were new.
    data.Close();
    if (!ServerProxy)
        throw connection::ServerCallError(connection::ServerCallError::Kind::LostConnection,
                                          QStringLiteral("未连接服务器"));
    // The call prepares the rows and Open then fetches them, so no other read may come between the
    // two.
    ServerProxy->AA_GetPackData(RequestArray);
    data.Open();
}

} // namespace

TForm_XT_Config::TForm_XT_Config(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form_XT_Config"));
    setWindowTitle(QStringLiteral("系统设置"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setFixedSize(829, 475);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(12);
    setFont(f);

    // Both data sets use the same provider name, which is why readInto finishes opening one before
    // the other is requested. Without ShareDM1 they get no remote server.
    for (dataset::ClientDataSet* data : {&ClientDataSet2, &ClientDataSet6}) {
        data->setProviderName(QStringLiteral("MyDSP"));
        if (ShareDM1)
            data->setRemoteServer(&ShareDM1->ShareDSPConn);
    }

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    TabSheet3 = new QWidget;
    TabSheet3->setObjectName(QStringLiteral("TabSheet3"));
    PageControl1->addTab(TabSheet1, QStringLiteral("功能设置"));
    PageControl1->addTab(TabSheet3, QStringLiteral("编号配置"));

    DBGridEh2 = makeGrid(TabSheet1, QStringLiteral("DBGridEh2"));
    DBGridEh6 = makeGrid(TabSheet3, QStringLiteral("DBGridEh6"));
    for (auto [page, grid] : {std::pair{TabSheet1, DBGridEh2}, std::pair{TabSheet3, DBGridEh6}}) {
        auto* l = new QVBoxLayout(page);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(grid);
    }

    QVector<GridColumn> settingsColumns{
        column(QStringLiteral("功能名称"), QStringLiteral("name"), 245, true),
        column(QStringLiteral("值"), QStringLiteral("cfgvalues"), 200, false),
        column(QStringLiteral("说明"), QStringLiteral("remark"), 330, true),
    };
    // Index 1 is the 值 column here, in the line below and in the keepRefused call; moving the
    // column means changing all three.
    settingsColumns[1].hasEditButton = true;
    settingsColumns[1].maxLength = kSettingValueWidth;
    m_settingsModel = new DataSetGridModel(
        ClientDataSet2, settingsColumns,
        [this](int row, const GridColumn&, const QString& text) {
            QString refusal;
            // The model calls this when a cell is committed. Only a refusal needs more work: the
            // typed text is remembered and its cell is opened again.
            if (!postSettingValue(row, text, &refusal))
                keepRefused(DBGridEh2, row, 1, text, refusal);
        },
        this);

    QVector<GridColumn> ruleColumns{
        column(QStringLiteral("单据类型"), QStringLiteral("billtype"), 100, true),
        column(QStringLiteral("单据代号"), QStringLiteral("billmark"), 0, false),
        column(QStringLiteral("编号方式"), QStringLiteral("codetype"), 90, false),
        column(QStringLiteral("分隔符"), QStringLiteral("separator"), 0, false),
        column(QStringLiteral("起始编号"), QStringLiteral("startno"), 100, false),
        column(QStringLiteral("编号按部门生成"), QStringLiteral("departmentlimit"), 90, true),
        column(QStringLiteral("日期包含分隔符"), QStringLiteral("dateseparator"), 90, true),
        column(QStringLiteral("例子"), QStringLiteral("example"), 200, true),
    };
    // These indexes follow the order of the list above. The two mark columns are read-only for
    // typing and change only by a double click.
    ruleColumns[1].maxLength = 8;
    ruleColumns[2].pickList = CodeTypes();
    ruleColumns[3].pickList = Separators();
    ruleColumns[3].maxLength = 1;
    ruleColumns[4].pickList = StartNumbers();
    ruleColumns[5].mark = true;
    ruleColumns[6].mark = true;
    m_rulesModel = new DataSetGridModel(
        ClientDataSet6, ruleColumns,
        [this](int row, const GridColumn& c, const QString& text) {
            QString refusal;
            // The callback gets the column's description but not its position, so the position is
            // looked up by field name for keepRefused.
            if (!postRuleValue(row, c.field, text, &refusal))
                for (int k = 0; k < m_rulesModel->columnCount(); ++k)
                    if (m_rulesModel->column(k).field == c.field)
                        keepRefused(DBGridEh6, row, k, text, refusal);
        },
        this);

    // The models are set before applyWidths runs below, which relies on the columns being there.
    DBGridEh2->setModel(m_settingsModel);
    DBGridEh6->setModel(m_rulesModel);
    m_settingsDelegate = new DataSetGridDelegate(this);
    m_settingsDelegate->onEditButton = [this] { DBGridEh2EditButtonClick(); };
    m_rulesDelegate = new DataSetGridDelegate(this);
    DBGridEh2->setItemDelegate(m_settingsDelegate);
    DBGridEh6->setItemDelegate(m_rulesDelegate);
    applyWidths(DBGridEh2, m_settingsModel);
    applyWidths(DBGridEh6, m_rulesModel);
    connect(DBGridEh2, &QTableView::doubleClicked, this, &TForm_XT_Config::DBGridEh2DblClick);
    connect(DBGridEh6, &QTableView::doubleClicked, this, &TForm_XT_Config::DBGridEh6DblClick);

    auto* Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(45);
    BitBtn4 = new QPushButton(QStringLiteral("保存(&S)"), Panel1);
    BitBtn4->setObjectName(QStringLiteral("BitBtn4"));
    BitBtn4->setGeometry(613, 7, 100, 30);
    BitBtn1 = new QPushButton(QStringLiteral("退出(&C)"), Panel1);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(721, 7, 100, 30);
    // Keeps Enter in the dialog from pressing a button, so ending a cell edit cannot save or close
    // the window by accident.
    BitBtn4->setAutoDefault(false);
    BitBtn1->setAutoDefault(false);
    connect(BitBtn4, &QPushButton::clicked, this, &TForm_XT_Config::BitBtn4Click);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::close);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(PageControl1, 1);
    layout->addWidget(Panel1);
    PageControl1->setCurrentWidget(TabSheet1);

    // Held as a replaceable function, so the question can be answered without a dialog. No value
    // means cancelled, which differs from an empty answer.
    AskInputValue = [this]() -> std::optional<QString> {
        bool ok = false;
        const QString text = QInputDialog::getText(this, QStringLiteral("输入值"), QStringLiteral("值："),
                                                   QLineEdit::Normal, {}, &ok);
        if (!ok)
            return std::nullopt;
        return text;
    };
    AskFolder = [this]() -> std::optional<QString> {
        const QString start = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        const QString dir =
            QFileDialog::getExistingDirectory(this, QStringLiteral("请选择存放图片的目录"), start,
                                              QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
        // The folder dialog reports a cancel as an empty path; it is turned into no value here,
        // the same sign AskInputValue uses.
        if (dir.isEmpty())
            return std::nullopt;
        return QDir::toNativeSeparators(dir);
    };
    widgets::OnFirstShow(this, [this] { FormShow(); });
    connect(&m_saveAction, &connection::WriteAction::unsettledChanged, this, &TForm_XT_Config::showUnsettled);
    // Settled after the window closed, the save still reaches the session's
    // settings: the main window reads them again.
    m_saveAction.setRecord(QStringLiteral("xt_accountset"));
    // The server answers again: the lost save is settled without a press.
    connect(&m_saveAction, &connection::WriteAction::serverAnswers, this, [this] { sendSave(true); });
}

TForm_XT_Config::~TForm_XT_Config()
{
    // The grids read the data sets, which go before the widgets: a window
    // destroyed while shown with a cell open (a refused value) would lay
    // the cell's editor out from them as it hides.
    delete PageControl1;
}

// Runs on the first show and again after a save refused because the stored rows have changed.
// Reading again drops the local edits in both grids.
void TForm_XT_Config::FormShow()
{
    m_loaded = false;
    try {
        readInto(ClientDataSet2, QStringLiteral("xt_accountset"), QStringLiteral("remark asc,cfgkey asc"),
                 QStringLiteral("typeflag=0"));
        readInto(ClientDataSet6, QStringLiteral("xt_billconfig"), QStringLiteral("billconfigid asc"),
                 QString());
        // Set only after both reads, so a failure in either one keeps the save button off and
        // makes BitBtn4Click return at once.
        m_loaded = true;
    } catch (...) {
        // Shown below: a window over half-read settings must not save.
    }
    refreshGrids();
    BitBtn4->setEnabled(m_loaded);
    if (!m_loaded)
        ui::ShowInfo(QStringLiteral("读取系统设置失败，不能保存！"), ui::kCaptionHint, this);
}

void TForm_XT_Config::refreshGrids()
{
    m_settingsModel->reload();
    m_rulesModel->reload();
}

// Called by hand between Edit and Post, by postSettingValue and commitOpenEditors; a new place
// that posts must call it too, or uncorrected values get through.
void TForm_XT_Config::ClientDataSet2BeforePost()
{
    dataset::FieldRef value = ClientDataSet2.FieldByName(QStringLiteral("cfgvalues"));
    const int id = ClientDataSet2.FieldByName(QStringLiteral("accountsetid")).AsInteger();
    const QString remark = ClientDataSet2.FieldByName(QStringLiteral("remark")).AsString();
    const QString corrected = CorrectSettingValue(id, remark, value.AsString());
    // A null cell is written even when its text needs no correction, so the posted value is a
    // string and no longer null.
    if (corrected != value.AsString() || value.IsNull())
        value.SetAsString(corrected);
}

// Corrects the pattern and start number first and then builds the sample from the corrected
// values, so the sample matches the rule being posted. It uses today's date.
void TForm_XT_Config::ClientDataSet6BeforePost()
{
    auto field = [this](const char* name) { return ClientDataSet6.FieldByName(QLatin1String(name)); };
    const QString codeType = CorrectCodeType(field("codetype").AsString());
    const QString startNo = CorrectStartNo(field("startno").AsString());
    if (field("codetype").AsString() != codeType)
        field("codetype").SetAsString(codeType);
    if (field("startno").AsString() != startNo)
        field("startno").SetAsString(startNo);
    field("example").SetAsString(BillNumberSample(field("billmark").AsString(), codeType,
                                                  field("separator").AsString(), startNo,
                                                  field("dateseparator").AsBoolean(), QDate::currentDate()));
}

// Returns false only for a refusal. A closed data set or a missing row also gives true, because
// there is no typed value to keep and no cell to open again.
bool TForm_XT_Config::postSettingValue(int row, const QString& value, QString* refused)
{
    if (!ClientDataSet2.Active() || !ClientDataSet2.MoveBy(row))
        return true;
    // A value the setting's 说明 does not allow is refused, and the cell
    // keeps the value it had.
    const QString refusal =
        SettingValueRefusal(ClientDataSet2.FieldByName(QStringLiteral("accountsetid")).AsInteger(),
                            ClientDataSet2.FieldByName(QStringLiteral("name")).AsString(),
                            ClientDataSet2.FieldByName(QStringLiteral("remark")).AsString(), value);
    if (!refusal.isEmpty()) {
        ui::ShowInfo(refusal, ui::kCaptionHint, this);
        if (refused)
            *refused = refusal;
        return false;
    }
    ClientDataSet2.Edit();
    ClientDataSet2.FieldByName(QStringLiteral("cfgvalues")).SetAsString(value);
    // The value passed the refusal check as typed; this step may still change it, for example by
    // rewriting the page size from its number.
    ClientDataSet2BeforePost();
    ClientDataSet2.Post();
    m_settingsModel->rowChanged(row);
    return true;
}

// Only a start number can be refused. A pattern outside the list is not: ClientDataSet6BeforePost
// turns it into 自定义.
bool TForm_XT_Config::postRuleValue(int row, const QString& field, const QVariant& value, QString* refused)
{
    if (!ClientDataSet6.Active() || !ClientDataSet6.MoveBy(row))
        return true;
    // A start number outside the list would become 0001 on the post, behind
    // the operator's back: it is refused instead, and the cell keeps its value.
    if (field == QLatin1String("startno") && !StartNumbers().contains(value.toString())) {
        const QString refusal =
            QStringLiteral("起始编号只能是%1中的一个！").arg(StartNumbers().join(QStringLiteral("、")));
        ui::ShowInfo(refusal, ui::kCaptionHint, this);
        if (refused)
            *refused = refusal;
        return false;
    }
    ClientDataSet6.Edit();
    // Set as a variant, so the mark columns can pass a bool and the typed columns a text through
    // the same path.
    ClientDataSet6.FieldByName(field).SetValue(value);
    ClientDataSet6BeforePost();
    ClientDataSet6.Post();
    // The whole row is reported as changed, because the sample in its last column may change with
    // any field of the rule.
    m_rulesModel->rowChanged(row);
    return true;
}

namespace {

// Finds the text line in the kinds of cell editor the grids use: a pick list, a plain line, or a
// composite holding a line named ValueText. It gives null when no editor is open, which callers
// take as a closed cell.
QLineEdit* editorLine(QWidget* editor)
{
    if (!editor)
        return nullptr;
    if (auto* box = qobject_cast<QComboBox*>(editor))
        return box->lineEdit();
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        return line;
    return editor->findChild<QLineEdit*>(QStringLiteral("ValueText"));
}

} // namespace

void TForm_XT_Config::keepRefused(QTableView* grid, int row, int column, const QString& text,
                                  const QString& refusal)
{
    // The last member, reopened, starts false: the refusal is recorded at once but its cell is not
    // open yet. refusalStands relies on this to tell the two stages apart.
    m_refused = {grid, row, column, text, refusal, false};
    // The cell's editor is closing as the value is refused: it opens again
    // once it has closed, holding what was typed, for the operator to mend.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The call is queued, so by now the refusal may have been cleared, or an earlier
            // queued call may have reopened the cell already.
            if (!m_refused.grid || m_refused.reopened)
                return;
            const QModelIndex cell = m_refused.grid->model()->index(m_refused.row, m_refused.column);
            QLineEdit* line = nullptr;
            if (isVisible()) {
                // The cell's page is brought to the front first, as the operator may have left the
                // cell by changing the tab.
                PageControl1->setCurrentWidget(m_refused.grid == DBGridEh2 ? TabSheet1 : TabSheet3);
                m_refused.grid->setCurrentIndex(cell);
                m_refused.grid->edit(cell);
                line = editorLine(m_refused.grid->indexWidget(cell));
            }
            // Without a cell editor to hold it, the refused value is gone.
            if (!line) {
                m_refused = {};
                return;
            }
            // The new editor starts with the stored value, so the refused text has to be put back
            // over it.
            line->setText(m_refused.text);
            line->setFocus();
            m_refused.reopened = true;
        },
        Qt::QueuedConnection);
}

// Tells whether a save must wait. For example, a start number "00" still standing in its reopened
// cell gives true and the message again; once the cell reads "001" the refusal is dropped and the
// commit judges the new text.
bool TForm_XT_Config::refusalStands()
{
    if (!m_refused.grid)
        return false;
    if (m_refused.reopened) {
        // The editor is looked up afresh each time instead of being stored, because closing the
        // cell destroys it.
        const QModelIndex cell = m_refused.grid->model()->index(m_refused.row, m_refused.column);
        QLineEdit* line = editorLine(m_refused.grid->indexWidget(cell));
        // Given up (Esc) or typed over: the refusal no longer stands.
        if (!line || line->text() != m_refused.text) {
            m_refused = {};
            return false;
        }
        PageControl1->setCurrentWidget(m_refused.grid == DBGridEh2 ? TabSheet1 : TabSheet3);
        line->setFocus();
        // Told when the cell was left, the refusal is told again at the
        // save it holds: a save that did nothing without a word would pass
        // for done. One not yet reopened was told a moment ago, as the
        // cell was left for this very save.
        ui::ShowInfo(m_refused.refusal, ui::kCaptionHint, this);
    }
    return true;
}

// Toggles only rows whose remark marks them as yes/no. "0" becomes "1" and any other value becomes
// "0"; a refusal is shown but not kept, since nothing was typed.
void TForm_XT_Config::DBGridEh2DblClick(const QModelIndex& index)
{
    if (!index.isValid() || m_settingsModel->column(index.column()).field != QLatin1String("cfgvalues"))
        return;
    if (!ClientDataSet2.MoveBy(index.row()))
        return;
    if (ClientDataSet2.FieldByName(QStringLiteral("remark")).AsString() != kFlagRemark)
        return;
    const QString now = ClientDataSet2.FieldByName(QStringLiteral("cfgvalues")).AsString();
    postSettingValue(index.row(), now == QLatin1String("0") ? QStringLiteral("1") : QStringLiteral("0"));
}

void TForm_XT_Config::DBGridEh6DblClick(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    const GridColumn& c = m_rulesModel->column(index.column());
    // Only mark columns toggle; a double click on the other columns does nothing.
    if (!c.mark || !ClientDataSet6.MoveBy(index.row()))
        return;
    const bool set = ClientDataSet6.FieldByName(c.field).AsBoolean();
    // The result can be ignored: the one field postRuleValue refuses is startno, which is no mark
    // column.
    postRuleValue(index.row(), c.field, !set);
}

// The remark decides what the button asks for: a folder for the server path row, a typed value for
// the others. Both ways end in postSettingValue, so the same checks apply as for typing in the
// cell.
void TForm_XT_Config::DBGridEh2EditButtonClick()
{
    const QModelIndex index = DBGridEh2->currentIndex();
    if (!index.isValid() || m_settingsModel->column(index.column()).field != QLatin1String("cfgvalues"))
        return;
    if (!ClientDataSet2.MoveBy(index.row()))
        return;
    if (ClientDataSet2.FieldByName(QStringLiteral("remark")).AsString() == kFolderRemark) {
        const std::optional<QString> folder = AskFolder ? AskFolder() : std::nullopt;
        if (!folder)
            return;
        if (folder->isEmpty()) {
            ui::ShowInfo(QStringLiteral("路径不能为空，请重新选择！"), ui::kCaptionHint, this);
            return;
        }
        // At most 100 characters pass. With the separator added below, the stored path has up to
        // 101, well within the column's 200.
        if (folder->size() >= 101) {
            ui::ShowInfo(QStringLiteral("路径太长，请重新选择！"), ui::kCaptionHint, this);
            return;
        }
        postSettingValue(index.row(), *folder + QDir::separator());
        return;
    }
    const std::optional<QString> answer = AskInputValue ? AskInputValue() : std::nullopt;
    // A cancelled question and an answer of blanks both end as an empty string and change nothing,
    // so this button cannot clear a value. The length is checked after trimming: 200 characters
    // pass and 201 are refused.
    const QString value = trimControls(answer.value_or(QString()));
    // The column holds no more: a longer value is refused, not cut.
    if (value.size() > kSettingValueWidth) {
        ui::ShowInfo(QStringLiteral("值太长，最多%1个字符，请重新输入！").arg(kSettingValueWidth),
                     ui::kCaptionHint, this);
        return;
    }
    if (!value.isEmpty())
        postSettingValue(index.row(), value);
}

void TForm_XT_Config::commitOpenEditors()
{
    // Committing sends the open cell's text through the model's callback, which can refuse it.
    // That is why BitBtn4Click asks refusalStands again after this method.
    m_settingsDelegate->commitOpenEditor();
    m_rulesDelegate->commitOpenEditor();
    // A data set still in edit state holds a change not yet posted. It is corrected and posted
    // here so that the request built next includes it.
    for (dataset::ClientDataSet* data : {&ClientDataSet2, &ClientDataSet6})
        if (data->state() == dataset::DataSet::State::Edit) {
            if (data == &ClientDataSet2)
                ClientDataSet2BeforePost();
            else
                ClientDataSet6BeforePost();
            data->Post();
        }
}

// Fills the shared request arrays from the local changes and returns the number of changed rows; 0
// tells the caller there is nothing to send.
int TForm_XT_Config::BuildSaveRequest()
{
    RequestArrays[1] = connection::JsonArray::empty();
    for (const QString& element :
         {QStringLiteral("100"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QString(),
          QString(), QString(), FormatInt(OperatorId), QString(), QStringLiteral("2")})
        AddRequestString(RequestArrays[1], element);
    RequestArrays[3] = connection::JsonArray::empty();
    RequestArrays[5] = connection::JsonArray::empty();
    RequestArrays[7] = connection::JsonArray::empty();

    int rows = 0;
    const std::pair<const dataset::DataSet*, QString> groups[] = {
        {&ClientDataSet2, QStringLiteral("accountsetid")},
        {&ClientDataSet6, QStringLiteral("billconfigid")},
    };
    // Counts are added once per data set, settings first, while the statement lists are taken
    // after the loop. With two changed settings and one changed rule, array 5 gets "2" and "1",
    // and the result is 3. Changing the order of the groups changes which count belongs to which
    // table.
    for (const auto& [data, key] : groups) {
        // With the values read: a row another administrator saved since
        // this window read it is refused, not written over. The sample is
        // the server's, built again from the rule as stored.
        DeltaToSqlLists(*data, key, true, {QStringLiteral("example")});
        AddRequestString(RequestArrays[3], FormatInt(InsertSqlCount));
        AddRequestString(RequestArrays[5], FormatInt(UpdateSqlCount));
        AddRequestString(RequestArrays[7], FormatInt(DeleteSqlCount));
        rows += InsertSqlCount + UpdateSqlCount + DeleteSqlCount;
    }
    RequestArrays[4] = connection::JsonArray(InsertSqlList);
    RequestArrays[6] = connection::JsonArray(UpdateSqlList);
    RequestArrays[8] = connection::JsonArray(DeleteSqlList);
    return rows;
}

// Locks both grids by disabling the tab widget. The save button sits on the panel below it and
// stays usable for asking the server again.
void TForm_XT_Config::showUnsettled(bool unsettled)
{
    PageControl1->setEnabled(!unsettled);
    BitBtn4->setToolTip(unsettled ? QStringLiteral("上一次保存的结果尚未确定，按此向服务器核对。")
                                  : QString());
}

void TForm_XT_Config::BitBtn4Click()
{
    if (!m_loaded)
        return;
    // An unsettled save is sent again as it was: the grids are locked.
    if (!m_saveAction.unsettled()) {
        // A value refused in its cell is still the operator's: nothing is
        // saved until it is mended or given up.
        if (refusalStands())
            return;
        // Comes before the request is built, because text still in an open cell is not yet part of
        // the data sets.
        commitOpenEditors();
        if (refusalStands())
            return;
        // With no changes the window closes without a server call, and Saved is left as it was.
        if (BuildSaveRequest() == 0) {
            ResetRequestBuffers();
            close();
            return;
        }
        // A save of an earlier window still without its answer goes first:
        // sent later, it would undo this one.
        SettleHandedOverWrites();
    }
    sendSave();
}

void TForm_XT_Config::sendSave(bool quiet)
{
    try {
        const connection::WriteScope scope(m_saveAction);
        if (!ServerProxy)
            throw connection::ServerCallError(connection::ServerCallError::Kind::LostConnection,
                                              QStringLiteral("未连接服务器"));
        ReplyArray =
            ServerProxy->AA_EditBill(RequestArrays[1], RequestArrays[3], RequestArrays[4], RequestArrays[5],
                                     RequestArrays[6], RequestArrays[7], RequestArrays[8]);
        // A reply without any element says neither accepted nor refused, so it is handled like a
        // lost connection and not like a success.
        if (ReplyArray.count() < 1)
            throw connection::ServerCallError(connection::ServerCallError::Kind::LostConnection,
                                              QStringLiteral("应答格式错误"));
        const QString message = ReplyArray.text(0);
        // The message is copied out first, so the shared buffers can be emptied before a message
        // box keeps the window waiting.
        ResetRequestBuffers();
        if (!message.isEmpty()) {
            ui::ShowInfo(message, ui::kCaptionHint, this);
            // Changed by another administrator since it was read: the
            // window shows the settings as stored, for the edits to be made
            // again on them.
            if (protocol::isChangedSinceRefusal(message)) {
                // The remembered refusal points to a row by its position, which may be a different
                // row after FormShow has read the table again.
                m_refused = {};
                FormShow();
            }
            return;
        }
        // Set only on acceptance and before closing, so code that looks at it once the window has
        // closed can tell a save from a plain exit.
        Saved = 1;
        close();
    } catch (...) {
        ResetRequestBuffers();
        // A resend started by the server answering again stays silent while the outcome is still
        // unknown; other failures are shown, and the window stays open with its edits.
        if (quiet && m_saveAction.unsettled())
            return;
        ui::ShowInfo(connection::WriteFailureText(std::current_exception(), QStringLiteral("保存失败！")),
                     ui::kCaptionHint, this);
    }
}
