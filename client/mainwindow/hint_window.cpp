/*
 * Shows a small notice while the caller keeps the main thread busy. showText sets the label, shows
 * the window and paints it straight away; showing it passes through showEvent, which centres the
 * box and lets keepClearOfDialogs shift it off visible dialogs. paintEvent draws the rounded
 * background under the label, and reset puts the default text back and hides the box.
 */
#include "client/mainwindow/hint_window.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

TForm_XT_MyHint* Form_XT_MyHint = nullptr;

TForm_XT_MyHint::TForm_XT_MyHint(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Form_XT_MyHint"));
    // Leaves the corners outside the rounded shape see-through; the blue is therefore drawn by
    // paintEvent.
    setAttribute(Qt::WA_TranslucentBackground);
    // Keeps the keyboard focus in the window the operator is working in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowOpacity(234.0 / 255.0);
    setFixedSize(350, 150);
    // Its own colours, whatever the desktop's theme: white text on blue.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, BackgroundColour());
    colours.setColor(QPalette::WindowText, Qt::white);
    setPalette(colours);

    StaticText1 = new QLabel(DefaultText(), this);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    StaticText1->setAlignment(Qt::AlignCenter);
    StaticText1->setWordWrap(true);
    QFont f = StaticText1->font();
    f.setFamilies({QStringLiteral("Tahoma")}); // falls back to the desktop's font
    f.setPointSize(14);
    f.setBold(true);
    StaticText1->setFont(f);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(StaticText1);
}

QColor TForm_XT_MyHint::BackgroundColour()
{
    return QColor(78, 124, 181);
}

QString TForm_XT_MyHint::DefaultText()
{
    return QStringLiteral("正在加载数据，请稍候......");
}

void TForm_XT_MyHint::showText(const QString& text)
{
    StaticText1->setText(text);
    show();
    // Paints now: an update() would wait for the event loop, which the caller is about to block.
    repaint();
}

void TForm_XT_MyHint::reset()
{
    StaticText1->setText(DefaultText());
    hide();
}

void TForm_XT_MyHint::showEvent(QShowEvent* event)
{
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
    keepClearOfDialogs();
    QWidget::showEvent(event);
}

void TForm_XT_MyHint::keepClearOfDialogs()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    QRect covered;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == this || !w->isVisible() || !qobject_cast<QDialog*>(w))
            continue;
        covered = covered.united(w->frameGeometry());
    }
    // Starts from the centre, not from the present position, so a later call brings the box back
    // once the dialogs are gone.
    QRect at(area.center() - rect().center(), size());
    if (covered.isValid() && at.intersects(covered)) {
        // Above the dialogs if there is room, else below, else at the top.
        const int gap = 8;
        // With a work area from 0 to 1039 and dialogs from 400 to 639, 400 >= 150 + 8 holds and
        // the box spans 243 to 392. Dialogs from 100 to 939 leave too little room on either side,
        // so it goes to the top and overlaps them.
        if (covered.top() - area.top() >= height() + gap)
            at.moveBottom(covered.top() - gap);
        else if (area.bottom() - covered.bottom() >= height() + gap)
            at.moveTop(covered.bottom() + gap);
        else
            at.moveTop(area.top());
    }
    if (at.topLeft() != pos())
        move(at.topLeft());
}

void TForm_XT_MyHint::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(rect(), 10, 10);
    p.fillPath(path, BackgroundColour());
}
