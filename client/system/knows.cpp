/*
 * Shows tips one at a time in a small fixed-size window, read from the local knows table. The
 * constructor builds the widgets and sets the database file but reads nothing; the first show runs
 * FormShow, which opens the query, restores the check box and draws the first tip. The query's
 * cursor is the only record of which tip is on show: BitBtn2Click moves it, and ShowNextTip turns
 * the row under it into HTML. When the query cannot be opened the window still works, with no tip
 * under the heading.
 */
#include "client/system/knows.h"

#include "client/common/globals.h"
#include "client/widgets/catalogue_window.h"
#include "client/widgets/form_keys.h"
#include "client/widgets/window_frame.h"
#include "platform/localdb/config_ini.h"
#include "platform/localdb/local_files.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>

namespace {

// Escapes the text piece by piece around each match, so a < or & in a tip shows as typed while the
// anchor tags added here stay live. Line breaks become tags last; escaping after that would show
// the tags as text.
QString linkified(const QString& text)
{
    // Without the Unicode option \w matches ASCII only, so a Chinese character right after an
    // address ends it.
    static const QRegularExpression url(QStringLiteral("((?:https?://|www\\.)[\\w\\-./?%&=:#~+]+)"));
    QString html;
    int last = 0;
    auto it = url.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        html += text.mid(last, m.capturedStart() - last).toHtmlEscaped();
        QString target = m.captured(1);
        if (target.startsWith(QLatin1String("www.")))
            target.prepend(QStringLiteral("http://"));
        // Both values go into one arg call, which fills the places in a single pass: a %20 inside
        // an address is not mistaken for a place marker.
        html += QStringLiteral("<a href=\"%1\">%2</a>")
                    .arg(target.toHtmlEscaped(), m.captured(1).toHtmlEscaped());
        last = m.capturedEnd();
    }
    html += text.mid(last).toHtmlEscaped();
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return html;
}

} // namespace

TForm_XT_Knows::TForm_XT_Knows(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Form_XT_Knows"));
    setWindowTitle(QStringLiteral("每日一贴"));
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(364, 215);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(12);
    setFont(f);

    RichEdit1 = new QTextBrowser(this);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setGeometry(10, 10, 342, 158);
    RichEdit1->setFrameShape(QFrame::NoFrame);
    RichEdit1->setOpenExternalLinks(true);
    // The dash line under the heading is a rule across the box, on one line
    // whatever the font makes of its width: kept unbroken, and cut at the
    // right edge rather than scrolled to.
    RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    BitBtn2 = new QPushButton(QStringLiteral("下一条(&N)"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(186, 178, 75, 28);
    BitBtn1 = new QPushButton(QStringLiteral("关闭(&C)"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(279, 178, 75, 28);
    CheckBox1 = new QCheckBox(QStringLiteral("总是在启动时显示本页"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(12, 182, 160, 17);
    setTabOrder(RichEdit1, BitBtn2);
    setTabOrder(BitBtn2, BitBtn1);
    setTabOrder(BitBtn1, CheckBox1);

    connect(BitBtn2, &QPushButton::clicked, this, &TForm_XT_Knows::BitBtn2Click);
    connect(BitBtn1, &QPushButton::clicked, this, &QWidget::close);
    connect(CheckBox1, &QCheckBox::clicked, this, &TForm_XT_Knows::CheckBox1Click);
    widgets::CloseOnEscape(this, [this] { close(); });

    ADOQuery1.setDatabaseFile(localdb::localFilePath(AppDir, localdb::LocalFile::Knows));
    widgets::OnFirstShow(this, [this] { FormShow(); });
}

void TForm_XT_Knows::FormShow()
{
    try {
        ADOQuery1.Close();
        ADOQuery1.setSQL(QStringLiteral("select * from knows order by recid desc"));
        ADOQuery1.Open();
    } catch (const dataset::DataSetError&) {
        // No tips file: the window shows its heading alone.
    }
    // A missing KnowsFlag counts as 1. Ticking the box from code emits no clicked signal, so
    // CheckBox1Click is called by hand and stores the 1; with 0 the box stays unticked and nothing
    // is written.
    if (localdb::readConfigInt(AppDir, QStringLiteral("Cfg"), QStringLiteral("KnowsFlag"), 1) != 0) {
        CheckBox1->setChecked(true);
        CheckBox1Click();
    }
    ShowNextTip();
    BitBtn2->setFocus();
}

// Draws the row the query stands on without stepping, which is why FormShow can call it for the
// first tip.
void TForm_XT_Knows::ShowNextTip()
{
    QString tip;
    if (ADOQuery1.Active() && !ADOQuery1.IsEmpty() && !ADOQuery1.Eof())
        tip = ADOQuery1.FieldByName(QStringLiteral("content")).AsString();
    const QString html =
        QStringLiteral(
            "<p style=\"margin:0\"><span style=\"color:#808080; font-size:14pt; font-weight:bold\">"
            "&nbsp;&nbsp;您知道吗？</span></p>"
            "<p style=\"margin:0; font-size:9pt; white-space:pre\">%1</p>"
            "<p style=\"margin:0; color:#008000; font-size:9pt\">%2</p>")
            .arg(QString(85, QLatin1Char('-')), linkified(tip));
    RichEdit1->setHtml(html);
    RichEdit1->moveCursor(QTextCursor::Start);
}

QString TForm_XT_Knows::shownText() const
{
    return RichEdit1->toPlainText();
}

void TForm_XT_Knows::BitBtn2Click()
{
    if (ADOQuery1.Active()) {
        // With a single tip, Next reaches the end and First returns to the same row, so the tip is
        // simply drawn again.
        ADOQuery1.Next();
        if (ADOQuery1.Eof())
            ADOQuery1.First();
    }
    ShowNextTip();
}

void TForm_XT_Knows::CheckBox1Click()
{
    localdb::writeConfigInt(AppDir, QStringLiteral("Cfg"), QStringLiteral("KnowsFlag"),
                            CheckBox1->isChecked() ? 1 : 0);
}
