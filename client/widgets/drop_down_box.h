#pragma once
// A combo box whose drop-down button opens a window of the caller's own (a
// category tree, a room or item lookup) instead of the box's list; without
// one it drops its list as any combo box does.

#include <QComboBox>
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

} // namespace widgets
