/*
 * Builds a small frameless window with a caption over a bar and lets a caller drive it through the
 * ExportProgress calls. The constructor fixes everything about its look, so the later calls only
 * place, show, hide or update it. Showing and hiding leave the bar alone: range, position and
 * caption carry over from one operation to the next until the caller sets them.
 */
#include "client/widgets/progress_window.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainterPath>
#include <QProgressBar>
#include <QRegion>
#include <QScreen>
#include <QVBoxLayout>

namespace widgets {

TForm_Importprocess::TForm_Importprocess(QWidget* owner) : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Form_Importprocess"));
    setWindowTitle(QStringLiteral("处理中......请耐心等待"));
    setFixedSize(kWidth, kHeight);
    setWindowOpacity(kAlpha / 255.0);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, backgroundColour());
    setPalette(colours);
    setAutoFillBackground(true);

    StaticText1 = new QLabel(common::kProgressLabelData, this);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    StaticText1->setAlignment(Qt::AlignCenter);
    QFont bold = StaticText1->font();
    bold.setBold(true);
    StaticText1->setFont(bold);
    QPalette text = StaticText1->palette();
    text.setColor(QPalette::WindowText, Qt::white);
    StaticText1->setPalette(text);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setOrientation(Qt::Horizontal);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 30, 20, 30);
    layout->addWidget(StaticText1, 1);
    layout->addWidget(ProgressBar1);

    // The rounded shape: everything outside the corner arcs is cut away.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, kWidth, kHeight), kCornerDiameter / 2.0, kCornerDiameter / 2.0);
    // Computed once, which is enough because the size is fixed; a resizable window would need a
    // new mask on each resize.
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void TForm_Importprocess::showProgress()
{
    // Centred on the desktop the owner is on (the main window's screen).
    QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        QRect place(QPoint(), size());
        // With an available area of 1920 x 1040 at the origin, the window's top left lands at
        // (785, 445).
        place.moveCenter(screen->availableGeometry().center());
        move(place.topLeft());
    }
    show();
    raise();
    // Paints now instead of waiting for the event loop, which a caller busy on the main thread
    // does not reach.
    repaint();
}

void TForm_Importprocess::setProgressRange(int minimum, int maximum)
{
    // Qt resets the bar when its value lies outside the new range, and a range of 0 to 0 turns it
    // into a busy indicator.
    ProgressBar1->setRange(minimum, maximum);
}

void TForm_Importprocess::stepProgress(int count)
{
    // A bar that has never held a value (or was set below its range) reads
    // minimum - 1: counting from there would leave the bar one step short.
    const int from = qMax(ProgressBar1->value(), ProgressBar1->minimum());
    // With a range of 5 to 10, a reset bar reads 4; counting from 5, a step of 1 shows 6.
    // QProgressBar ignores a value beyond its range, so a step from 9 by 3 stays at 9.
    ProgressBar1->setValue(from + count);
}

void TForm_Importprocess::setProgressPosition(int position)
{
    ProgressBar1->setValue(position);
}

void TForm_Importprocess::setProgressLabel(const QString& text)
{
    StaticText1->setText(text);
    repaint();
}

void TForm_Importprocess::hideProgress()
{
    hide();
}

} // namespace widgets
