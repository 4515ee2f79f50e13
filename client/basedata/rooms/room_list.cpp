#include "client/basedata/rooms/room_list.h"

#include "client/basedata/common/record_requests.h"
#include "client/basedata/rooms/room_conditions.h"
#include "client/basedata/rooms/room_editor.h"
#include "client/common/globals.h"
#include "client/connection/query.h"
#include "client/connection/request_buffers.h"
#include "client/common/rights.h"
#include "client/mainwindow/session_settings.h"
#include "client/widgets/batch_runner.h"
#include "platform/dataset/dataset.h"
#include "platform/ui/keys.h"
#include "platform/ui/messages.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QString kRightAdd = QStringLiteral("0100203");
const QString kRightEdit = QStringLiteral("0100204");
const QString kRightDelete = QStringLiteral("0100205");
const QString kRightExport = QStringLiteral("0100210");

// A right check with the refusal in an information box; true when granted.
bool checkRight(const QString& code, QWidget* parent)
{
    if (HasRight(code))
        return true;
    ui::ShowInfo(RightRefusedText(code), ui::kCaptionHint, parent);
    return false;
}

QToolButton* flatButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setAutoRaise(true);
    return b;
}

} // namespace

TForm_AA_Adr::TForm_AA_Adr(QWidget* owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("Form_AA_Adr"));
    setWindowTitle(QStringLiteral("房间目录"));
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(835, 500);
    if (MainClientWidth > 0 && MainClientHeight > 0)
        resize(std::max(835, MainClientWidth), std::max(500, MainClientHeight));

    // Top bar
    auto* panel2 = new QWidget(this);
    panel2->setObjectName(QStringLiteral("Panel2"));
    panel2->setFixedHeight(50);
    auto* top = new QHBoxLayout(panel2);
    auto* label6 = new QLabel(QStringLiteral("字段名："), panel2);
    label6->setObjectName(QStringLiteral("Label6"));
    ComboBox1 = new QComboBox(panel2);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->addItems({QStringLiteral("按编号查询"), QStringLiteral("按地址查询"),
                         QStringLiteral("按备注查询"), QStringLiteral("模糊查询"),
                         QStringLiteral("显示全部")});
    ComboBox1->setMaxVisibleItems(5);
    ComboBox1->installEventFilter(this);
    auto* label7 = new QLabel(QStringLiteral("条件："), panel2);
    label7->setObjectName(QStringLiteral("Label7"));
    Edit1 = new QLineEdit(panel2);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    SpeedButton3 = flatButton(panel2, "SpeedButton3", QStringLiteral("查询"));
    top->addWidget(label6);
    top->addWidget(ComboBox1);
    top->addWidget(label7);
    top->addWidget(Edit1);
    top->addWidget(SpeedButton3);
    top->addStretch(1);
    auto* panel3 = new QWidget(panel2);
    panel3->setObjectName(QStringLiteral("Panel3"));
    auto* buttons = new QHBoxLayout(panel3);
    buttons->setContentsMargins(0, 0, 0, 0);
    SpBtAdd = flatButton(panel3, "SpBtAdd", QStringLiteral("新增"));
    SpBtEdit = flatButton(panel3, "SpBtEdit", QStringLiteral("修改"));
    SpBtDelete = flatButton(panel3, "SpBtDelete", QStringLiteral("删除"));
    SpBtClose = flatButton(panel3, "SpBtClose", QStringLiteral("退出"));
    for (auto* b : {SpBtAdd, SpBtEdit, SpBtDelete, SpBtClose})
        buttons->addWidget(b);
    top->addWidget(panel3);

    // Left: the rental-state tree
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setFixedWidth(160);
    TreeView1 = new QTreeWidget();
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* root = new QTreeWidgetItem(TreeView1, {QStringLiteral("全部")});
    new QTreeWidgetItem(root, {QStringLiteral("未出租")});
    new QTreeWidgetItem(root, {QStringLiteral("已出租")});
    PageControl1->addTab(TreeView1, QStringLiteral("标志"));
    PageControl1->widget(0)->setObjectName(QStringLiteral("TabSheet1"));

    // Centre: the paged list
    widgets::PagedListOptions options;
    options.gridName = GridName;
    options.table = QStringLiteral("aa_adr a");
    options.order = QStringLiteral("adrid asc");
    options.hiddenFields = {{QStringLiteral("adrid"), widgets::HiddenField::Integer},
                            {QStringLiteral("tablecode"), widgets::HiddenField::Text},
                            {QStringLiteral("useflag"), widgets::HiddenField::Flag}};
    options.redFlagField = QStringLiteral("useflag");
    List = new widgets::TPagedList(options, this);
    ListView1 = List->ListView1;

    AutoResfreshPop1 = new QMenu(this);
    AutoResfreshPop1->setObjectName(QStringLiteral("AutoResfreshPop1"));
    List->addStandardActions(AutoResfreshPop1);
    AutoResfreshPop1->addSeparator()->setObjectName(QStringLiteral("MenuItem2"));
    auto addItem = [this](const char* name, const QString& caption, void (TForm_AA_Adr::*handler)()) {
        QAction* a = AutoResfreshPop1->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, handler);
    };
    addItem("N6", QStringLiteral("标记未出租"), &TForm_AA_Adr::N6Click);
    addItem("N7", QStringLiteral("标记已出租"), &TForm_AA_Adr::N7Click);
    AutoResfreshPop1->addSeparator()->setObjectName(QStringLiteral("N5"));
    addItem("MenuItem3", QStringLiteral("导出Excel"), &TForm_AA_Adr::N8Click);
    AutoResfreshPop1->addSeparator()->setObjectName(QStringLiteral("N1"));
    addItem("N4", QStringLiteral("表格列配置"), &TForm_AA_Adr::N4Click);

    auto* middle = new QHBoxLayout();
    middle->setContentsMargins(0, 0, 0, 0);
    middle->addWidget(PageControl1);
    middle->addWidget(List, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(panel2);
    layout->addLayout(middle, 1);

    connect(SpeedButton3, &QToolButton::clicked, this, &TForm_AA_Adr::SpeedButton3Click);
    connect(Edit1, &QLineEdit::returnPressed, this, &TForm_AA_Adr::SpeedButton3Click);
    connect(ComboBox1, &QComboBox::activated, this, [this](int) { ComboBox1Change(); });
    connect(TreeView1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem*, int) { TreeView1Click(); });
    connect(SpBtAdd, &QToolButton::clicked, this, &TForm_AA_Adr::SpBtAddClick);
    connect(SpBtEdit, &QToolButton::clicked, this, &TForm_AA_Adr::SpBtEditClick);
    connect(SpBtDelete, &QToolButton::clicked, this, &TForm_AA_Adr::SpBtDeleteClick);
    connect(SpBtClose, &QToolButton::clicked, this, &QWidget::close);
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem*, int) { SpBtEditClick(); });
    connect(ListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { AutoResfreshPop1->popup(ListView1->viewport()->mapToGlobal(pos)); });

    // The columns come from the layout as the window is made.
    List->initListColumns();
}

