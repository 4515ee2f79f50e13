#pragma once
// DateBox: the program's date box ("yyyy-mm-dd" with its calendar), taking
// a typed date as the operator types it. A digit typed into a part of the
// date (year, month or day) writes that part afresh, wherever in it the
// cursor stands, so that "25" typed over the day makes the 25th; the
// separator after a full part moves on once.
//
// What is typed is judged when the day is complete, and on leaving the box,
// Enter, an arrow step or a click; a message box or another window taking
// the focus meanwhile is no leaving. A part typed alone is written into the
// date shown; typing that goes on from one part into the next is a whole
// date only once it reaches the day ("2026-1" is none: its day would be the
// one shown before, which the operator never chose). Typing that makes no
// whole date, or a date the calendar does not have ("2026-02-30"), is never
// bent into another nor thrown away: the box keeps the text as typed, names
// itself to the operator, and keeps its last whole date as its value, which
// no save may take while the typed text stands (TakeTypedDates).
//
// The box's name is the text of the label whose buddy it is.

#include <QDate>
#include <QDateEdit>
#include <QString>

class QFocusEvent;

namespace widgets {

// What the operator is told about a date that cannot be.
inline const QString kBadDateText = QStringLiteral("日期格式不正确，请按“年-月-日”重新输入！");

class DateBox : public QDateEdit
{
public:
    explicit DateBox(QWidget* parent = nullptr);

    // True while the box holds typed text that is no whole date: left so
    // (the text kept), or still being typed.
    bool holdsUnfinished() const;
    // The box's name and the message that names it: "开单日期：" + kBadDateText.
    QString badDateText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Tab leaves the box, whichever part of the date the cursor is in, as
    // it leaves every other box of a form.
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Takes the parts typed since the typing began: true when they make a
    // whole date (the box then shows it) or nothing was typed; false when
    // they do not: the operator is told (`tell`), and the typing goes on.
    bool takeTyped(bool tell = true);
    bool typing() const { return m_typing; }
    // Forgets the typing: the date set since is the box's.
    void endTyping();
    // A box that shows no date lends one to type over when the first digit
    // comes; true when it did. A typing that began so has no part to keep
    // from before: it is whole only with every part typed.
    virtual bool lendDate() { return false; }
    // A typed date was taken: the box shows `date`.
    virtual void typedTaken(const QDate& date) { Q_UNUSED(date); }
    // Whether a focus change leaves the typing as it is: the calendar or
    // another window (a message box) took the focus or gave it back, which
    // is not the operator leaving the box.
    static bool keepsTyping(const QFocusEvent* event);

private:
    friend bool TakeTypedDates(QWidget* window);
    enum class Typed
    {
        Nothing,
        Whole,
        Unfinished,
    };
    Typed judge(QDate* date) const;
    QString typedText() const;
    QString& typedPart(Section section);
    // The typing is left unfinished: the typed text stays in the box, over
    // the last whole date, which stays the box's value.
    void keepTyped();
    bool holdsKept() const;
    void showKept();
    // Back to the box's date from its kept text, to type anew from the year.
    void dropKept();
    void tell();
    // Tells of the typing as it stands, once.
    void tellOnce();
    // Tells once the mouse button that left the box is let go: a message box
    // in the middle of a click would leave the clicked button pressed.
    void tellAfterClick();

    bool m_typing = false;
    bool m_fromBlank = false;   // the typing began on a box without a date
    QDate m_before;             // the date when the typing began
    QString m_year, m_month, m_day;
    Section m_firstSection = NoSection;
    Section m_lastSection = NoSection;
    bool m_movedOn = false;       // the last digit filled its part and moved to the next
    bool m_applyingTyped = false; // the date changes by the operator's keys
    QString m_kept;               // the text left unfinished, while the box shows it
    bool m_tellPending = false;   // told once the click that left the box ends
    bool m_told = false;          // the typing as it stands was told of
};

// Before a window sends what its date boxes hold (a save): every box's
// typing is taken; false when one holds no whole date, which is then named
// to the operator and takes the focus, so that nothing is sent.
bool TakeTypedDates(QWidget* window);

} // namespace widgets
