#include "client/receipts/lists/advanced_query_dialog.h"

#include "client/connection/query.h"
#include "client/connection/request_buffers.h"
#include "platform/dataset/dataset.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace billlists {

TNameCombo::TNameCombo(const QString& table, const QString& where, QWidget* parent)
    : QComboBox(parent), m_table(table), m_where(where)
{
    setEditable(true);
    setCompleter(nullptr);
    setMaxVisibleItems(20);
    setInsertPolicy(QComboBox::NoInsert);
}

void TNameCombo::showPopup()
{
    fillOnce();
    QComboBox::showPopup();
}

void TNameCombo::fillOnce()
{
    if (count() > 0)
        return;
    const QString typed = currentText();
    if (!RunDataSetQuery(0, m_table, QStringLiteral("name"), QStringLiteral("name asc"), 1, m_where) ||
        !ReplyDataSet)
        return;
    try {
        for (ReplyDataSet->First(); !ReplyDataSet->Eof(); ReplyDataSet->Next())
            addItem(ReplyDataSet->FieldByName(QStringLiteral("name")).AsString());
    } catch (const std::exception&) {
        // A reply without the column: the names read so far stay.
    }
    ReplyDataSet->Close();
    setEditText(typed); // the list does not replace what was typed
}

} // namespace billlists

using billlists::TNameCombo;

