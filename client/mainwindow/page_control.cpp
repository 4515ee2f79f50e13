/*
 * Draws a tab strip by hand and keeps one close button floating over the selected tab. A change of
 * selection, of size or of tab layout ends in placeCloseButton(), which alone decides where the
 * button stands and whether it shows. The page control installs this strip in place of the stock
 * one and fixes its own height to suit it.
 */
#include "client/mainwindow/page_control.h"

#include "client/common/main_tabs.h"

#include <QPainter>
#include <QStyleOptionTab>
#include <QToolButton>

MainTabBar::MainTabBar(QWidget* parent) : QTabBar(parent)
{
    setObjectName(QStringLiteral("PageControlExTabs"));
    setDrawBase(false);
    setExpanding(false);
    setElideMode(Qt::ElideNone);
    setUsesScrollButtons(true);

    SpdClose = new QToolButton(this);
    SpdClose->setObjectName(QStringLiteral("SpdClose"));
    SpdClose->setText(QStringLiteral("X"));
    SpdClose->setToolTip(QStringLiteral("关闭当前窗体"));
    SpdClose->setAutoRaise(true);
    SpdClose->setFixedSize(16, 16);
    // A click must not take the keyboard focus away from the window being worked in.
    SpdClose->setFocusPolicy(Qt::NoFocus);
    // Grey, red while the mouse is over it.
    SpdClose->setStyleSheet(
        QStringLiteral("QToolButton { color: gray; font-family: Tahoma; font-weight: bold;"
                       " border: none; background: transparent; }"
                       "QToolButton:hover { color: red; }"));
    SpdClose->hide();
    // Selecting another tab need not change the layout, so the two overrides below would not be
    // enough to move the button.
    connect(this, &QTabBar::currentChanged, this, [this] { placeCloseButton(); });
}

void MainTabBar::placeCloseButton()
{
    if (!SpdClose) // the strip lays out its tabs while it is being made
        return;
    const int i = currentIndex();
    // The tab is known by its caption alone: under another caption it would get the button.
    if (i < 0 || tabText(i) == QStringLiteral("单据录入")) {
        SpdClose->hide();
        return;
    }
    const QRect r = tabRect(i);
    // A tab at x 100, 80 wide and 23 high, has right() 179: the button goes to x 160, leaving 4
    // pixels free, and 3 pixels down.
    SpdClose->move(r.right() - 19, r.top() + (r.height() - SpdClose->height()) / 2);
    SpdClose->show();
    SpdClose->raise();
}

void MainTabBar::resizeEvent(QResizeEvent* event)
{
    QTabBar::resizeEvent(event);
    placeCloseButton();
}

void MainTabBar::tabLayoutChange()
{
    QTabBar::tabLayoutChange();
    placeCloseButton();
}

void MainTabBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int current = currentIndex();
    for (int i = 0; i < count(); ++i) {
        const QRect r = tabRect(i);
        // Tabs scrolled out of the strip are skipped.
        if (!r.isValid() || !r.intersects(rect()))
            continue;
        const bool selected = i == current;
        p.fillRect(r, selected ? palette().color(QPalette::Light) : palette().color(QPalette::Button));
        p.setPen(palette().color(QPalette::Mid));
        // drawRect's outline reaches one pixel past the given width and height, hence the cut.
        p.drawRect(r.adjusted(0, 0, -1, -1));
        QFont f = font();
        f.setBold(selected);
        p.setFont(f);
        p.setPen(selected ? QColor(Qt::blue) : palette().color(QPalette::WindowText));
        p.drawText(r.adjusted(selected ? 6 : 4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, tabText(i));
    }
}

MainPageControl::MainPageControl(QWidget* parent) : QTabWidget(parent), m_bar(new MainTabBar(this))
{
    setObjectName(QStringLiteral("PageControlEx"));
    // QTabWidget needs its custom bar before the first page is added.
    setTabBar(m_bar);
    setDocumentMode(true);
    // Only the strip shows: the pages stay empty, the windows are drawn below.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setStyleSheet(QStringLiteral("QTabWidget::pane { border: 0; height: 0; }"));
    // A font 12 high gives 22, raised to 23; one 18 high gives 28.
    setFixedHeight(qMax(23, fontMetrics().height() + 10));
}
