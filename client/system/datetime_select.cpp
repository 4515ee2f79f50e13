/*
 * Asks for a date and a time of day in one modal dialog and gives them back as a single text.
 * PickDateTimeText runs the dialog, showEvent sets both boxes to the present moment, and bClick
 * joins them into DateTimeText before it accepts. The caller tells a choice from a cancel by that
 * text alone.
 */
#include "client/system/datetime_select.h"

#include "client/widgets/date_box.h"

#include <QDateEdit>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

TForm_XT_DateTime_Select1::TForm_XT_DateTime_Select1(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form_XT_DateTime_Select1"));
    setWindowTitle(QStringLiteral("选择时间"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setFixedSize(263, 131);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(12);
    setFont(f);

    auto* Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(Panel1);
    DateTimePicker1 = new widgets::DateBox(Panel1);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    DateTimePicker1->setCalendarPopup(true);
    DateTimePicker1->setFixedWidth(112);
    DateTimePicker2 = new QTimeEdit(Panel1);
    DateTimePicker2->setObjectName(QStringLiteral("DateTimePicker2"));
    DateTimePicker2->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    DateTimePicker2->setFixedWidth(88);
    row->addWidget(DateTimePicker1);
    row->addWidget(DateTimePicker2);

    b = new QPushButton(QStringLiteral("确定(&O)"), this);
    b->setObjectName(QStringLiteral("b"));
    // A push button in a dialog is an automatic default unless told otherwise, and Enter in the
    // time box could then click it.
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, &TForm_XT_DateTime_Select1::bClick);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Panel1);
    layout->addWidget(b, 0, Qt::AlignHCenter);
    setTabOrder(DateTimePicker1, DateTimePicker2);
    setTabOrder(DateTimePicker2, b);
}

void TForm_XT_DateTime_Select1::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // One clock reading serves both boxes; two readings around midnight could pair the old date
    // with the new time.
    const QDateTime now = QDateTime::currentDateTime();
    DateTimePicker1->setDate(now.date());
    DateTimePicker2->setTime(now.time());
}

void TForm_XT_DateTime_Select1::bClick()
{
    // A date left unfinished is named, never handed on.
    if (!widgets::TakeTypedDates(this))
        return;
    // Must be set before accept, as the caller reads it once exec has returned. 5 March 2024 at
    // 9:07 gives "2024-03-05 09:07:00".
    DateTimeText = DateTimePicker1->date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') +
                   DateTimePicker2->time().toString(QStringLiteral("HH:mm:ss"));
    accept();
}

QString PickDateTimeText(QWidget* parent)
{
    TForm_XT_DateTime_Select1 dialog(parent);
    // The result code is not needed: a close or Esc leaves the text empty.
    dialog.exec();
    return dialog.DateTimeText;
}
