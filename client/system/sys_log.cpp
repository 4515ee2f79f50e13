#include "client/system/sys_log.h"

#include "client/common/export_list.h"
#include "client/common/globals.h"
#include "client/common/request_buffers.h"
#include "client/common/sql_text.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QString kCaption = QStringLiteral("系统日志");

// Texts compared unit by unit with a-z taken as A-Z; the shorter first when
// one starts the other.
int compareText(const QString& a, const QString& b)
{
    const int n = std::min(a.size(), b.size());
    for (int i = 0; i < n; ++i) {
        ushort x = a.at(i).unicode();
        ushort y = b.at(i).unicode();
        if (x >= 'a' && x <= 'z')
            x -= 32;
        if (y >= 'a' && y <= 'z')
            y -= 32;
        if (x != y)
            return int(x) - int(y);
    }
    return int(a.size()) - int(b.size());
}

QToolButton* flatButton(const QString& text, const QString& name, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setObjectName(name);
    b->setAutoRaise(true);
    return b;
}

} // namespace

class TForm_XT_SysLog::Panels : public StatusPanels
{
public:
    explicit Panels(QWidget* parent)
    {
        for (int i = 0; i < 5; ++i) {
            auto* label = new QLabel(parent);
            label->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
            label->setFixedWidth(105);
            labels.append(label);
        }
    }
    int panelCount() const override { return labels.size(); }
    QString panelText(int index) const override
    {
        return labels.value(index) ? labels[index]->text() : QString();
    }
    void setPanelText(int index, const QString& text) override
    {
        if (index >= 0 && index < labels.size())
            labels[index]->setText(text);
    }
    QVector<QLabel*> labels;
};

TForm_XT_SysLog::TForm_XT_SysLog(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Form_XT_SysLog"));
    setWindowTitle(kCaption);
    resize(827, 473);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(12);
    setFont(f);

    auto* top = new QWidget(this);
    top->setFixedHeight(50);
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(10, 0, 5, 0);
    topLayout->addWidget(new QLabel(QStringLiteral("请输入查询关键词："), top));
    Edit1 = new QLineEdit(top);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setFixedWidth(102);
    topLayout->addWidget(Edit1);
    SpeedButton3 = flatButton(QStringLiteral("查询"), QStringLiteral("SpeedButton3"), top);
    SpeedButton3->setFixedSize(65, 24);
    topLayout->addWidget(SpeedButton3);
    topLayout->addStretch(1);
    SpBtClose = flatButton(QStringLiteral("退出"), QStringLiteral("SpBtClose"), top);
    SpBtClose->setFixedSize(65, 24);
    topLayout->addWidget(SpBtClose);

    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setAlternatingRowColors(true);
    ListView1->setToolTip(QStringLiteral("单击右键操作"));
    ListView1->setHeaderLabels({QStringLiteral("操作员"), QStringLiteral("操作时间"),
                                QStringLiteral("单据编号"), QStringLiteral("事件")});
    const int widths[] = {120, 145, 145, 300};
    for (int c = 0; c < 4; ++c)
        ListView1->setColumnWidth(c, widths[c]);
    ListView1->header()->setSectionsClickable(true);
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    QAction* refresh = PopupMenu1->addAction(QStringLiteral("刷新"));
    refresh->setObjectName(QStringLiteral("N6"));
    refresh->setShortcut(Qt::Key_F5);
    refresh->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(refresh);
    PopupMenu1->addSeparator();
    QAction* exportList = PopupMenu1->addAction(QStringLiteral("导出Excel"));
    exportList->setObjectName(QStringLiteral("N8"));
    connect(refresh, &QAction::triggered, this, &TForm_XT_SysLog::N6Click);
    connect(exportList, &QAction::triggered, this, &TForm_XT_SysLog::N8Click);
    connect(ListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(ListView1->viewport()->mapToGlobal(at)); });

    auto* bottom = new QWidget(this);
    bottom->setFixedHeight(21);
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->setSpacing(0);
    m_panels = new Panels(bottom);
    for (QLabel* label : m_panels->labels)
        bottomLayout->addWidget(label);
    bottomLayout->addStretch(1);
    SpBtFirst = flatButton(QStringLiteral("首页"), QStringLiteral("SpBtFirst"), bottom);
    SpBtPrior = flatButton(QStringLiteral("上一页"), QStringLiteral("SpBtPrior"), bottom);
    SpBtNext = flatButton(QStringLiteral("下一页"), QStringLiteral("SpBtNext"), bottom);
    SpBtLast = flatButton(QStringLiteral("尾页"), QStringLiteral("SpBtLast"), bottom);
    SpBtAll = flatButton(QStringLiteral("全部"), QStringLiteral("SpBtAll"), bottom);
    for (QToolButton* b : {SpBtFirst, SpBtPrior, SpBtNext, SpBtLast, SpBtAll}) {
        b->setStyleSheet(QStringLiteral("color: blue"));
        bottomLayout->addWidget(b);
    }
    m_panels->setPanelText(0, QStringLiteral("总记录："));
    m_panels->setPanelText(1, QStringLiteral("总页数："));
    m_panels->setPanelText(2, QStringLiteral("当前页："));
    updateRowPanels();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(top);
    layout->addWidget(ListView1, 1);
    layout->addWidget(bottom);

    connect(SpeedButton3, &QToolButton::clicked, this, &TForm_XT_SysLog::SpeedButton3Click);
    connect(Edit1, &QLineEdit::returnPressed, this, &TForm_XT_SysLog::SpeedButton3Click);
    connect(SpBtClose, &QToolButton::clicked, this, &QWidget::close);
    connect(SpBtFirst, &QToolButton::clicked, this, &TForm_XT_SysLog::SpBtFirstClick);
    connect(SpBtPrior, &QToolButton::clicked, this, &TForm_XT_SysLog::SpBtPriorClick);
    connect(SpBtNext, &QToolButton::clicked, this, &TForm_XT_SysLog::SpBtNextClick);
    connect(SpBtLast, &QToolButton::clicked, this, &TForm_XT_SysLog::SpBtLastClick);
    connect(SpBtAll, &QToolButton::clicked, this, &TForm_XT_SysLog::SpBtAllClick);
    connect(ListView1->header(), &QHeaderView::sectionClicked, this, &TForm_XT_SysLog::ListView1ColumnClick);
    connect(ListView1, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { selectItem(current); });
}

