/*
 * Builds the dialog's rows for one bill kind, reads them back into an AdvancedQueryInput and
 * stores the resulting where text. The constructor creates the controls and lays them out,
 * FormShow gives them their opening values, and BitBtn2Click runs input() and
 * AdvancedConditionText before closing. The bill kind fixed at construction selects the last rows,
 * and input() has to branch the same way because two check boxes change their meaning with it.
 */
#include "client/receipts/lists/advanced_query_dialog.h"

#include "client/widgets/window_commands.h"
#include "client/widgets/window_frame.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <tuple>

using billlists::TNameCombo;

// Both public dialog classes end up here and differ only in the kind they pass. Controls of the
// other kind are not created, so their pointers stay null for the life of the dialog.
TForm_SS_GroupCondition::TForm_SS_GroupCondition(billlists::BillKind kind, QWidget* owner)
    : QDialog(owner), m_kind(kind), m_controls(this)
{
    const bool service = kind == billlists::BillKind::Service;
    setObjectName(service ? QStringLiteral("Form_SS_GroupCondition2")
                          : QStringLiteral("Form_SS_GroupCondition"));
    setWindowTitle(QStringLiteral("高级查询"));
    // setWindowFlags replaces the whole set of flags, so Qt::Dialog has to be named again beside
    // the hints.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);

    using billlists::NameList;
    auto check = [this](const char* name, const QString& caption) { return m_controls.check(name, caption); };
    auto names = [this](const char* name, NameList list) { return m_controls.names(name, list); };
    auto edit = [this](const char* name) { return m_controls.edit(name); };
    auto fixed = [this](const char* name) { return m_controls.fixedList(name); };
    // Takes the addresses of two members because dateRange returns both editors at once; std::tie
    // unpacks them in the order from, to.
    auto dates = [this](QDateEdit** from, QDateEdit** to, const char* fromName, const char* toName) {
        std::tie(*from, *to) = m_controls.dateRange(fromName, toName);
    };

    CheckBox1 = check("CheckBox1", QStringLiteral("开单日期"));
    CheckBox1->setChecked(true);
    dates(&DateTimePicker1, &DateTimePicker2, "DateTimePicker1", "DateTimePicker2");
    CheckBox21 = check("CheckBox21", QStringLiteral("审核日期"));
    dates(&DateTimePicker5, &DateTimePicker6, "DateTimePicker5", "DateTimePicker6");
    CheckBox22 = check("CheckBox22", QStringLiteral("作废日期"));
    dates(&DateTimePicker7, &DateTimePicker8, "DateTimePicker7", "DateTimePicker8");
    CheckBox20 = check("CheckBox20", QStringLiteral("单据状态"));
    CheckBox20->setChecked(true);
    ComboBox1 = fixed("ComboBox1");
    // billState compares these captions as text, so a changed wording here must be changed there
    // too, or the entry would fall through to the condition for all states.
    ComboBox1->addItems({QStringLiteral("全部业务"), QStringLiteral("待审核业务"),
                         QStringLiteral("已审核业务"), QStringLiteral("已作废业务")});
    CheckBox4 = check("CheckBox4", QStringLiteral("单据编号"));
    Edit2 = edit("Edit2");
    CheckBox5 = check("CheckBox5", QStringLiteral("开单人"));
    BoxKDR = names("BoxKDR", NameList::LoginStaff);
    CheckBox23 = check("CheckBox23", QStringLiteral("审核人"));
    BoxSHR = names("BoxSHR", NameList::LoginStaff);
    CheckBox3 = check("CheckBox3", QStringLiteral("房间地址"));
    Edit1 = names("Edit1", NameList::Rooms);
    CheckBox8 = check("CheckBox8", QStringLiteral("交款人"));
    Edit5 = edit("Edit5");
    CheckBox12 = check("CheckBox12", QStringLiteral("收款人"));
    BoxSKR = names("BoxSKR", NameList::Collectors);
    CheckBox18 = check("CheckBox18", QStringLiteral("收款方式"));
    BoxSKFS = names("BoxSKFS", NameList::ChargeTypes);
    CheckBox24 = check("CheckBox24", QStringLiteral("作废人"));
    BoxZFR = names("BoxZFR", NameList::LoginStaff);
    CheckBox19 = check("CheckBox19", QStringLiteral("业务部门"));
    BoxDepartment = names("BoxDepartment", NameList::Departments);

    // Created without a parent; adding it to the dialog's main layout below hands over its
    // ownership and places its widgets.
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
    // row++ passes the current row and then moves on, so the check box of the row has to be added
    // before this call. The date pair spans columns 1 to 3, the width of two ordinary conditions.
    grid->addLayout(pair(DateTimePicker1, DateTimePicker2), row++, 1, 1, 3);
    grid->addWidget(CheckBox21, row, 0);
    grid->addLayout(pair(DateTimePicker5, DateTimePicker6), row++, 1, 1, 3);
    grid->addWidget(CheckBox22, row, 0);
    grid->addLayout(pair(DateTimePicker7, DateTimePicker8), row++, 1, 1, 3);
    // Places up to two conditions in one grid row and advances row, which is captured by
    // reference. The date rows take 0 to 2, so the first call fills row 3. A null b leaves columns
    // 2 and 3 empty.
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
    // CheckBox6 and CheckBox2 exist for both kinds but stand for different conditions: 服务人 and
    // 项目编号 here, 押金 and 退房 in the other branch. Code that reads them must look at m_kind first.
    if (service) {
        CheckBox6 = check("CheckBox6", QStringLiteral("服务人"));
        BoxFWR = names("BoxFWR", NameList::ServicePersons);
        CheckBox2 = check("CheckBox2", QStringLiteral("项目编号"));
        Edit3 = edit("Edit3");
        CheckBox7 = check("CheckBox7", QStringLiteral("项目名称"));
        Edit4 = edit("Edit4");
        CheckBox17 = check("CheckBox17", QStringLiteral("明细备注"));
        BoxRemark = names("BoxRemark", NameList::Remarks);
        line(CheckBox6, BoxFWR, CheckBox2, Edit3);
        line(CheckBox7, Edit4, CheckBox17, BoxRemark);
    } else {
        CheckBox6 = check("CheckBox6", QStringLiteral("押金："));
        BoxYJ = fixed("BoxYJ");
        CheckBox2 = check("CheckBox2", QStringLiteral("退房："));
        BoxTF = fixed("BoxTF");
        line(CheckBox6, BoxYJ, CheckBox2, BoxTF);
    }

    BitBtn2 = widgets::DialogButton(this, "BitBtn2", QStringLiteral("确定(&O)"));
    BitBtn3 = widgets::DialogButton(this, "BitBtn3", QStringLiteral("取消(&C)"));
    auto* buttons = new QVBoxLayout();
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn3);
    buttons->addStretch(1);
    // Constructed with this, so it becomes the dialog's own layout. The grid's stretch of 1 gives
    // it the spare width, while the buttons stay at the top of their column.
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(grid, 1);
    layout->addLayout(buttons);

    connect(BitBtn2, &QPushButton::clicked, this, &TForm_SS_GroupCondition::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
    // FormShow is handed over as a callback; the constructor itself puts no entries into BoxYJ and
    // BoxTF.
    widgets::OnFirstShow(this, [this] { FormShow(); });
}

