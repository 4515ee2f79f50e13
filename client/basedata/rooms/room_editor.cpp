#include "client/basedata/rooms/room_editor.h"

#include "client/basedata/common/record_requests.h"
#include "client/common/globals.h"
#include "shared/pinyin.h"
#include "client/connection/query.h"
#include "client/connection/request_buffers.h"
#include "client/common/rights.h"
#include "client/common/sql_text.h"
#include "client/widgets/paged_list.h"
#include "platform/dataset/dataset.h"
#include "platform/ui/keys.h"
#include "platform/ui/messages.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidgetItem>
#include <QVBoxLayout>
#include <stdexcept>

namespace {

using F = TForm_AA_Adr_Edit1::FieldDef;

const QString kTexts[] = {QStringLiteral("tablecode"), QStringLiteral("name"), QStringLiteral("namecode"),
                          QStringLiteral("remark"), QStringLiteral("wifi")};

// The insert's column order after the code.
const QStringList& insertColumns()
{
    static const QStringList columns =
        QStringLiteral("name,namecode,acreage,fz_amt,gl_amt,ws_amt,wl_amt,ds_amt,nq_amt,tc_amt,cf_amt,qt_amt,"
                       "d_curqty,d_price,d_curqty2,d_price2,s_curqty,s_price,s_curqty2,s_price2,r_curqty,r_"
                       "price,r_curqty2,r_price2,"
                       "rq_curqty,rq_price,rq_curqty2,rq_price2,gtdf_price,gtsf_price,wsclf_price,ljqlf_"
                       "price,gtdtf_price,"
                       "gtdf_qty,gtsf_qty,wsclf_qty,ljqlf_qty,gtdtf_qty,useflag,wifi,remark,d_rate,d_rate2")
            .split(QLatin1Char(','));
    return columns;
}

// The update's set order.
const QStringList& updateColumns()
{
    static const QStringList columns =
        QStringLiteral(
            "tablecode,name,namecode,acreage,fz_amt,gl_amt,ws_amt,wl_amt,ds_amt,nq_amt,tc_amt,cf_amt,qt_amt,"
            "d_curqty,d_price,d_rate,d_curqty2,d_price2,d_rate2,s_curqty,s_price,s_curqty2,s_price2,"
            "r_curqty,r_price,r_curqty2,r_price2,rq_curqty,rq_price,rq_curqty2,rq_price2,"
            "gtdf_qty,gtdf_price,gtsf_qty,gtsf_price,wsclf_qty,wsclf_price,ljqlf_qty,ljqlf_price,gtdtf_qty,"
            "gtdtf_price,"
            "useflag,wifi,remark")
            .split(QLatin1Char(','));
    return columns;
}

// The code as saved: blanks and control characters around it removed.
QString trimmedCode(const QString& text)
{
    int b = 0;
    int e = text.size();
    while (b < e && text.at(b).unicode() <= 0x20)
        ++b;
    while (e > b && text.at(e - 1).unicode() <= 0x20)
        --e;
    return text.mid(b, e - b);
}

bool toNumber(const QString& text, double* value)
{
    return ParseRequestNumber(text, *value);
}

bool isGreen(const QString& column)
{
    static const QStringList green = QStringLiteral("d_curqty2,d_price2,d_rate2,s_curqty2,s_price2,r_curqty2,"
                                                    "r_price2,rq_curqty2,rq_price2")
                                         .split(QLatin1Char(','));
    return green.contains(column);
}

} // namespace

