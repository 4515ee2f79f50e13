/*
 * Puts a busy display over a window while a long step runs. SetBusyDisplay builds two overlays on
 * the same parent: a nearly transparent cover that takes the mouse, and above it a window whose
 * rounded panel holds a spinning indicator, a caption with growing dots and a close button. Both
 * are held in global pointers, which the close button uses to hide them and the next switch to
 * free them. The main window's menus are disabled and enabled along with the display. The
 * animation runs on timers, so it moves only while the event loop runs.
 */
#include "platform/ui/busy_overlay.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// These pointers turn null by themselves when a window is deleted, also when its parent is
// destroyed and takes it along, so a test for null is enough before use.
QPointer<TFrm_WaitLoading1> BusyWindow;
QPointer<TFrm_WaitLoading1> BusyCover;

const QColor TFrm_WaitLoading1::PanelColor(100, 149, 237);

namespace {
constexpr int kCornerDiameter = 20;
constexpr int kCoverAlpha = 8; // of 255: nearly invisible, but there to take the mouse
} // namespace

// ---- BusyIndicator ---------------------------------------------------------

BusyIndicator::BusyIndicator(QWidget* parent) : QWidget(parent), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("AID_Content"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer->setInterval(80);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Twelve steps of 80 ms make one turn in 960 ms; the modulo keeps the step within 0 to 11.
        m_step = (m_step + 1) % 12;
        update();
    });
}

void BusyIndicator::startAnimation()
{
    m_timer->start();
}

bool BusyIndicator::isAnimating() const
{
    return m_timer->isActive();
}

void BusyIndicator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int side = qMin(width(), height());
    p.translate(width() / 2.0, height() / 2.0);
    const qreal outer = side / 2.0 - 1;
    const qreal inner = outer * 0.55;
    for (int i = 0; i < 12; ++i) {
        // The sector at the step is brightest; the ones behind it fade.
        const int age = (m_step - i + 12) % 12;
        QColor c = Qt::white;
        // At step 2, sector 2 has age 0 and alpha 255, sector 1 has age 1 and alpha 237, and
        // sector 3, the next to light up, has age 11 and alpha 57.
        c.setAlpha(255 - age * 18);
        QPainterPath sector;
        // Qt measures angles counter-clockwise, so the negative multiple of 30 sets the sectors
        // clockwise. Each covers 22 of its 30 degrees, which leaves a gap of 8. The inner arc runs
        // back the other way, so that the outline closes as a ring segment.
        sector.arcMoveTo(-outer, -outer, 2 * outer, 2 * outer, -i * 30.0 + 4);
        sector.arcTo(-outer, -outer, 2 * outer, 2 * outer, -i * 30.0 + 4, 22);
        sector.arcTo(-inner, -inner, 2 * inner, 2 * inner, -i * 30.0 + 26, -22);
        sector.closeSubpath();
        p.fillPath(sector, c);
    }
}

// ---- BusyPanel -------------------------------------------------------------

BusyPanel::BusyPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("GridPanel1"));
}

void BusyPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The radius, 20 / 2 = 10 pixels, has to match the mask made in resizeEvent; otherwise the
    // mask would cut into the fill or leave unpainted corners visible.
    path.addRoundedRect(QRectF(rect()), kCornerDiameter / 2.0, kCornerDiameter / 2.0);
    p.fillPath(path, TFrm_WaitLoading1::PanelColor);
}

void BusyPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The rounded outline is also the panel's region: the corners outside
    // it neither paint nor take clicks.
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kCornerDiameter / 2.0, kCornerDiameter / 2.0);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

// ---- TFrm_WaitLoading1 -----------------------------------------------------