void TForm_AA_Adr::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TForm_AA_Adr::FormShow()
{
    List->loadFirstPage(QStringLiteral("adrid>0"));
    ComboBox1->setCurrentIndex(0);
    Edit1->setFocus();
    TreeView1->expandAll();
}

void TForm_AA_Adr::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TForm_AA_Adr::eventFilter(QObject* watched, QEvent* event)
{
    // Enter in the mode box moves on to the keyword.
    if (watched == ComboBox1 && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (ui::isEnterKey(key->key())) {
            Edit1->setFocus();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

int TForm_AA_Adr::selectedTreeNode() const
{
    const auto items = TreeView1->selectedItems();
    if (items.isEmpty())
        return rooms::NoNode;
    QTreeWidgetItem* item = items.first();
    if (!item->parent())
        return rooms::AllRooms;
    return item->parent()->indexOfChild(item) + 1;
}

void TForm_AA_Adr::TreeView1Click()
{
    const int node = selectedTreeNode();
    if (node == rooms::NoNode)
        return;
    List->loadFirstPage(rooms::RoomTreeCondition(node));
}

void TForm_AA_Adr::SpeedButton3Click()
{
    const QString condition =
        rooms::RoomSearchCondition(ComboBox1->currentIndex(), Edit1->text(), selectedTreeNode());
    if (condition.isNull())
        return;
    List->loadFirstPage(condition);
    Edit1->setFocus();
    Edit1->setCursorPosition(Edit1->text().size());
}

void TForm_AA_Adr::ComboBox1Change()
{
    if (ComboBox1->currentText() == QStringLiteral("显示全部"))
        List->loadFirstPage(rooms::RoomShowAllCondition(selectedTreeNode()));
    Edit1->setFocus();
}

void TForm_AA_Adr::openEditor(int editMode)
{
    TForm_AA_Adr_Edit1 editor(this);
    editor.EditMode = editMode;
    editor.OwnerListView = ListView1;
    editor.CurItem = editMode != 0 ? ListView1->selectedRow() : nullptr;
    editor.exec();
}

void TForm_AA_Adr::SpBtAddClick()
{
    if (!checkRight(kRightAdd, this))
        return;
    openEditor(0);
}

void TForm_AA_Adr::SpBtEditClick()
{
    if (!ListView1->selectedRow())
        return;
    if (!checkRight(kRightEdit, this))
        return;
    openEditor(1);
}

void TForm_AA_Adr::SpBtDeleteClick()
{
    if (!checkRight(kRightDelete, this))
        return;
    if (ListView1->checkedCount() == 0 && !ListView1->selectedRow())
        return;
    if (!ui::AskYesNo(QStringLiteral("是否确定删除？"), ui::kCaptionAsk, this))
        return;
    widgets::BatchOptions options;
    options.order = widgets::BatchOrder::BottomUp;
    options.labelField = QStringLiteral("tablecode");
    options.errorReason = QStringLiteral("删除失败！");
    widgets::RunBatch(
        ListView1, this,
        [](QTreeWidgetItem* row) {
            RequestArray = basedata::DeleteRequest(
                QStringLiteral("aa_adr"), QStringLiteral("adrid=") + widgets::TPagedListView::hiddenValue(
                                                                         row, QStringLiteral("adrid")));
            ReplyArray = ServerProxy->AA_Delete1(RequestArray);
            const QString message = ReplyArray.text(0);
            return message.isEmpty() ? widgets::BatchRowResult::done(true)
                                     : widgets::BatchRowResult::failed(message);
        },
        options);
    List->selectFirstRow();
}

void TForm_AA_Adr::UpdateCheckedRows(const QString& setText)
{
    widgets::BatchOptions options;
    options.order = widgets::BatchOrder::TopDown;
    options.labelField = QStringLiteral("tablecode");
    options.errorReason = QStringLiteral("修改失败！");
    options.successMessage = QStringLiteral("修改成功！");
    const QString fieldList = List->fieldList();
    widgets::TPagedListView* list = ListView1;
    widgets::RunBatch(
        ListView1, this,
        [&](QTreeWidgetItem* row) {
            const QString where =
                QStringLiteral("adrid=") + widgets::TPagedListView::hiddenValue(row, QStringLiteral("adrid"));
            RequestArray = basedata::UpdateRequest(QStringLiteral("aa_adr"), setText, where,
                                                   QStringLiteral("adrid=0"), where);
            ReplyArray = ServerProxy->AA_Update1(RequestArray);
            if (!ReplyArray.text(0).isEmpty())
                return widgets::BatchRowResult::failed(QStringLiteral("修改失败！"));
            // The write stands even when the read-back fails: the row keeps its old text.
            if (RunDataSetQuery(0, QStringLiteral("aa_adr a"), fieldList, QStringLiteral("adrid asc"), 1,
                                where) &&
                ReplyDataSet) {
                try {
                    if (!ReplyDataSet->IsEmpty())
                        list->fillRow(row, *ReplyDataSet);
                } catch (const std::exception&) {
                }
                ReplyDataSet->Close();
            }
            return widgets::BatchRowResult::done();
        },
        options);
    List->updateRowPanels();
}

void TForm_AA_Adr::N4Click()
{
    if (!IsAdministrator()) {
        ui::ShowInfo(AdminRefusedText, ui::kCaptionHint, this);
        return;
    }
    List->runGridConfig(QStringLiteral("房间目录"));
}

void TForm_AA_Adr::N6Click()
{
    if (!checkRight(kRightEdit, this))
        return;
    UpdateCheckedRows(QStringLiteral("useflag=0"));
}

void TForm_AA_Adr::N7Click()
{
    if (!checkRight(kRightEdit, this))
        return;
    UpdateCheckedRows(QStringLiteral("useflag=1"));
}

void TForm_AA_Adr::N8Click()
{
    if (!checkRight(kRightExport, this))
        return;
    List->exportToExcel();
}
