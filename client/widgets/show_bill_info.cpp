#include "client/widgets/show_bill_info.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

TForm_AA_ShowBillInfo::TForm_AA_ShowBillInfo(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("Form_AA_ShowBillInfo"));
    setWindowTitle(QStringLiteral("提示"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    setFixedSize(444, 288);
    setAttribute(Qt::WA_DeleteOnClose, false); // the creator frees it

    Label3 = new QLabel(QStringLiteral("以下为"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label1 = new QLabel(QStringLiteral("失败"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    Label2 = new QLabel(QStringLiteral("的记录："), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A line that says why a record's outcome is unknown is longer than the
    // box is wide: it wraps, so that it is read whole without scrolling sideways.
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    BitBtn3 = new QPushButton(QStringLiteral("退出(&C)"), this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    BitBtn3->setFixedSize(100, 30);
    BitBtn3->setDefault(true);

    auto* heading = new QHBoxLayout();
    heading->setSpacing(0);
    heading->addWidget(Label3);
    heading->addWidget(Label1);
    heading->addWidget(Label2);
    heading->addStretch(1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(BitBtn3);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 9, 9, 9);
    layout->addLayout(heading);
    layout->addWidget(Memo1, 1);
    layout->addLayout(buttons);

    // Esc closes a QDialog (reject) already.
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::accept);
}

void TForm_AA_ShowBillInfo::addLines(const QString& text)
{
    // The failure lines end in CR LF; the memo shows one line per failure.
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (lines.endsWith(QLatin1Char('\n')))
        lines.chop(1);
    if (Memo1->document()->isEmpty())
        Memo1->setPlainText(lines);
    else
        Memo1->appendPlainText(lines);
}

void TForm_AA_ShowBillInfo::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    BitBtn3->setFocus();
}