TForm_SS_GroupCondition::TForm_SS_GroupCondition(billlists::BillKind kind, QWidget* owner)
    : QDialog(owner), m_kind(kind)
{
    const bool service = kind == billlists::BillKind::Service;
    setObjectName(service ? QStringLiteral("Form_SS_GroupCondition2")
                          : QStringLiteral("Form_SS_GroupCondition"));
    setWindowTitle(QStringLiteral("高级查询"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);

    auto check = [this](const char* name, const QString& caption) {
        auto* c = new QCheckBox(caption, this);
        c->setObjectName(QString::fromLatin1(name));
        return c;
    };
    auto date = [this](const char* name) {
        auto* d = new QDateEdit(this);
        d->setObjectName(QString::fromLatin1(name));
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        return d;
    };
    auto names = [this](const char* name, const QString& table, const QString& where) {
        auto* c = new TNameCombo(table, where, this);
        c->setObjectName(QString::fromLatin1(name));
        return c;
    };
    auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    auto fixed = [this](const char* name) {
        auto* c = new QComboBox(this);
        c->setObjectName(QString::fromLatin1(name));
        c->setMaxVisibleItems(20);
        return c;
    };
    const QString staff = QStringLiteral("aa_staff");
    const QString canLogin = QStringLiteral("loginflag=1");

    CheckBox1 = check("CheckBox1", QStringLiteral("开单日期"));
    CheckBox1->setChecked(true);
    DateTimePicker1 = date("DateTimePicker1");
    DateTimePicker2 = date("DateTimePicker2");
    CheckBox21 = check("CheckBox21", QStringLiteral("审核日期"));
    DateTimePicker5 = date("DateTimePicker5");
    DateTimePicker6 = date("DateTimePicker6");
    CheckBox22 = check("CheckBox22", QStringLiteral("作废日期"));
    DateTimePicker7 = date("DateTimePicker7");
    DateTimePicker8 = date("DateTimePicker8");
    CheckBox20 = check("CheckBox20", QStringLiteral("单据状态"));
    CheckBox20->setChecked(true);
    ComboBox1 = fixed("ComboBox1");
    ComboBox1->addItems({QStringLiteral("全部业务"), QStringLiteral("待审核业务"),
                         QStringLiteral("已审核业务"), QStringLiteral("已作废业务")});
    CheckBox4 = check("CheckBox4", QStringLiteral("单据编号"));
    Edit2 = edit("Edit2");
    CheckBox5 = check("CheckBox5", QStringLiteral("开单人"));
    BoxKDR = names("BoxKDR", staff, canLogin);
    CheckBox23 = check("CheckBox23", QStringLiteral("审核人"));
    BoxSHR = names("BoxSHR", staff, canLogin);
    CheckBox3 = check("CheckBox3", QStringLiteral("房间地址"));
    Edit1 = names("Edit1", QStringLiteral("aa_adr"), QString());
    CheckBox8 = check("CheckBox8", QStringLiteral("交款人"));
    Edit5 = edit("Edit5");
    CheckBox12 = check("CheckBox12", QStringLiteral("收款人"));
    BoxSKR = names("BoxSKR", staff, QStringLiteral("type like '%收款人%'"));
    CheckBox18 = check("CheckBox18", QStringLiteral("收款方式"));
    BoxSKFS = names("BoxSKFS", QStringLiteral("aa_chargetype"), QString());
    CheckBox24 = check("CheckBox24", QStringLiteral("作废人"));
    BoxZFR = names("BoxZFR", staff, canLogin);
    CheckBox19 = check("CheckBox19", QStringLiteral("业务部门"));
    BoxDepartment = names("BoxDepartment", QStringLiteral("aa_department"), QString());

    auto* grid = new QGridLayout();
    auto pair = [this](QDateEdit* from, QDateEdit* to) {
        auto* h = new QHBoxLayout();
        h->addWidget(from);
        h->addWidget(new QLabel(QStringLiteral("至"), this));
        h->addWidget(to);
        h->addStretch(1);
        return h;
    };
    int row = 0;
    grid->addWidget(CheckBox1, row, 0);
    grid->addLayout(pair(DateTimePicker1, DateTimePicker2), row++, 1, 1, 3);
    grid->addWidget(CheckBox21, row, 0);
    grid->addLayout(pair(DateTimePicker5, DateTimePicker6), row++, 1, 1, 3);
    grid->addWidget(CheckBox22, row, 0);
    grid->addLayout(pair(DateTimePicker7, DateTimePicker8), row++, 1, 1, 3);
    auto line = [&](QCheckBox* a, QWidget* ai, QCheckBox* b, QWidget* bi) {
        grid->addWidget(a, row, 0);
        grid->addWidget(ai, row, 1);
        if (b) {
            grid->addWidget(b, row, 2);
            grid->addWidget(bi, row, 3);
        }
        ++row;
    };
    line(CheckBox20, ComboBox1, CheckBox4, Edit2);
    line(CheckBox5, BoxKDR, CheckBox23, BoxSHR);
    line(CheckBox3, Edit1, CheckBox8, Edit5);
    line(CheckBox12, BoxSKR, CheckBox18, BoxSKFS);
    line(CheckBox24, BoxZFR, CheckBox19, BoxDepartment);
    if (service) {
        CheckBox6 = check("CheckBox6", QStringLiteral("服务人"));
        BoxFWR = names("BoxFWR", staff, QStringLiteral("type like '%服务人%'"));
        CheckBox2 = check("CheckBox2", QStringLiteral("项目编号"));
        Edit3 = edit("Edit3");
        CheckBox7 = check("CheckBox7", QStringLiteral("项目名称"));
        Edit4 = edit("Edit4");
        CheckBox17 = check("CheckBox17", QStringLiteral("明细备注"));
        BoxRemark = names("BoxRemark", QStringLiteral("aa_remark"), QString());
        line(CheckBox6, BoxFWR, CheckBox2, Edit3);
        line(CheckBox7, Edit4, CheckBox17, BoxRemark);
    } else {
        CheckBox6 = check("CheckBox6", QStringLiteral("押金："));
        BoxYJ = fixed("BoxYJ");
        CheckBox2 = check("CheckBox2", QStringLiteral("退房："));
        BoxTF = fixed("BoxTF");
        line(CheckBox6, BoxYJ, CheckBox2, BoxTF);
    }

    BitBtn2 = new QPushButton(QStringLiteral("确定(&O)"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn3 = new QPushButton(QStringLiteral("取消(&C)"), this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    for (QPushButton* b : {BitBtn2, BitBtn3}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    auto* buttons = new QVBoxLayout();
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn3);
    buttons->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(grid, 1);
    layout->addLayout(buttons);

    connect(BitBtn2, &QPushButton::clicked, this, &TForm_SS_GroupCondition::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
}

void TForm_SS_GroupCondition::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

void TForm_SS_GroupCondition::FormShow()
{
    const QDate today = QDate::currentDate();
    const QDate first(today.year(), today.month(), 1);
    ComboBox1->setCurrentIndex(0);
    for (QDateEdit* to : {DateTimePicker2, DateTimePicker6, DateTimePicker8})
        to->setDate(today);
    for (QDateEdit* from : {DateTimePicker1, DateTimePicker5, DateTimePicker7})
        from->setDate(first);
    if (BoxYJ) {
        BoxYJ->clear();
        BoxYJ->addItems({QStringLiteral("包含押金"), QStringLiteral("不含押金"), QStringLiteral("只含押金")});
        BoxYJ->setCurrentIndex(0);
        BoxTF->clear();
        BoxTF->addItems({QStringLiteral("包含退房"), QStringLiteral("不含退房"), QStringLiteral("只含退房")});
        BoxTF->setCurrentIndex(0);
    }
}

billlists::AdvancedQueryInput TForm_SS_GroupCondition::input() const
{
    billlists::AdvancedQueryInput in;
    auto text = [](QCheckBox* c, const QString& t) { return billlists::TextCondition{c->isChecked(), t}; };
    in.billDate = {CheckBox1->isChecked(), DateTimePicker1->date(), DateTimePicker2->date()};
    in.auditDate = {CheckBox21->isChecked(), DateTimePicker5->date(), DateTimePicker6->date()};
    in.voidDate = {CheckBox22->isChecked(), DateTimePicker7->date(), DateTimePicker8->date()};
    in.billStateOn = CheckBox20->isChecked();
    in.billStateText = ComboBox1->currentText();
    in.billCode = text(CheckBox4, Edit2->text());
    in.issuer = text(CheckBox5, BoxKDR->currentText());
    in.auditor = text(CheckBox23, BoxSHR->currentText());
    in.voider = text(CheckBox24, BoxZFR->currentText());
    in.room = text(CheckBox3, Edit1->currentText());
    in.payer = text(CheckBox8, Edit5->text());
    in.collector = text(CheckBox12, BoxSKR->currentText());
    in.chargeType = text(CheckBox18, BoxSKFS->currentText());
    in.department = text(CheckBox19, BoxDepartment->currentText());
    if (m_kind == billlists::BillKind::Receipt) {
        in.depositOn = CheckBox6->isChecked();
        in.depositIndex = BoxYJ->currentIndex();
        in.moveOutOn = CheckBox2->isChecked();
        in.moveOutIndex = BoxTF->currentIndex();
    } else {
        in.servicePerson = text(CheckBox6, BoxFWR->currentText());
        in.itemCode = text(CheckBox2, Edit3->text());
        in.itemName = text(CheckBox7, Edit4->text());
        in.lineRemark = text(CheckBox17, BoxRemark->currentText());
    }
    return in;
}

void TForm_SS_GroupCondition::BitBtn2Click()
{
    ConditionText = billlists::AdvancedConditionText(m_kind, input());
    accept();
}
