#pragma once
// A date picker that can be blank: it then shows "    -  -" instead of a
// date, and its text (DateText) is empty. The operator blanks it with Delete
// or Backspace and fills it by picking or typing a date ("yyyy-mm-dd", the
// separators optional), typed as in every date box (widgets::DateBox); a
// date that cannot be read or cannot be, or typed into a blank field
// without its day, is refused with a message. The program sets it without
// the change handling running.
//
// Blank is held as the picker's minimum date with that minimum's special
// text; the calendar then opens on today's month.

#include "client/widgets/date_box.h"

#include <QDate>
#include <QString>

class BlankDateEdit : public widgets::DateBox
{
    Q_OBJECT
public:
    explicit BlankDateEdit(QWidget* parent = nullptr);

    // From the program: blank, or showing `date`. DateText is not touched.
    void setBlank();
    void showDate(const QDate& date);
    bool isBlank() const;
    // A date is being typed into what was a blank field and has no day yet:
    // DateText holds no date for it, and a save must not take the field
    // as blank either.
    bool typingIncomplete() const { return m_typing && m_fromBlank && !m_dayTyped; }

    // The picker's text for a save: empty when blank, else "yyyy-mm-dd".
    // Written by the operator's change and Delete/Backspace, and by the
    // editor (loading, the identity-card fill).
    QString DateText;

Q_SIGNALS:
    // The operator picked or typed a date, or blanked the picker.
    void operatorChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void restoreBeforeTyping(const QDate& before) override;
    // Tab leaves the field, whichever part of the date the cursor is in.
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
    void mousePressEvent(QMouseEvent* event) override;

private:
    void dateEdited(const QDate& date);

    // What the field held before the run of typing, back in it.
    void restoreHeld();

    bool m_setting = false;
    // The run of typing since the field was last left.
    bool m_typing = false;
    bool m_fromBlank = false; // it started on a blank field
    bool m_dayTyped = false;  // a digit went into the day
    QString m_before;         // DateText when it started
};
