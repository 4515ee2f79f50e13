#pragma once
// PageControlEx, the main window's tab strip: one empty page per open tab
// window (the windows themselves live in the MDI area below it), tabs drawn
// by the main window's rule (the selected one highlighted, blue and bold),
// the close button SpdClose "X" on the selected tab unless that tab is
// "单据录入", and tab reordering by dragging the selected tab onto another.

#include <QTabBar>
#include <QTabWidget>

class QToolButton;

class MainTabBar : public QTabBar
{
    Q_OBJECT
public:
    explicit MainTabBar(QWidget* parent = nullptr);

    // Puts SpdClose on the selected tab, or hides it on "单据录入" and when
    // there is no tab.
    void placeCloseButton();

    QToolButton* SpdClose = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override; // WMDrawItem
    void resizeEvent(QResizeEvent* event) override;
    void tabLayoutChange() override;
};

class MainPageControl : public QTabWidget
{
    Q_OBJECT
public:
    explicit MainPageControl(QWidget* parent = nullptr);
    MainTabBar* strip() const { return m_bar; }

private:
    MainTabBar* m_bar;
};
