/*
 * Lets an administrator change the captions, widths and order of one grid's columns, or put the
 * defaults back. RunGridConfigDialog checks the role and sets GridName and GridTitle before the
 * dialog is shown, since the load on first show needs them. LoadGridConfig fills the table from
 * the server, or from the local g_config rows when the server has none, and keeps in m_read what
 * the server held. Saving and restoring both go through ChangeLayout, and LayoutChanged carries
 * the outcome back to the caller.
 */
#include "client/system/grid_config.h"

#include "client/common/globals.h"
#include "client/common/rights.h"
#include "client/common/sql_text.h"
#include "client/connection/query.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_error.h"
#include "client/connection/share_dm.h"
#include "client/layout/layout_publish.h"
#include "client/system/settings_rules.h"
#include "client/widgets/window_frame.h"
#include "platform/ui/messages.h"
#include "protocol/changed_since.h"

#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QString gridCondition(const QString& gridName)
{
    // Quoted through SqlText because the condition is built as SQL text; the local query in
    // LoadGridConfig binds the name as a parameter instead.
    return QStringLiteral("gridname=") + common::SqlText(gridName);
}

// The entry grids keep their first column: shown and at order 0.
bool isFixedFirstColumn(const QString& gridName, const QString& defaultCaption)
{
    // Matched on the default caption, which the user cannot edit, so that giving the column
    // another caption does not lift the rule.
    return (gridName == QStringLiteral("单据录入明细") && defaultCaption == QStringLiteral("项目")) ||
           (gridName == QStringLiteral("服务录入明细") && defaultCaption == QStringLiteral("序"));
}

// The caption cell takes no more than the server's column holds.
class CaptionCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // Column 1 is the custom caption. The width and order cells get no limit here;
        // BitBtn1Click checks them as integers.
        if (auto* line = qobject_cast<QLineEdit*>(editor); line && index.column() == 1)
            line->setMaxLength(kLayoutCaptionWidth);
        return editor;
    }
};

// The checked values of one table row, held under its default caption until ChangeLayout applies
// them to the stored rows.
struct GridEdit
{
    QString caption;
    int width = 0;
    int colno = 0;
};

} // namespace

// Looks the name up in a table built on the first call; a grid without an entry is titled by its
// own name.
QString DefaultGridTitle(const QString& gridName)
{
    static const QHash<QString, QString> titles{
        {QStringLiteral("房间目录查询主表"), QStringLiteral("房间目录")},
        {QStringLiteral("交款单位查询主表"), QStringLiteral("交款单位")},
        {QStringLiteral("交费提醒查询主表"), QStringLiteral("交费提醒")},
        {QStringLiteral("退房提醒查询主表"), QStringLiteral("退房提醒")},
        {QStringLiteral("生日提醒查询主表"), QStringLiteral("生日提醒")},
        {QStringLiteral("服务项目主表"), QStringLiteral("服务项目")},
        {QStringLiteral("服务录入明细"), QStringLiteral("服务明细")},
        {QStringLiteral("服务汇总0"), QStringLiteral("服务汇总")},
        {QStringLiteral("服务汇总1"), QStringLiteral("服务汇总")},
        {QStringLiteral("服务汇总2"), QStringLiteral("服务汇总")},
        {QStringLiteral("单据录入明细"), QStringLiteral("单据录入")},
        {QStringLiteral("单据录入打印明细"), QStringLiteral("单据录入")},
    };
    return titles.value(gridName, gridName);
}

