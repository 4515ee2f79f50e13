#pragma once
// TForm_XT_DateTime_Select1 "选择时间": picks a date and a time of day and
// hands them back as one text "yyyy-mm-dd HH:mm:ss" in `DateTimeText`
// (empty when the dialog was left without "确定(&O)"). It always starts
// from the current date and time.

#include <QDialog>
#include <QString>

class QDateEdit;
class QTimeEdit;
class QPushButton;

class TForm_XT_DateTime_Select1 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm_XT_DateTime_Select1(QWidget* parent = nullptr);

    QString DateTimeText;

    QDateEdit* DateTimePicker1 = nullptr;
    QTimeEdit* DateTimePicker2 = nullptr;
    QPushButton* b = nullptr;

    void bClick();

protected:
    void showEvent(QShowEvent* event) override;
};

// Runs the dialog; the chosen text, or an empty text when none was chosen.
QString PickDateTimeText(QWidget* parent);
