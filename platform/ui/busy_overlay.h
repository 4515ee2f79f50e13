#pragma once
// The busy display of a window whose worker thread runs a step the operator
// waits for: BusyCover, a nearly invisible layer over the window that takes
// its mouse input, and BusyWindow, a rounded blue box with a spinning
// activity indicator, a text whose trailing full stops grow every half
// second, and a close button "X". For the same time every item of the main
// window's menu bar is disabled. Main thread only.

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QTimer;
class QToolButton;

// The spinning sector ring of the busy box.
class BusyIndicator : public QWidget
{
    Q_OBJECT
public:
    explicit BusyIndicator(QWidget* parent = nullptr);
    void startAnimation();
    bool isAnimating() const;
    QSize sizeHint() const override { return QSize(32, 32); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer* m_timer;
    int m_step = 0;
};

// The blue content panel with its rounded corners.
class BusyPanel : public QWidget
{
    Q_OBJECT
public:
    explicit BusyPanel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

class TFrm_WaitLoading1 : public QWidget
{
    Q_OBJECT
public:
    // Design size of the window and of its content panel.
    static constexpr int DesignWidth = 451;
    static constexpr int DesignHeight = 182;
    static constexpr int PanelWidth = 450;
    static constexpr int PanelHeight = 180;
    static const QColor PanelColor; // cornflower blue

    // Made without owner; the busy switch gives it the parent to cover.
    explicit TFrm_WaitLoading1(QWidget* parent = nullptr);

    void StartWaiting();
    void Timer_RunTimer(); // one animation step
    void FormResize();     // centres the content panel

    QWidget* GridPanel1 = nullptr;
    BusyIndicator* AID_Content = nullptr;
    QLabel* LB_Content = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QTimer* Timer_Run = nullptr;

    QString dots() const { return Dots; }
    // The cover paints the design's faint blend; the box draws only its panel.
    void setCoverMode(bool cover);
    bool coverMode() const { return m_cover; }

public Q_SLOTS:
    void SpeedButton1Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void followParent();

    QString Dots;
    QString BaseText;
    bool m_cover = false;
};

extern QPointer<TFrm_WaitLoading1> BusyWindow;
extern QPointer<TFrm_WaitLoading1> BusyCover;

// The application's main window: the QMainWindow named "Form_main", else the
// first QMainWindow among the top-level windows; null when there is none.
QWidget* BusyMainWindow();
// Every item of every menu of the main window's menu bar, three levels deep.
void SetMainMenusEnabled(bool enabled);

// The busy switch, run on the main thread by the covered window's SetBusy:
// busy shows the pair over the covered window with the text; not busy
// hides and frees it.
void SetBusyDisplay(QWidget* covered, bool busy, const QString& text);
