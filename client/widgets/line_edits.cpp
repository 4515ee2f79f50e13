#include "client/widgets/line_edits.h"

#include <QLineEdit>
#include <QPalette>

namespace widgets {

QLineEdit* MakeEdit(QWidget* parent, const char* name, int maxLength)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(maxLength);
    return e;
}

void ShowOnly(QLineEdit* box, bool showOnly)
{
    box->setReadOnly(showOnly);
    // The box's own palette is only its base: a text colour the window sets
    // (the red total, a greyed number) stays as it is set.
    QPalette p = box->palette();
    const QPalette standard = box->parentWidget() ? box->parentWidget()->palette() : QPalette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setBrush(group, QPalette::Base,
                   showOnly ? p.brush(group, QPalette::Window) : standard.brush(group, QPalette::Base));
    box->setPalette(p);
}

QLineEdit* MakeReadOnlyEdit(QWidget* parent, const char* name)
{
    QLineEdit* e = MakeEdit(parent, name);
    ShowOnly(e);
    return e;
}

} // namespace widgets