const QVector<TForm_AA_Adr_Edit1::FieldDef>& TForm_AA_Adr_Edit1::Fields()
{
    static const QVector<FieldDef> fields{
        {"Edit1", "Label4", "房间编号", "tablecode", 1, 1, F::Text, 50},
        {"Edit5", "Label3", "房间地址", "name", 1, 2, F::Text, 200},
        {"Edit2", "Label5", "助记码", "namecode", 1, 3, F::Text, 200},
        {"Edit26", "Label26", "房间面积", "acreage", 2, 1, F::Number, 50},
        {"Edit10", "Label8", "房租费", "fz_amt", 2, 2, F::Number, 50},
        {"Edit4", "Label1", "管理费", "gl_amt", 2, 3, F::Number, 100},
        {"Edit11", "Label6", "卫生费", "ws_amt", 3, 1, F::Number, 50},
        {"Edit3", "Label2", "网络费", "wl_amt", 3, 2, F::Number, 50},
        {"Edit7", "Label9", "电视费", "ds_amt", 3, 3, F::Number, 50},
        {"Edit8", "Label10", "暖气费", "nq_amt", 4, 1, F::Number, 50},
        {"Edit18", "Label18", "停车包月费", "tc_amt", 4, 2, F::Number, 50},
        {"Edit19", "Label19", "厨房租赁费", "cf_amt", 4, 3, F::Number, 50},
        {"Edit9", "Label11", "其它费用", "qt_amt", 5, 1, F::Number, 50},
        {"Edit12", "Label12", "电费计数1", "d_curqty", 5, 2, F::Number, 100},
        {"Edit13", "Label13", "电费单价1", "d_price", 5, 3, F::Number, 100},
        {"Edit42", "Label42", "电费倍率1", "d_rate", 6, 1, F::Rate, 100},
        {"Edit20", "Label20", "电费计数2", "d_curqty2", 6, 2, F::Number, 100},
        {"Edit21", "Label21", "电费单价2", "d_price2", 6, 3, F::Number, 100},
        {"Edit41", "Label41", "电费倍率2", "d_rate2", 7, 1, F::Rate, 100},
        {"Edit14", "Label14", "水费计数1", "s_curqty", 7, 2, F::Number, 100},
        {"Edit15", "Label15", "水费单价1", "s_price", 7, 3, F::Number, 100},
        {"Edit22", "Label22", "水费计数2", "s_curqty2", 8, 1, F::Number, 100},
        {"Edit23", "Label23", "水费单价2", "s_price2", 8, 2, F::Number, 100},
        {"Edit37", "Label37", "热水计数1", "r_curqty", 8, 3, F::Number, 100},
        {"Edit40", "Label40", "热水单价1", "r_price", 9, 1, F::Number, 100},
        {"Edit39", "Label39", "热水计数2", "r_curqty2", 9, 2, F::Number, 100},
        {"Edit38", "Label38", "热水单价2", "r_price2", 9, 3, F::Number, 100},
        {"Edit16", "Label16", "燃气计数1", "rq_curqty", 10, 1, F::Number, 100},
        {"Edit17", "Label17", "燃气单价1", "rq_price", 10, 2, F::Number, 100},
        {"Edit24", "Label24", "燃气计数2", "rq_curqty2", 10, 3, F::Number, 100},
        {"Edit25", "Label25", "燃气单价2", "rq_price2", 11, 1, F::Number, 100},
        {"Edit32", "Label32", "公摊电固定值", "gtdf_qty", 11, 2, F::Number, 100},
        {"Edit28", "Label28", "公摊电价", "gtdf_price", 11, 3, F::Number, 100},
        {"Edit33", "Label33", "公摊水固定值", "gtsf_qty", 12, 1, F::Number, 100},
        {"Edit29", "Label29", "公摊水价", "gtsf_price", 12, 2, F::Number, 100},
        {"Edit36", "Label36", "电梯固定值", "gtdtf_qty", 12, 3, F::Number, 100},
        {"Edit27", "Label27", "公摊电梯价", "gtdtf_price", 13, 1, F::Number, 100},
        {"Edit34", "Label34", "污水固定值", "wsclf_qty", 13, 2, F::Number, 100},
        {"Edit30", "Label30", "污水处理价", "wsclf_price", 13, 3, F::Number, 100},
        {"Edit35", "Label35", "垃圾固定值", "ljqlf_qty", 14, 1, F::Number, 100},
        {"Edit31", "Label31", "垃圾清运价", "ljqlf_price", 14, 2, F::Number, 100},
        {"Edit43", "Label43", "wifi信息", "wifi", 14, 3, F::Text, 100},
        {"Edit6", "Label7", "备注", "remark", 15, 1, F::Text, 100},
    };
    return fields;
}

