// The keys of form dialogs: Enter walks a chain of fields, selecting the
// text it lands on, and stops being the field's own key, a command on Enter runs instead of the field's
// returnPressed, Escape is held while the dialog says so (also when it is
// pressed in a field), and a label answers a click. Escape closes a list
// window whichever of its boxes has the focus, but an open popup of a box
// and a dialog on top take their Escape first.

#include "client/widgets/date_box.h"
#include "client/widgets/form_keys.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// A form with a box, two fields and a button, in that order.
struct Form
{
    QDialog dialog;
    QComboBox* box = new QComboBox(&dialog);
    QLineEdit* first = new QLineEdit(&dialog);
    QLineEdit* second = new QLineEdit(&dialog);
    QPushButton* button = new QPushButton(QStringLiteral("确定"), &dialog);
    QLabel* link = new QLabel(QStringLiteral("官方网站"), &dialog);

    Form()
    {
        auto* layout = new QVBoxLayout(&dialog);
        for (QWidget* w :
             {static_cast<QWidget*>(box), static_cast<QWidget*>(first), static_cast<QWidget*>(second),
              static_cast<QWidget*>(button), static_cast<QWidget*>(link)})
            layout->addWidget(w);
        button->setAutoDefault(false);
    }

    bool show()
    {
        dialog.show();
        dialog.activateWindow();
        return QTest::qWaitForWindowActive(&dialog);
    }

    QWidget* field(int index) const
    {
        const QList<QWidget*> all{box, first, second, button};
        return all.at(index);
    }
};

// A list window with the boxes of a search bar and its list; Escape closes
// it (counted).
struct ListWindow
{
    QWidget window;
    QLineEdit* edit = new QLineEdit(&window);
    QComboBox* box = new QComboBox(&window);
    QComboBox* editable = new QComboBox(&window);
    widgets::DateBox* date = new widgets::DateBox(&window);
    QTreeWidget* list = new QTreeWidget(&window);
    int closes = 0;

    ListWindow()
    {
        box->addItems({QStringLiteral("编号"), QStringLiteral("名称")});
        editable->setEditable(true);
        editable->addItems({QStringLiteral("全部"), QStringLiteral("已出租")});
        list->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("A101")}));
        auto* layout = new QVBoxLayout(&window);
        for (QWidget* w :
             {static_cast<QWidget*>(edit), static_cast<QWidget*>(box), static_cast<QWidget*>(editable),
              static_cast<QWidget*>(date), static_cast<QWidget*>(list)})
            layout->addWidget(w);
        widgets::CloseOnEscape(&window, [this] { ++closes; });
    }

    bool show()
    {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }

    // 0 the window itself, then the boxes in their order.
    QWidget* focusTarget(int index)
    {
        const QList<QWidget*> all{&window, edit, box, editable, date, list};
        return all.at(index);
    }

    // Escape as the window system hands it over: to the window of the
    // focused widget (an open popup's, a dialog's), which gives it on.
    static void pressEscape()
    {
        QWidget* focused = QApplication::focusWidget();
        QWidget* window = focused ? focused->window() : QApplication::activeWindow();
        QVERIFY(window && window->windowHandle());
        QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    }
};

} // namespace