void TForm_SS_GroupCondition::FormShow()
{
    // Entry 0 is 全部业务. CheckBox20 starts ticked, so an untouched state row adds only the key test
    // and excludes no billstate.
    ComboBox1->setCurrentIndex(0);
    m_controls.setOpeningDates();
    // A null BoxYJ marks the service dialog. BoxTF is created in the same branch of the
    // constructor, so this one test covers both.
    if (BoxYJ) {
        billlists::FillFixedList(BoxYJ, billlists::DepositEntries());
        billlists::FillFixedList(BoxTF, billlists::MoveOutEntries());
    }
}

// Fills the fields of the dialog's own kind; those of the other kind keep their defaults, such as
// depositOn false for a service bill.
billlists::AdvancedQueryInput TForm_SS_GroupCondition::input() const
{
    billlists::AdvancedQueryInput in;
    const auto text = billlists::ReadTextRow;
    in.billDate = billlists::ReadDateRow(CheckBox1, DateTimePicker1, DateTimePicker2);
    in.auditDate = billlists::ReadDateRow(CheckBox21, DateTimePicker5, DateTimePicker6);
    in.voidDate = billlists::ReadDateRow(CheckBox22, DateTimePicker7, DateTimePicker8);
    in.billStateOn = CheckBox20->isChecked();
    // Passes the caption, not the index, because billState decides by text.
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
        // The index is read even when the box is unticked; depositOn carries the tick separately.
        // An empty QComboBox reports -1, so this relies on FormShow having filled the list.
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
    // Must be set before accept(), which ends the modal run after which the list reads it. The
    // text holds at least " 1=1 " even with every box unticked, so it can't be mistaken for the
    // empty text of a cancelled dialog.
    ConditionText = billlists::AdvancedConditionText(m_kind, input());
    accept();
}