TForm_XT_SysLog::~TForm_XT_SysLog() = default;

QString TForm_XT_SysLog::panelText(int index) const
{
    return m_panels->panelText(index);
}

void TForm_XT_SysLog::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    CurPage = 1;
    QueryMode = 1;
    ListCondition.clear();
    LoadPage();
    Edit1->setFocus();
}

void TForm_XT_SysLog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TForm_XT_SysLog::selectItem(QTreeWidgetItem* item)
{
    if (!item)
        return;
    CurRow = ListView1->indexOfTopLevelItem(item) + (CurPage - 1) * PageSize + 1;
    updateRowPanels();
}

void TForm_XT_SysLog::updateRowPanels()
{
    m_panels->setPanelText(3, QStringLiteral("当前行：") + QString::number(CurRow));
    m_panels->setPanelText(4, QStringLiteral("已勾选：0"));
}

void TForm_XT_SysLog::LoadPage()
{
    ListView1->setUpdatesEnabled(false);
    if (RunDataSetQuery(QueryMode, QStringLiteral("xt_log"),
                        QStringLiteral("opdate,opcontent,billcode,opname,logid"),
                        QStringLiteral("logid desc"), CurPage, ListCondition)) {
        ListView1->clear();
        dataset::DataSet& rows = *ReplyDataSet;
        QList<QTreeWidgetItem*> items;
        for (rows.First(); !rows.Eof(); rows.Next())
            items.append(
                new QTreeWidgetItem(QStringList{rows.FieldByName(QStringLiteral("opname")).AsString(),
                                                rows.FieldByName(QStringLiteral("opdate")).AsString(),
                                                rows.FieldByName(QStringLiteral("billcode")).AsString(),
                                                rows.FieldByName(QStringLiteral("opcontent")).AsString()}));
        ListView1->addTopLevelItems(items);
        rows.Close();
        if (ListView1->topLevelItemCount() > 0) {
            ListView1->setCurrentItem(ListView1->topLevelItem(0));
            selectItem(ListView1->topLevelItem(0));
        } else {
            CurRow = 0;
        }
    }
    ListView1->setUpdatesEnabled(true);

    if (QueryMode == 1)
        PageCount = QueryPageInfo(2, QStringLiteral("xt_log"), QStringLiteral("*"),
                                  QStringLiteral("logid asc"), CurPage, ListCondition, *m_panels);
    else
        PageCount = 0;
    if (CurPage == 1) {
        SpBtNext->setEnabled(PageCount > 1);
        SpBtLast->setEnabled(PageCount > 1);
        SpBtAll->setEnabled(PageCount > 1);
        SpBtFirst->setEnabled(false);
        SpBtPrior->setEnabled(false);
    }
    updateRowPanels();
}