TFrm_WaitLoading1::TFrm_WaitLoading1(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Frm_WaitLoading1"));
    setAttribute(Qt::WA_DeleteOnClose);
    // No background is drawn, so the window below stays visible around the panel.
    setAttribute(Qt::WA_NoSystemBackground);
    resize(DesignWidth, DesignHeight);
    QFont f = font();
    f.setFamily(QStringLiteral("Segoe UI"));
    f.setPixelSize(12);
    setFont(f);

    GridPanel1 = new BusyPanel(this);
    GridPanel1->resize(PanelWidth, PanelHeight);
    // A child hidden explicitly stays hidden when its parent is shown. The cover therefore appears
    // without a panel, and SetBusyDisplay has to show the panel of the busy window itself.
    GridPanel1->hide();

    AID_Content = new BusyIndicator(GridPanel1);
    LB_Content = new QLabel(QStringLiteral("正在加载数据，请稍候......"), GridPanel1);
    LB_Content->setObjectName(QStringLiteral("LB_Content"));
    LB_Content->setWordWrap(true);
    LB_Content->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    QFont lf = LB_Content->font();
    lf.setBold(true);
    lf.setPixelSize(16);
    LB_Content->setFont(lf);
    LB_Content->setStyleSheet(QStringLiteral("color: white;"));

    SpeedButton1 = new QToolButton(GridPanel1);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("X"));
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setFixedSize(23, 24);
    SpeedButton1->setStyleSheet(QStringLiteral("color: white;"));

    // Columns of 25, 28, 28 and 19 per cent; rows of 60 and 40 per cent.
    auto* grid = new QGridLayout(GridPanel1);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setColumnStretch(0, 25);
    grid->setColumnStretch(1, 28);
    grid->setColumnStretch(2, 28);
    grid->setColumnStretch(3, 19);
    grid->setRowStretch(0, 60);
    grid->setRowStretch(1, 40);
    grid->addWidget(AID_Content, 0, 0, 2, 1, Qt::AlignCenter);
    auto* labelBox = new QWidget(GridPanel1);
    auto* labelLayout = new QVBoxLayout(labelBox);
    labelLayout->setContentsMargins(3, 3, 3, 9);
    labelLayout->addWidget(LB_Content);
    grid->addWidget(labelBox, 0, 1, 1, 2);
    auto* closeBox = new QWidget(GridPanel1);
    auto* closeLayout = new QVBoxLayout(closeBox);
    closeLayout->setContentsMargins(0, 0, 6, 0);
    closeLayout->addWidget(SpeedButton1, 0, Qt::AlignRight | Qt::AlignTop);
    closeLayout->addStretch();
    grid->addWidget(closeBox, 0, 3, 2, 1);

    Timer_Run = new QTimer(this);
    Timer_Run->setObjectName(QStringLiteral("Timer_Run"));
    Timer_Run->setInterval(500);

    connect(Timer_Run, &QTimer::timeout, this, &TFrm_WaitLoading1::Timer_RunTimer);
    connect(SpeedButton1, &QToolButton::clicked, this, &TFrm_WaitLoading1::SpeedButton1Click);

    // Every busy window animates from its creation on.
    StartWaiting();
}

void TFrm_WaitLoading1::StartWaiting()
{
    // Runs from the constructor and again from SetBusyDisplay; starting a running timer only
    // begins its interval anew.
    AID_Content->startAnimation();
    Dots.clear();
    Timer_Run->start();
}

void TFrm_WaitLoading1::Timer_RunTimer()
{
    // The caption is read back from the label at each tick, so a text set in the meantime is
    // picked up. Dots are removed first, or those of the last tick would pile up.
    BaseText = LB_Content->text();
    BaseText.remove(QLatin1Char('.'));
    if (BaseText.isEmpty())
        return;
    // One dot is added every 500 ms up to six, then the count starts again at one, a cycle of 3
    // seconds.
    if (Dots == QLatin1String("......"))
        Dots = QStringLiteral(".");
    else
        Dots += QLatin1Char('.');
    LB_Content->setText(BaseText + Dots);
}

void TFrm_WaitLoading1::FormResize()
{
    // Runs on a resize of the overlay, not of the panel: a new panel size has to be set before the
    // overlay gets its geometry and is shown.
    GridPanel1->move((width() - GridPanel1->width()) / 2, (height() - GridPanel1->height()) / 2);
}

void TFrm_WaitLoading1::setCoverMode(bool cover)
{
    m_cover = cover;
    update();
}

void TFrm_WaitLoading1::SpeedButton1Click()
{
    // The operator dismisses the display; the step goes on, and the busy
    // switch frees both windows when it ends.
    SetMainMenusEnabled(true);
    // The windows are only hidden here, because this runs inside the clicked signal of a button
    // that belongs to one of them.
    if (BusyWindow)
        BusyWindow->hide();
    if (BusyCover)
        BusyCover->hide();
}

void TFrm_WaitLoading1::followParent()
{
    if (parentWidget())
        setGeometry(parentWidget()->rect());
}

bool TFrm_WaitLoading1::eventFilter(QObject* watched, QEvent* event)
{
    // The parent's resize is only observed, and the event goes on to the parent as usual. No
    // layout holds the overlay, so without this it would keep its old size.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        followParent();
    return QWidget::eventFilter(watched, event);
}

void TFrm_WaitLoading1::paintEvent(QPaintEvent*)
{
    // The busy window paints nothing of its own; what is seen of it is its panel.
    if (!m_cover)
        return;
    QPainter p(this);
    QColor c = palette().color(QPalette::Window);
    c.setAlpha(kCoverAlpha);
    p.fillRect(rect(), c);
}

