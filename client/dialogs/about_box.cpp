/*
 * Builds a fixed-size information dialog in code, with a gradient banner above a grid of captions
 * and values, and makes two of the values clickable. The constructor creates the widgets and fills
 * in the texts known in advance, while the version is written only when the dialog is shown,
 * through showEvent and FormShow. The clicks end in LB_QQClick, which uses the clipboard and
 * confirms with a message, and LB_OfficialURLClick, which hands the address to the browser helper.
 */
#include "client/dialogs/about_box.h"

#include "client/common/version_text.h"
#include "client/connection/connect_globals.h"
#include "client/connection/provider_settings.h"
#include "client/widgets/desktop_open.h"
#include "client/widgets/form_keys.h"
#include "platform/os/machine.h"
#include "platform/ui/messages.h"

#include <QClipboard>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

TFrm_About::TFrm_About(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Frm_About"));
    setWindowTitle(QStringLiteral("关于..."));
    // CustomizeWindowHint switches off the default title bar hints, so the window gets just the
    // title, system menu and close button listed here.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    QFont f(QStringLiteral("Segoe UI"));
    f.setPixelSize(12);
    setFont(f);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(546, 190);
    Image1->setStyleSheet(
        QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #1e4f8f, "
                       "stop:1 #6fa8dc);"));
    // Each label is a child of the dialog, which deletes it, and is centred vertically whatever
    // horizontal alignment is passed.
    auto label = [this](const QString& name, const QString& text, Qt::Alignment align) {
        auto* l = new QLabel(text, this);
        l->setObjectName(name);
        l->setAlignment(align | Qt::AlignVCenter);
        return l;
    };
    LB_CopyRight_L = label(QStringLiteral("LB_CopyRight_L"), CopyRightLine, Qt::AlignHCenter);
    LB_CopyRight_L->setWordWrap(true);
    // font() gives a copy, so the bold setting takes effect only through the setFont below.
    QFont bold = LB_CopyRight_L->font();
    bold.setBold(true);
    LB_CopyRight_L->setFont(bold);
    Label5 = label(QStringLiteral("Label5"), QStringLiteral("版本："), Qt::AlignRight);
    // This text stands only until FormShow replaces it.
    LB_Ver = label(QStringLiteral("LB_Ver"), QStringLiteral("1.0.0.0"), Qt::AlignLeft);
    Label8 = label(QStringLiteral("Label8"), QStringLiteral("联系电话："), Qt::AlignRight);
    LB_Phone = label(QStringLiteral("LB_Phone"), ContactPhoneText, Qt::AlignLeft);
    LB_Phone->setStyleSheet(QStringLiteral("color: rgb(255, 0, 128);"));
    Label1 = label(QStringLiteral("Label1"), QStringLiteral("QQ："), Qt::AlignRight);
    LB_QQ = label(QStringLiteral("LB_QQ"), ContactQqNumber, Qt::AlignLeft);
    LB_QQ->setToolTip(QStringLiteral("点击联系我们"));
    Label6 = label(QStringLiteral("Label6"), QStringLiteral("官方网站："), Qt::AlignRight);
    LB_OfficialURL = label(QStringLiteral("LB_OfficialURL"), OfficialUrl, Qt::AlignLeft);
    LB_OfficialURL->setToolTip(QStringLiteral("访问官方网站"));
    for (QLabel* link : {LB_QQ, LB_OfficialURL}) {
        link->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
        link->setCursor(Qt::PointingHandCursor);
    }
    widgets::OnClick(LB_QQ, [this] { LB_QQClick(); });
    widgets::OnClick(LB_OfficialURL, [this] { LB_OfficialURLClick(); });

    auto* grid = new QGridLayout;
    // The captions get 30 parts of the width; a value spans the other two columns and so gets 35 +
    // 35 = 70.
    grid->setColumnStretch(0, 30);
    grid->setColumnStretch(1, 35);
    grid->setColumnStretch(2, 35);
    grid->addWidget(LB_CopyRight_L, 0, 0, 1, 3);
    const QList<QPair<QLabel*, QLabel*>> rows{
        {Label5, LB_Ver}, {Label8, LB_Phone}, {Label1, LB_QQ}, {Label6, LB_OfficialURL}};
    for (int r = 0; r < rows.size(); ++r) {
        grid->addWidget(rows[r].first, r + 1, 0);
        grid->addWidget(rows[r].second, r + 1, 1, 1, 2);
        grid->setRowMinimumHeight(r + 1, 30);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 3, 3);
    layout->addWidget(Image1);
    layout->addLayout(grid);
    // The window follows the layout's size hint, so a longer version text set later widens it if
    // needed, while the operator cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString TFrm_About::VersionLabelText()
{
    return common::GetExeVersionText() + QStringLiteral("(Build") + QString::number(ClientBuild) +
           QStringLiteral(")[") + os::wordSizeText() + QLatin1Char(']');
}

void TFrm_About::showEvent(QShowEvent* event)
{
    // A spontaneous show event comes from the window system, as when a minimised window is
    // restored; the text is filled in only when the program itself shows the dialog.
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TFrm_About::FormShow()
{
    LB_Ver->setText(VersionLabelText());
}

void TFrm_About::LB_QQClick()
{
    // Both the clipboard and the message take the number from the label, so what is copied is what
    // the operator sees.
    QGuiApplication::clipboard()->setText(LB_QQ->text());
    ui::ShowInfo(QStringLiteral("复制QQ【") + LB_QQ->text() + QStringLiteral("】成功！"), ui::kCaptionHint,
                 this);
}

void TFrm_About::LB_OfficialURLClick()
{
    widgets::OpenWebPage(OfficialUrl, this);
}
