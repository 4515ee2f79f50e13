#pragma once
// DateBox: the program's date box ("yyyy-mm-dd" with its calendar), taking
// a typed date as the operator types it. A digit typed into a part of the
// date (year, month or day) writes that part afresh, wherever in it the
// cursor stands, so that "25" typed over the day makes the 25th; the
// separator after a full part moves on once. A typed date the calendar
// does not have ("2026-02-30", a year before the box's first) is not bent
// into another: the operator is told, and the box goes back to the date it
// held before the typing. The typed parts are judged when the day is
// complete, and on leaving the box, Enter, an arrow step or a click; a
// message box or another window taking the focus meanwhile is no leaving.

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

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

    // Takes the parts typed since the typing began: true when they make a
    // date (the box then shows it), false when they do not (told, and the
    // box holds its earlier date again). True when nothing was typed.
    bool takeTyped();
    bool typing() const { return m_typing; }
    // Puts back what the box held when the typing began, after a refused
    // date (`before`, the date then).
    virtual void restoreBeforeTyping(const QDate& before) { setDate(before); }
    // Whether a focus change leaves the typing as it is: the calendar or
    // another window (a message box) took the focus or gave it back, which
    // is not the operator leaving the box.
    static bool keepsTyping(const QFocusEvent* event);

private:
    QString& typedPart(Section section);
    void endTyping();

    bool m_typing = false;
    QDate m_before; // the date when the typing began
    QString m_year, m_month, m_day;
    Section m_lastSection = NoSection;
    bool m_movedOn = false; // the last digit filled its part and moved to the next
    bool m_applyingTyped = false; // the date changes by the operator's keys
};

} // namespace widgets