void TFrm_WaitLoading1::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FormResize();
}

void TFrm_WaitLoading1::showEvent(QShowEvent* event)
{
    // Shown "maximised": over the whole client area of its parent.
    if (parentWidget()) {
        parentWidget()->removeEventFilter(this);
        parentWidget()->installEventFilter(this);
        followParent();
    }
    QWidget::showEvent(event);
}

void TFrm_WaitLoading1::mousePressEvent(QMouseEvent* event)
{
    // The window cannot be dragged, and the click does not reach the window below.
    event->accept();
}

// ---- the busy switch ---------------------------------------------------------

QWidget* BusyMainWindow()
{
    // Without a main window named Form_main the first one found serves, and the result is null
    // when there is none.
    QWidget* first = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!qobject_cast<QMainWindow*>(w))
            continue;
        if (w->objectName() == QLatin1String("Form_main"))
            return w;
        if (!first)
            first = w;
    }
    return first;
}

namespace {
void setMenuItemsEnabled(QMenu* menu, bool enabled, int level)
{
    // The menu bar counts as level 1, its menus as 2 and their submenus as 3; the recursion ends
    // there.
    if (!menu || level > 3)
        return;
    for (QAction* a : menu->actions()) {
        a->setEnabled(enabled);
        if (a->menu())
            setMenuItemsEnabled(a->menu(), enabled, level + 1);
    }
}
} // namespace

void SetMainMenusEnabled(bool enabled)
{
    auto* main = qobject_cast<QMainWindow*>(BusyMainWindow());
    if (!main)
        return;
    const auto bars = main->findChildren<QMenuBar*>();
    for (QMenuBar* bar : bars) {
        for (QAction* a : bar->actions()) {
            a->setEnabled(enabled);
            if (a->menu())
                setMenuItemsEnabled(a->menu(), enabled, 2);
        }
    }
}

void SetBusyDisplay(QWidget* covered, bool busy, const QString& text)
{
    SetMainMenusEnabled(!busy);
    if (!busy) {
        for (QPointer<TFrm_WaitLoading1>* ref : {&BusyWindow, &BusyCover}) {
            if (*ref) {
                (*ref)->hide();
                // Deleted at once, not later, so both overlays are gone when the call returns.
                delete ref->data();
            }
            *ref = nullptr;
        }
        return;
    }
    if (!covered)
        return;
    // A second busy switch while a pair is up replaces the pair.
    for (QPointer<TFrm_WaitLoading1>* ref : {&BusyWindow, &BusyCover})
        if (*ref)
            delete ref->data();

    // A window inside the main window (a tab) is covered together with the
    // main window, as a child window was in the original.
    const bool embedded = !covered->isWindow();
    QWidget* parent = embedded ? covered->window() : covered;

    BusyCover = new TFrm_WaitLoading1(parent);
    BusyCover->setObjectName(QStringLiteral("BusyCover"));
    BusyCover->GridPanel1->hide();
    BusyCover->setCoverMode(true);
    BusyCover->setGeometry(parent->rect());
    // The cover is made and raised first and the busy window raised last, which keeps the panel
    // and its close button above the cover.
    BusyCover->raise();
    BusyCover->show();

    BusyWindow = new TFrm_WaitLoading1(parent);
    BusyWindow->setObjectName(QStringLiteral("BusyWindow"));
    if (!embedded) {
        const QSize client = covered->size();
        if (client.height() < TFrm_WaitLoading1::DesignHeight)
            BusyWindow->GridPanel1->resize(BusyWindow->GridPanel1->width(), client.height() / 2);
        // The division comes first, in whole numbers: for a client width of 303, 303 / 5 = 60 and
        // the panel is 240 wide. An embedded window skips this, since its whole top-level window
        // is covered.
        if (client.width() < TFrm_WaitLoading1::DesignWidth)
            BusyWindow->GridPanel1->resize((client.width() / 5) * 4,
                                           (TFrm_WaitLoading1::DesignHeight / 5) * 4);
    }
    BusyWindow->GridPanel1->show();
    BusyWindow->setCoverMode(false);
    BusyWindow->StartWaiting();
    // Replaces the constructor's default caption; the first dot follows at the next tick.
    BusyWindow->LB_Content->setText(text);
    BusyWindow->setGeometry(parent->rect());
    BusyWindow->show();
    // Paints at once instead of waiting for the event loop, so the display is visible even if the
    // caller goes straight on with its work.
    BusyWindow->repaint();
    BusyWindow->raise();
}
