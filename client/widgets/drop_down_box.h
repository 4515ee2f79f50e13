#pragma once
// A combo box whose drop-down button opens a window of the caller's own (a
// category tree, a room or item lookup) instead of the box's list; without
// one it drops its list as any combo box does. PickBox: a combo box that
// tells the entries picked from its list apart from those reached by the
// mouse wheel or the arrow keys.

#include <QComboBox>
#include <QMetaObject>
#include <functional>

namespace widgets {

class DropDownBox : public QComboBox
{
public:
    using QComboBox::QComboBox;
    std::function<void()> dropDown;
    void showPopup() override
    {
        if (dropDown)
            dropDown();
        else
            QComboBox::showPopup();
    }
};

// `picked` runs for an entry chosen from the dropped list (a click, or
// Enter in the list), never for one the wheel or an arrow key moves to: a
// pick that opens a modal window must not open it while the operator
// scrolls past.
class PickBox : public QComboBox
{
public:
    std::function<void(int)> picked;

    explicit PickBox(QWidget* parent = nullptr) : QComboBox(parent)
    {
        connect(this, &QComboBox::activated, this, [this](int index) {
            if (m_listOpen && picked)
                picked(index);
        });
    }
    void showPopup() override
    {
        m_listOpen = true;
        QComboBox::showPopup();
    }
    void hidePopup() override
    {
        QComboBox::hidePopup();
        // A pick is told (activated) right after the list closes: the list
        // counts as open until then.
        QMetaObject::invokeMethod(
            this, [this] { m_listOpen = false; }, Qt::QueuedConnection);
    }

private:
    bool m_listOpen = false;
};

} // namespace widgets
