#pragma once
// TForm_XT_MyHint: the program's one small hint window (global
// Form_XT_MyHint), a borderless rounded box of 350 × 150 pixels in the middle
// of the screen, slightly transparent, with one line of text. Callers set
// the text, show it (not modal) and repaint it before a step that blocks the
// main thread, and hide it afterwards. No buttons, no result. White bold
// text on blue, whatever the desktop's theme.

#include <QColor>
#include <QWidget>

class QLabel;

class TForm_XT_MyHint : public QWidget
{
    Q_OBJECT
public:
    explicit TForm_XT_MyHint(QWidget* parent = nullptr);

    QLabel* StaticText1 = nullptr;

    // Its background, RGB 78, 124, 181.
    static QColor BackgroundColour();
    // The text the window shows between jobs.
    static QString DefaultText();

    // Text, show, repaint at once: the text is on screen before the caller blocks.
    void showText(const QString& text);
    // Back to the usual text, hidden.
    void reset();
    // Moves out from over the dialogs that are open (a message box, the
    // dialog of the call it waits for): above or below them on the screen,
    // never over their text. In the middle of the screen when none is open.
    void keepClearOfDialogs();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
};

extern TForm_XT_MyHint* Form_XT_MyHint;
