#pragma once
// A date picker that can be blank: it then shows "    -  -" instead of a
// date, and its text (DateText) is empty. The operator blanks it with Delete
// or Backspace and fills it by picking or typing a date ("yyyy-mm-dd", the
// separators optional), typed as in every date box (widgets::DateBox): a
// date typed into a blank field is whole with its year, month and day, and
// what is left without them is kept as typed, named and never saved. The
// program sets it without the change handling running.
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

    // The picker's text for a save: empty when blank, else "yyyy-mm-dd".
    // Written by the operator's change and Delete/Backspace, and by the
    // editor (loading, the identity-card fill). A date being typed, or left
    // unfinished, is not in it.
    QString DateText;

Q_SIGNALS:
    // The operator picked or typed a date, or blanked the picker.
    void operatorChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool lendDate() override;
    void typedTaken(const QDate& date) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void dateEdited(const QDate& date);
    void setDateText(const QDate& date);

    bool m_setting = false;
};