const QStringList& TForm_AA_Adr_Edit1::NumberColumns()
{
    static const QStringList columns =
        QStringLiteral(
            "fz_amt,gl_amt,ws_amt,wl_amt,ds_amt,nq_amt,tc_amt,cf_amt,qt_amt,d_curqty,d_price,s_curqty,s_"
            "price,"
            "rq_curqty,rq_price,d_curqty2,d_price2,s_curqty2,s_price2,rq_curqty2,rq_price2,acreage,gtdf_"
            "price,"
            "gtsf_price,wsclf_price,ljqlf_price,gtdtf_price,gtdf_qty,gtsf_qty,wsclf_qty,ljqlf_qty,gtdtf_qty,"
            "r_curqty,r_price,r_curqty2,r_price2,d_rate,d_rate2")
            .split(QLatin1Char(','));
    return columns;
}

TForm_AA_Adr_Edit1::TForm_AA_Adr_Edit1(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("Form_AA_Adr_Edit1"));
    setWindowTitle(QStringLiteral("房间资料"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint |
                   Qt::WindowSystemMenuHint);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel2"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto* grid = new QGridLayout(panel);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(8);
    for (const FieldDef& f : Fields()) {
        const QString column = QString::fromLatin1(f.column);
        auto* label = new QLabel(QString::fromUtf8(f.key) + QStringLiteral("："), panel);
        label->setObjectName(QString::fromLatin1(f.label));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* e = new QLineEdit(panel);
        e->setObjectName(QString::fromLatin1(f.edit));
        e->setMaxLength(f.maxLength);
        e->setFixedWidth(115);
        if (isGreen(column) || column == QLatin1String("d_rate")) {
            e->setStyleSheet(QStringLiteral("color: green;"));
            if (column != QLatin1String("d_rate"))
                label->setStyleSheet(QStringLiteral("color: green;"));
        }
        e->installEventFilter(this);
        grid->addWidget(label, f.row - 1, (f.col - 1) * 2);
        grid->addWidget(e, f.row - 1, (f.col - 1) * 2 + 1);
        m_edits.insert(column, e);
        m_labels.insert(column, label);
        m_order << e;
    }
    m_edits.value(QStringLiteral("tablecode"))->setToolTip(QStringLiteral("编号为空，系统默认编号"));
    CheckBox1 = new QCheckBox(QStringLiteral("已出租"), panel);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    grid->addWidget(CheckBox1, 14, 3);

    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("前一记录(&B)"));
    SpeedButton2 = new QToolButton(this);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setText(QStringLiteral("后一记录(&N)"));
    for (auto* b : {SpeedButton1, SpeedButton2}) {
        b->setAutoRaise(true);
        b->setStyleSheet(QStringLiteral("color: blue;"));
        b->setFixedWidth(85);
    }
    BitBtn1 = new QPushButton(QStringLiteral("保存新增(&S)"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("保存退出(&A)"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn3 = new QPushButton(QStringLiteral("取消退出(&C)"), this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    for (auto* b : {BitBtn1, BitBtn2, BitBtn3}) {
        b->setAutoDefault(false);
        b->setFixedWidth(85);
    }

    auto* side = new QVBoxLayout();
    side->addStretch(1);
    side->addWidget(SpeedButton1);
    side->addWidget(SpeedButton2);
    side->addWidget(BitBtn1);
    side->addWidget(BitBtn2);
    side->addWidget(BitBtn3);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(panel, 1);
    layout->addLayout(side);

    connect(BitBtn1, &QPushButton::clicked, this, &TForm_AA_Adr_Edit1::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TForm_AA_Adr_Edit1::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TForm_AA_Adr_Edit1::BitBtn3Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &TForm_AA_Adr_Edit1::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TForm_AA_Adr_Edit1::SpeedButton2Click);
}

QLineEdit* TForm_AA_Adr_Edit1::editByName(const QString& name) const
{
    return findChild<QLineEdit*>(name);
}

QLabel* TForm_AA_Adr_Edit1::labelByName(const QString& name) const
{
    return findChild<QLabel*>(name);
}

void TForm_AA_Adr_Edit1::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        FormShow();
    }
}

void TForm_AA_Adr_Edit1::FormShow()
{
    BitBtn1->setEnabled(HasRight(QStringLiteral("0100203")));
    BitBtn2->setEnabled(HasRight(QStringLiteral("0100204")));

    // Captions from the room list's layout; only its first 43 rows count.
    QVector<ColumnLayoutRow> rows;
    ReadColumnLayoutRows(QStringLiteral("房间目录查询主表"), &rows);
    if (rows.size() > 43)
        rows.resize(43);
    for (const FieldDef& f : Fields())
        m_labels.value(QString::fromLatin1(f.column))
            ->setText(LayoutCaption(rows, QString::fromUtf8(f.key)) + QStringLiteral("："));

    LoadRecord(EditMode != 0 ? 1 : 0);
    CancelRequested = 0;
}

void TForm_AA_Adr_Edit1::LoadRecord(int mode)
{
    CurItem = OwnerListView ? OwnerListView->selectedRow() : nullptr;
    if (mode == 0) {
        for (const FieldDef& f : Fields()) {
            QString text;
            if (f.kind == FieldDef::Number)
                text = QStringLiteral("0");
            else if (f.kind == FieldDef::Rate)
                text = QStringLiteral("1");
            m_edits.value(QString::fromLatin1(f.column))->setText(text);
        }
        CheckBox1->setChecked(false);
        for (const QString& t : kTexts)
            m_loadedTexts[t] = QString();
        for (const QString& n : NumberColumns())
            m_loadedNumbers[n] = n.startsWith(QLatin1String("d_rate")) ? 1.0 : 0.0;
        m_loadedUseFlag = 0;
    } else if (CurItem) {
        RecordId = widgets::TPagedListView::hiddenValue(CurItem, QStringLiteral("adrid")).toInt();
        if (RunDataSetQuery(0, QStringLiteral("aa_adr a"), QStringLiteral("*"), QStringLiteral("adrid asc"),
                            1, QStringLiteral("adrid=") + QString::number(RecordId)) &&
            ReplyDataSet && !ReplyDataSet->IsEmpty()) {
            dataset::DataSet& ds = *ReplyDataSet;
            if (mode == 1) {
                for (const FieldDef& f : Fields()) {
                    const QString column = QString::fromLatin1(f.column);
                    m_edits.value(column)->setText(ds.FieldByName(column).AsString());
                }
                CheckBox1->setChecked(ds.FieldByName(QStringLiteral("useflag")).AsBoolean());
            }
            for (const QString& t : kTexts)
                m_loadedTexts[t] = ds.FieldByName(t).AsString();
            for (const QString& n : NumberColumns())
                m_loadedNumbers[n] = ds.FieldByName(n).AsFloat();
            m_loadedUseFlag = ds.FieldByName(QStringLiteral("useflag")).AsBoolean() ? -1 : 0;
            if (mode == 2 && OwnerListView)
                OwnerListView->fillRow(CurItem, ds);
            ds.Close();
        }
    }
    QLineEdit* code = m_edits.value(QStringLiteral("tablecode"));
    code->setFocus();
    code->setCursorPosition(code->text().size());
}

// Whether a field differs from its loaded value; a number field whose text
// is no number counts as changed.
bool TForm_AA_Adr_Edit1::changedAgainstLoaded(bool trimCode) const
{
    for (const FieldDef& f : Fields()) {
        const QString column = QString::fromLatin1(f.column);
        const QString text = m_edits.value(column)->text();
        if (f.kind == FieldDef::Text) {
            const QString value = trimCode && column == QLatin1String("tablecode") ? trimmedCode(text) : text;
            if (value != m_loadedTexts.value(column))
                return true;
        } else {
            double v = 0;
            if (!toNumber(text, &v) || v != m_loadedNumbers.value(column))
                return true;
        }
    }
    return (CheckBox1->isChecked() ? -1 : 0) != m_loadedUseFlag;
}

bool TForm_AA_Adr_Edit1::AskSaveChanges()
{
    if (!changedAgainstLoaded(false))
        return true;
    if (CancelRequested)
        return true;
    QPushButton* active = EditMode != 0 ? BitBtn2 : BitBtn1;
    if (!active->isEnabled())
        return true;
    switch (ui::AskYesNoCancel(QStringLiteral("当前数据已更改，是否保存？"), ui::kCaptionAsk, this)) {
    case ui::Answer::Yes:
        return SaveRecord(EditMode);
    case ui::Answer::No:
        return true;
    default:
        return false;
    }
}

bool TForm_AA_Adr_Edit1::SaveRecord(int mode)
{
    QLineEdit* codeEdit = m_edits.value(QStringLiteral("tablecode"));
    QLineEdit* nameEdit = m_edits.value(QStringLiteral("name"));
    const QString code = trimmedCode(codeEdit->text());
    auto refuse = [&](const QString& message, QLineEdit* focus) {
        ui::ShowInfo(message, ui::kCaptionHint, this);
        focus->setFocus();
        return false;
    };
    if (mode != 0 && code.isEmpty())
        return refuse(QStringLiteral("编号不能为空！"), codeEdit);
    if (nameEdit->text().isEmpty())
        return refuse(QStringLiteral("地址不能为空！"), nameEdit);

    // How a column's value is written: texts quoted, numbers as typed (a
    // number field that holds no number fails the save before anything is
    // sent), the flag as -1 or 0.
    bool numbersOk = true;
    auto written = [&](const QString& column) -> QString {
        if (column == QLatin1String("useflag"))
            return CheckBox1->isChecked() ? QStringLiteral("-1") : QStringLiteral("0");
        if (column == QLatin1String("tablecode"))
            return basedata::SqlText(code);
        const QString text = m_edits.value(column)->text();
        if (NumberColumns().contains(column)) {
            double v = 0;
            if (!toNumber(text, &v))
                numbersOk = false;
            return text.trimmed();
        }
        return basedata::SqlText(text);
    };

    if (mode == 0) {
        basedata::FieldValues values;
        if (!code.isEmpty())
            values.add(QStringLiteral("tablecode"), written(QStringLiteral("tablecode")));
        for (const QString& column : insertColumns())
            values.add(column, written(column));
        QString fields = values.fieldList();
        if (code.isEmpty())
            fields += QStringLiteral(",tablecode");
        QString message;
        try {
            if (!numbersOk)
                throw std::runtime_error("number");
            RequestArray = basedata::NumberedInsertRequest(
                QStringLiteral("aa_adr"), fields, values.valueList(),
                QStringLiteral("tablecode='") + common::QuoteSqlText(code) + QLatin1Char('\''),
                QStringLiteral("编号"), QStringLiteral("adrid"), code.isEmpty(), 1, OperatorId);
            ReplyArray = ServerProxy->AA_Insert2(RequestArray);
            message = ReplyArray.text(0);
            RecordId = ReplyArray.toInt(1);
        } catch (...) {
            return refuse(QStringLiteral("保存失败！"), codeEdit);
        }
        if (!message.isEmpty())
            return refuse(message, codeEdit);
        if (OwnerListView &&
            RunDataSetQuery(0, QStringLiteral("aa_adr a"), QStringLiteral("*"), QStringLiteral("adrid asc"),
                            1, QStringLiteral("adrid=") + QString::number(RecordId)) &&
            ReplyDataSet && !ReplyDataSet->IsEmpty()) {
            try {
                QTreeWidgetItem* row = OwnerListView->appendRow(*ReplyDataSet);
                OwnerListView->clearSelection();
                OwnerListView->selectRow(row);
                CurItem = row;
            } catch (const std::exception&) {
                // The room is stored; the list shows it at its next load.
            }
            ReplyDataSet->Close();
        }
        LoadRecord(0);
        EditMode = 0;
        return true;
    }

    if (!CurItem)
        return true;
    RecordId = widgets::TPagedListView::hiddenValue(CurItem, QStringLiteral("adrid")).toInt();
    if (!changedAgainstLoaded(true))
        return true;
    basedata::FieldValues sets;
    QString duplicate = QStringLiteral("adrid<0");
    for (const QString& column : updateColumns()) {
        bool differs = false;
        if (column == QLatin1String("tablecode")) {
            differs = code != m_loadedTexts.value(column);
            if (differs)
                duplicate = QStringLiteral("tablecode='") + common::QuoteSqlText(code) + QLatin1Char('\'');
        } else if (column == QLatin1String("useflag")) {
            differs = (CheckBox1->isChecked() ? -1 : 0) != m_loadedUseFlag;
        } else if (NumberColumns().contains(column)) {
            double v = 0;
            differs = !toNumber(m_edits.value(column)->text(), &v) || v != m_loadedNumbers.value(column);
        } else {
            differs = m_edits.value(column)->text() != m_loadedTexts.value(column);
        }
        if (differs)
            sets.add(column, written(column));
    }
    const QString where = QStringLiteral("adrid=") + QString::number(RecordId);
    QString message;
    try {
        if (!numbersOk)
            throw std::runtime_error("number");
        RequestArray =
            basedata::UpdateRequest(QStringLiteral("aa_adr"), sets.setText(), where, duplicate, where);
        ReplyArray = ServerProxy->AA_Update1(RequestArray);
        message = ReplyArray.text(0);
    } catch (...) {
        return refuse(QStringLiteral("保存失败！"), codeEdit);
    }
    if (!message.isEmpty())
        return refuse(message, codeEdit);
    LoadRecord(2);
    return true;
}

void TForm_AA_Adr_Edit1::BitBtn1Click()
{
    SaveRecord(0);
}

void TForm_AA_Adr_Edit1::BitBtn2Click()
{
    if (SaveRecord(EditMode))
        close();
}

void TForm_AA_Adr_Edit1::BitBtn3Click()
{
    CancelRequested = 1;
    close();
}

void TForm_AA_Adr_Edit1::done(int result)
{
    // Every way out (close box, Esc, the buttons) passes the change question.
    if (!AskSaveChanges())
        return;
    QDialog::done(result);
}

void TForm_AA_Adr_Edit1::walk(int step)
{
    if (!OwnerListView || OwnerListView->rowCount() == 0)
        return;
    if (!AskSaveChanges())
        return;
    if (!CurItem)
        CurItem = OwnerListView->selectedRow();
    if (!CurItem)
        return;
    const int index = OwnerListView->rowIndex(CurItem) + step;
    if (index < 0 || index >= OwnerListView->rowCount())
        return;
    EditMode = 1;
    OwnerListView->clearSelection();
    OwnerListView->selectRow(OwnerListView->row(index));
    LoadRecord(1);
}

void TForm_AA_Adr_Edit1::SpeedButton1Click()
{
    walk(-1);
}

void TForm_AA_Adr_Edit1::SpeedButton2Click()
{
    walk(1);
}

void TForm_AA_Adr_Edit1::ResetNegativeEdit(QLineEdit* edit, bool rate)
{
    if (!edit)
        return;
    double v = 0;
    const bool ok = ParseRequestNumber(edit->text(), v);
    if (rate) {
        if (!ok || v <= 0)
            edit->setText(QStringLiteral("1"));
    } else if (!ok || v < 0) {
        edit->setText(QStringLiteral("0"));
    }
}

void TForm_AA_Adr_Edit1::fieldLeft(QLineEdit* e)
{
    const QString column = m_edits.key(e);
    QLineEdit* nameEdit = m_edits.value(QStringLiteral("name"));
    QLineEdit* codeEdit = m_edits.value(QStringLiteral("namecode"));
    if (column == QLatin1String("name")) {
        if (codeEdit->text().isEmpty())
            codeEdit->setText(common::GetPinyinInitials(nameEdit->text()));
    } else if (column == QLatin1String("namecode")) {
        if (codeEdit->text().isEmpty() && !nameEdit->text().isEmpty())
            codeEdit->setText(common::GetPinyinInitials(nameEdit->text()));
    } else if (NumberColumns().contains(column)) {
        ResetNegativeEdit(e, column.startsWith(QLatin1String("d_rate")));
    }
}

void TForm_AA_Adr_Edit1::moveFromField(QLineEdit* e)
{
    const int index = m_order.indexOf(e);
    if (index < 0)
        return;
    if (index + 1 < m_order.size()) {
        m_order[index + 1]->setFocus();
        return;
    }
    // From 备注 to the first save button the operator may use.
    if (BitBtn1->isEnabled())
        BitBtn1->setFocus();
    else if (BitBtn2->isEnabled())
        BitBtn2->setFocus();
    else
        BitBtn3->setFocus();
}

bool TForm_AA_Adr_Edit1::eventFilter(QObject* watched, QEvent* event)
{
    auto* e = qobject_cast<QLineEdit*>(watched);
    if (e && m_order.contains(e)) {
        if (event->type() == QEvent::FocusOut) {
            fieldLeft(e);
        } else if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (ui::isEnterKey(key->key())) {
                moveFromField(e);
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