class TestFormKeys : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void enterMovesOn_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("to");
        QTest::newRow("box to first field") << 0 << int(Qt::Key_Return) << 1;
        QTest::newRow("first to second, keypad Enter") << 1 << int(Qt::Key_Enter) << 2;
        QTest::newRow("second to the button") << 2 << int(Qt::Key_Return) << 3;
    }

    void enterMovesOn()
    {
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(int, to);
        Form form;
        widgets::EnterMovesOn({form.box, form.first, form.second, form.button});
        QVERIFY(form.show());
        QSignalSpy returned(form.first, &QLineEdit::returnPressed);
        form.field(from)->setFocus();
        QTest::keyClick(form.field(from), Qt::Key(key));
        QCOMPARE(QApplication::focusWidget(), form.field(to));
        // The key went to the chain, not to the field.
        QCOMPARE(returned.count(), 0);
        QVERIFY(form.dialog.isVisible());
    }

    // Typing after Enter replaces what the box it lands on holds, whether
    // the walk or the program moved the focus, and whatever the box's kind.
    void enterSelectsTheTextItLandsOn_data()
    {
        QTest::addColumn<bool>("editableBox"); // the second field is an editable combo box
        QTest::addColumn<int>("reason");
        QTest::newRow("line edit, by the walk") << false << int(Qt::TabFocusReason);
        QTest::newRow("line edit, by the program") << false << int(Qt::OtherFocusReason);
        QTest::newRow("editable box, by the program") << true << int(Qt::OtherFocusReason);
    }

    void enterSelectsTheTextItLandsOn()
    {
        QFETCH(bool, editableBox);
        QFETCH(int, reason);
        Form form;
        QComboBox price(&form.dialog);
        price.setEditable(true);
        form.dialog.layout()->addWidget(&price);
        form.second->setText(QStringLiteral("0"));
        price.setEditText(QStringLiteral("0"));
        QWidget* target = editableBox ? static_cast<QWidget*>(&price) : form.second;
        widgets::EnterMovesOn({form.first, target}, Qt::FocusReason(reason));
        QVERIFY(form.show());
        form.first->setFocus();
        QTest::keyClick(form.first, Qt::Key_Return);
        QTRY_VERIFY(target->hasFocus());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("80"));
        QCOMPARE(editableBox ? price.currentText() : form.second->text(), QStringLiteral("80"));

        // EnterField alone, as a form that puts the focus back after a refusal.
        form.first->setText(QStringLiteral("0001"));
        form.first->setCursorPosition(0);
        widgets::EnterField(form.first, Qt::OtherFocusReason);
        QTest::keyClicks(form.first, QStringLiteral("A9"));
        QCOMPARE(form.first->text(), QStringLiteral("A9"));
    }

    void enterRunsTheCommandInsteadOfTheField_data()
    {
        QTest::addColumn<bool>("withAction");
        QTest::newRow("command") << true;
        QTest::newRow("key only swallowed") << false;
    }

    void enterRunsTheCommandInsteadOfTheField()
    {
        QFETCH(bool, withAction);
        Form form;
        int runs = 0;
        widgets::OnEnter(form.second, withAction ? std::function<void()>([&runs] { ++runs; }) : nullptr);
        QVERIFY(form.show());
        QSignalSpy returned(form.second, &QLineEdit::returnPressed);
        form.second->setFocus();
        QTest::keyClicks(form.second, QStringLiteral("abc"));
        QTest::keyClick(form.second, Qt::Key_Return);
        QTest::keyClick(form.second, Qt::Key_Enter);
        QCOMPARE(runs, withAction ? 2 : 0);
        QCOMPARE(returned.count(), 0);
        // Other keys still reach the field.
        QCOMPARE(form.second->text(), QStringLiteral("abc"));
        QCOMPARE(QApplication::focusWidget(), form.second);
    }

    void escapeIsHeldWhileTheDialogSaysSo_data()
    {
        QTest::addColumn<int>("rule"); // 0 always held, 1 held by the answer, 2 not given
        QTest::addColumn<bool>("held");
        QTest::addColumn<bool>("inField");
        QTest::newRow("always, on the dialog") << 0 << true << false;
        QTest::newRow("always, in a field") << 0 << true << true;
        QTest::newRow("answer says hold") << 1 << true << true;
        QTest::newRow("answer says let go") << 1 << false << true;
        QTest::newRow("no rule: the dialog's own Escape") << 2 << false << false;
    }

    void escapeIsHeldWhileTheDialogSaysSo()
    {
        QFETCH(int, rule);
        QFETCH(bool, held);
        QFETCH(bool, inField);
        Form form;
        if (rule == 0)
            widgets::HoldEscape(&form.dialog);
        else if (rule == 1)
            widgets::HoldEscape(&form.dialog, [held] { return held; });
        QVERIFY(form.show());
        QSignalSpy rejected(&form.dialog, &QDialog::rejected);
        QWidget* target = inField ? static_cast<QWidget*>(form.first) : &form.dialog;
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Escape);
        QCOMPARE(form.dialog.isVisible(), held);
        QCOMPARE(rejected.count(), held ? 0 : 1);
    }

    void escapeClosesAListWindowFromAnyBox_data()
    {
        QTest::addColumn<int>("focus"); // ListWindow::focusTarget
        QTest::newRow("the window itself") << 0;
        QTest::newRow("a line edit") << 1;
        QTest::newRow("a combo box") << 2;
        QTest::newRow("an editable combo box") << 3;
        QTest::newRow("a date box") << 4;
        QTest::newRow("the list") << 5;
    }

    void escapeClosesAListWindowFromAnyBox()
    {
        QFETCH(int, focus);
        ListWindow w;
        QVERIFY(w.show());
        QWidget* target = w.focusTarget(focus);
        target->setFocus();
        QTRY_VERIFY(target->hasFocus() || (focus == 0 && QApplication::focusWidget() != nullptr));
        ListWindow::pressEscape();
        QCOMPARE(w.closes, 1);
    }

    // A window that held the activation (the busy hint, the progress
    // window) went away and the program still counts it as the active one:
    // the window system hands Escape to the list window all the same.
    void escapeClosesAListWindowAfterTheActivationWentAstray()
    {
        ListWindow w;
        QVERIFY(w.show());
        w.edit->setFocus();
        QWidget hint(nullptr, Qt::Tool | Qt::FramelessWindowHint);
        hint.show();
        QApplication::setActiveWindow(&hint);
        hint.hide();
        QVERIFY(QApplication::focusWidget() != w.edit);
        QTest::keyClick(w.window.windowHandle(), Qt::Key_Escape);
        QCOMPARE(w.closes, 1);
    }

    void escapeClosesAnOpenPopupFirst_data()
    {
        QTest::addColumn<int>(
            "popup"); // 0 a combo box's list, 1 an editable one's, 2 a date box's calendar, 3 a dialog on top
        QTest::newRow("a combo box's list") << 0;
        QTest::newRow("an editable combo box's list") << 1;
        QTest::newRow("a date box's calendar") << 2;
        QTest::newRow("a dialog on top") << 3;
    }

    // The first Escape closes what is open over the window; the next one
    // closes the window.
    void escapeClosesAnOpenPopupFirst()
    {
        QFETCH(int, popup);
        ListWindow w;
        QVERIFY(w.show());
        QDialog dialog(&w.window);
        auto* field = new QLineEdit(&dialog);
        (new QVBoxLayout(&dialog))->addWidget(field);
        switch (popup) {
        case 0:
        case 1: {
            QComboBox* box = popup == 0 ? w.box : w.editable;
            box->setFocus();
            box->showPopup();
            break;
        }
        case 2: {
            // A click on its drop-down button.
            QStyleOptionComboBox button;
            button.initFrom(w.date);
            button.editable = true;
            button.subControls = QStyle::SC_All;
            const QRect arrow = w.date->style()->subControlRect(QStyle::CC_ComboBox, &button,
                                                                QStyle::SC_ComboBoxArrow, w.date);
            w.date->setFocus();
            QTest::mouseClick(w.date, Qt::LeftButton, {}, arrow.center());
            break;
        }
        default:
            dialog.show();
            QApplication::setActiveWindow(&dialog);
            field->setFocus();
            QTRY_VERIFY(field->hasFocus());
            break;
        }
        if (popup < 3)
            QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
        ListWindow::pressEscape();
        QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
        QTRY_VERIFY(!dialog.isVisible());
        QCOMPARE(w.closes, 0);
        // The offscreen platform gives the activation back to nobody.
        QApplication::setActiveWindow(&w.window);
        w.edit->setFocus();
        ListWindow::pressEscape();
        QCOMPARE(w.closes, 1);
    }

    void labelAnswersAClick()
    {
        Form form;
        int clicks = 0;
        widgets::OnClick(form.link, [&clicks] { ++clicks; });
        QVERIFY(form.show());
        QTest::mousePress(form.link, Qt::LeftButton);
        QCOMPARE(clicks, 0);
        QTest::mouseRelease(form.link, Qt::LeftButton);
        QCOMPARE(clicks, 1);
        QTest::mouseClick(form.link, Qt::RightButton);
        QCOMPARE(clicks, 2);
        QTest::mouseClick(form.first, Qt::LeftButton);
        QCOMPARE(clicks, 2);
    }
};

QTEST_MAIN(TestFormKeys)
#include "tst_form_keys.moc"