void TForm_XT_SysLog::SpeedButton3Click()
{
    const QString k = common::QuoteSqlText(Edit1->text());
    if (k.isEmpty())
        ListCondition.clear();
    else
        ListCondition =
            QStringLiteral("(billcode like '%%1%' or opdate like '%%1%' or opcontent like '%%1%' or "
                           "opname like '%%1%')")
                .arg(k);
    CurPage = 1;
    QueryMode = 1;
    LoadPage();
    Edit1->setFocus();
    Edit1->end(false);
}

void TForm_XT_SysLog::N6Click()
{
    LoadPage();
}

void TForm_XT_SysLog::N8Click()
{
    common::ExportListViewToExcel(ListView1);
}

void TForm_XT_SysLog::SpBtFirstClick()
{
    CurPage = 1;
    QueryMode = 1;
    SpBtFirst->setEnabled(false);
    SpBtPrior->setEnabled(false);
    if (CurPage < PageCount) {
        SpBtNext->setEnabled(true);
        SpBtLast->setEnabled(true);
    }
    LoadPage();
}

void TForm_XT_SysLog::SpBtPriorClick()
{
    QueryMode = 1;
    const int before = CurPage;
    CurPage = CurPage - 1;
    if (before <= 2) {
        SpBtFirst->setEnabled(false);
        SpBtPrior->setEnabled(false);
    }
    if (CurPage < 1) {
        CurPage = 1;
        return;
    }
    if (CurPage < PageCount) {
        SpBtNext->setEnabled(true);
        SpBtLast->setEnabled(true);
    }
    LoadPage();
}

void TForm_XT_SysLog::SpBtNextClick()
{
    QueryMode = 1;
    CurPage = CurPage + 1;
    if (CurPage >= PageCount) {
        SpBtNext->setEnabled(false);
        SpBtLast->setEnabled(false);
    }
    if (CurPage > PageCount) {
        CurPage = PageCount;
        return;
    }
    if (CurPage >= 2) {
        SpBtFirst->setEnabled(true);
        SpBtPrior->setEnabled(true);
    }
    LoadPage();
}

void TForm_XT_SysLog::SpBtLastClick()
{
    QueryMode = 1;
    CurPage = PageCount;
    SpBtNext->setEnabled(false);
    SpBtLast->setEnabled(false);
    if (CurPage >= 2) {
        SpBtFirst->setEnabled(true);
        SpBtPrior->setEnabled(true);
    }
    LoadPage();
}

void TForm_XT_SysLog::SpBtAllClick()
{
    CurPage = 1;
    QueryMode = 0;
    LoadPage();
    for (QToolButton* b : {SpBtFirst, SpBtPrior, SpBtNext, SpBtLast})
        b->setEnabled(false);
}

void TForm_XT_SysLog::ListView1ColumnClick(int column)
{
    SortAsText = true; // every column of the log is left-justified
    SortColumn = column;
    SortDirection = SortDirection == 1 ? 0 : 1;
    QList<QTreeWidgetItem*> items;
    while (ListView1->topLevelItemCount() > 0)
        items.append(ListView1->takeTopLevelItem(0));
    const int col = SortColumn;
    const int dir = SortDirection;
    std::stable_sort(items.begin(), items.end(), [col, dir](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        int r = -compareText(a->text(col), b->text(col));
        if (dir == 1)
            r = -r;
        return r < 0;
    });
    ListView1->addTopLevelItems(items);
}