TForm_XT_GridConfig::TForm_XT_GridConfig(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form_XT_GridConfig"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setFixedSize(514, 513);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(12);
    setFont(f);

    StringGrid1 = new QTableWidget(99, 4, this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setGeometry(10, 10, 399, 495);
    StringGrid1->verticalHeader()->setDefaultSectionSize(22);
    StringGrid1->verticalHeader()->hide();
    StringGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // A cell opens on any trigger, even on becoming current; the first column stays closed through
    // the item flags that LoadGridConfig sets.
    StringGrid1->setEditTriggers(QAbstractItemView::AllEditTriggers);
    StringGrid1->setTabKeyNavigation(true);
    // The table does not take ownership of a delegate, so it is also made the parent, which
    // deletes it.
    StringGrid1->setItemDelegate(new CaptionCellDelegate(StringGrid1));

    BitBtn1 = new QPushButton(QStringLiteral("保存"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("恢复默认"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn3 = new QPushButton(QStringLiteral("退出"), this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    int top = 414;
    for (QPushButton* b : {BitBtn1, BitBtn2, BitBtn3}) {
        b->setGeometry(419, top, 85, 25);
        // Otherwise Enter pressed in the table could click 保存.
        b->setAutoDefault(false);
        top += 33;
    }
    connect(BitBtn1, &QPushButton::clicked, this, &TForm_XT_GridConfig::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TForm_XT_GridConfig::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::close);
    // GridName and GridTitle are set after the constructor has run, so the title and the rows have
    // to wait for the first show.
    widgets::OnFirstShow(this, [this] {
        setWindowTitle(GridTitle + QStringLiteral("表格列配置(如不显示某些字段可将宽度设置为-1)"));
        LoadGridConfig();
    });
}

// Runs on first show, after a save refused because the layout had changed, and after a restore, so
// it empties the table before it reads. Reading the local rows can raise a DataSetError, which
// BitBtn2Click catches.
void TForm_XT_GridConfig::LoadGridConfig()
{
    StringGrid1->setColumnCount(4);
    StringGrid1->setHorizontalHeaderLabels({QStringLiteral("默认列名"), QStringLiteral("自定义列名"),
                                            QStringLiteral("自定义列宽"), QStringLiteral("自定义顺序")});
    const int widths[] = {110, 110, 70, 70};
    for (int c = 0; c < 4; ++c)
        StringGrid1->setColumnWidth(c, widths[c]);

    struct Row
    {
        QString defaultcaption, colcaption;
        int colwidth = 0, colno = 0;
    };
    QVector<Row> rows;
    StringGrid1->clearContents();
    StringGrid1->setRowCount(0);
    // Serves the server's reply and the local query alike, and closes the data set after the last
    // row.
    auto readRows = [&rows](dataset::DataSet& data) {
        for (data.First(); !data.Eof(); data.Next())
            rows.append({data.FieldByName(QStringLiteral("defaultcaption")).AsString(),
                         data.FieldByName(QStringLiteral("colcaption")).AsString(),
                         data.FieldByName(QStringLiteral("colwidth")).AsInteger(),
                         data.FieldByName(QStringLiteral("colno")).AsInteger()});
        data.Close();
    };
    // Rows that were not read are never offered for 保存: it would replace
    // the office's layout with this workstation's rows.
    const bool read = RunDataSetQuery(0, QStringLiteral("xt_lvcfg"),
                                      QStringLiteral("defaultcaption,colcaption,colwidth,colno"),
                                      QStringLiteral("colno asc,lvcfgid asc"), 1, gridCondition(GridName));
    // Set on each load, so a later reading that succeeds enables the button again.
    BitBtn1->setEnabled(read);
    if (!read) {
        ui::ShowInfo(QStringLiteral("查询失败！"), ui::kCaptionHint, this);
        return;
    }
    readRows(*ReplyDataSet);
    // Filled before the fallback below, so it holds server rows only. When the server has none it
    // stays empty, although the table then shows local rows, and a save reports that empty
    // reading.
    m_read.clear();
    for (const Row& r : rows)
        m_read << ReadLayoutValues(r.defaultcaption, r.colcaption, r.colwidth, r.colno);
    if (rows.isEmpty()) {
        localdb::LocalQuery& q = ShareDM1->ConfigQuery1;
        // The query object is shared through ShareDM1, so an earlier result and its SQL are
        // cleared first.
        q.Close();
        q.clearSQL();
        q.setSQL(
            QStringLiteral("select defaultcaption,colcaption,colwidth,colno from g_config where gridname=? "
                           "order by colno asc,recid asc"),
            {GridName});
        q.Open();
        readRows(q);
    }

    StringGrid1->setRowCount(rows.size());
    for (int r = 0; r < rows.size(); ++r) {
        auto* fixed = new QTableWidgetItem(rows[r].defaultcaption);
        // Enabled only, hence neither editable nor selectable: BitBtn1Click uses this text as the
        // key that ties an edit to its stored row.
        fixed->setFlags(Qt::ItemIsEnabled);
        fixed->setTextAlignment(Qt::AlignCenter);
        fixed->setBackground(palette().color(QPalette::Button));
        StringGrid1->setItem(r, 0, fixed);
        StringGrid1->setItem(r, 1, new QTableWidgetItem(rows[r].colcaption));
        StringGrid1->setItem(r, 2, new QTableWidgetItem(QString::number(rows[r].colwidth)));
        StringGrid1->setItem(r, 3, new QTableWidgetItem(QString::number(rows[r].colno)));
    }
}

// Checks the table from the top and stops at the first bad cell with a message that names the row,
// before ChangeLayout is called. The window closes only if the layout changed; otherwise it stays
// open.
void TForm_XT_GridConfig::BitBtn1Click()
{
    auto cell = [this](int r, int c) {
        const QTableWidgetItem* item = StringGrid1->item(r, c);
        return item ? item->text() : QString();
    };

    // Every row is checked before anything is written.
    QHash<QString, GridEdit> edits;
    for (int r = 0; r < StringGrid1->rowCount(); ++r) {
        const QString d = cell(r, 0);
        const QString head = QStringLiteral("保存失败！列名(") + d + QLatin1Char(')');
        GridEdit e;
        e.caption = cell(r, 1);
        if (e.caption.isEmpty()) {
            ui::ShowInfo(head + QStringLiteral("不能为空！"), ui::kCaptionHint, this);
            return;
        }
        if (!StrictToInt(cell(r, 2), &e.width)) {
            ui::ShowInfo(head + QStringLiteral("的列宽必须为整数！"), ui::kCaptionHint, this);
            return;
        }
        // Stands before the general width test, so that -1 on a fixed first column is refused too.
        // On other columns -1 and 0 pass and -2 is refused below.
        if (e.width <= 0 && isFixedFirstColumn(GridName, d)) {
            ui::ShowInfo(head + QStringLiteral("的列宽必须大于“0”！"), ui::kCaptionHint, this);
            return;
        }
        if (e.width <= -2) {
            ui::ShowInfo(head + QStringLiteral("若不显示其列宽必须等于”-1“！"), ui::kCaptionHint, this);
            return;
        }
        if (!StrictToInt(cell(r, 3), &e.colno)) {
            ui::ShowInfo(head + QStringLiteral("的顺序必须为整数！"), ui::kCaptionHint, this);
            return;
        }
        if (e.colno != 0 && isFixedFirstColumn(GridName, d)) {
            ui::ShowInfo(head + QStringLiteral("的顺序必须为“0”！"), ui::kCaptionHint, this);
            return;
        }
        edits.insert(d, e); // a repeated default caption: the lower row wins
    }

    // The server's rows are replaced by this workstation's rows with the
    // edits; the local rows take the edits only once the server holds the copy.
    LayoutChange change;
    change.gridName = GridName;
    // Names all rows of the table, whether or not the user touched them.
    for (int r = 0; r < StringGrid1->rowCount(); ++r)
        change.edited << cell(r, 0);
    // Holds edits by reference, so it may run only while this method does. A stored row whose
    // default caption is not in the table keeps its values.
    change.edit = [&edits](StoredLayoutRow& row) {
        const auto it = edits.constFind(row.defaultcaption);
        if (it != edits.constEnd()) {
            row.colcaption = it->caption;
            row.colwidth = it->width;
            row.colno = it->colno;
        }
    };
    change.read = m_read;
    change.failedText = QStringLiteral("保存失败！");
    change.refusalText = [](const QString& reason, const QVector<StoredLayoutRow>& rows) {
        return RefusedLayoutText(reason, rows);
    };
    // After a refusal for a newer layout the reload drops the typed edits and renews m_read, so
    // the next save is compared with what is stored now.
    const LayoutStepResult result = ChangeLayout(change, this);
    // Saved by another administrator since it was read: shown as stored.
    if (result.outcome == LayoutStepResult::Outcome::Refused && protocol::isChangedSinceRefusal(result.message))
        LoadGridConfig();
    if (!result.layoutChanged())
        return;
    LayoutChanged = true;
    close();
}

// Asks for a restore with neither edits nor values read. Unlike a save it leaves the window open,
// with the table loaded again.
void TForm_XT_GridConfig::BitBtn2Click()
{
    LayoutChange change;
    change.gridName = GridName;
    change.restore = true;
    change.failedText = QStringLiteral("恢复失败！");
    // The server's own reason, as it gave it.
    change.refusalText = [](const QString& reason, const QVector<StoredLayoutRow>&) { return reason; };
    const LayoutStepResult result = ChangeLayout(change, this);
    if (!result.layoutChanged())
        return;
    // The server's rows are gone: the caller's layout has changed, whether
    // or not this workstation's rows could be reset.
    LayoutChanged = true;
    try {
        // With the server's rows gone, this falls back to the g_config rows. LayoutChanged is set
        // beforehand, so an error here does not hide the change from the caller.
        LoadGridConfig();
    } catch (const dataset::DataSetError& e) {
        ui::ShowError(e.message(), ui::kCaptionHint, this);
        return;
    }
    // An outcome that changed the layout without being Applied gets no success message here.
    if (result.outcome == LayoutStepResult::Outcome::Applied)
        ui::ShowInfo(QStringLiteral("恢复成功！"), ui::kCaptionHint, this);
}

// Builds the message for a refused save. The caption length is counted in code points, so a
// character outside the basic plane counts as 1, while the line edit's limit counts it as 2.
QString RefusedLayoutText(const QString& reason, const QVector<StoredLayoutRow>& rows)
{
    if (protocol::isChangedSinceRefusal(reason))
        return reason;
    // The server names the column it refused, not the row: the row is the
    // first whose caption its column cannot hold, the one such refusal is about.
    for (const StoredLayoutRow& row : rows)
        if (row.colcaption.toUcs4().size() > kLayoutCaptionWidth)
            return QStringLiteral("保存失败！列名(") + row.defaultcaption + QStringLiteral(")") + reason;
    return QStringLiteral("保存失败！") + reason;
}

// Returns true when the layout changed, even if the user then simply closed the window, as after a
// restore. The role is tested before the dialog exists, so a refused operator causes no query.
bool RunGridConfigDialog(QWidget* parent, const QString& gridName, const QString& gridTitle)
{
    if (!OperatorRole.contains(QStringLiteral("管理员"))) {
        ui::ShowInfo(AdminRefusedText, ui::kCaptionHint, parent);
        return false;
    }
    TForm_XT_GridConfig dialog(parent);
    dialog.GridName = gridName;
    dialog.GridTitle = gridTitle.isEmpty() ? DefaultGridTitle(gridName) : gridTitle;
    dialog.exec();
    return dialog.LayoutChanged;
}
