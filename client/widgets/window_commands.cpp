/*
 * Checks the operator's right before a command and builds refresh actions and dialog buttons with
 * the settings the windows share.
 */
#include "client/widgets/window_commands.h"

#include "client/common/rights.h"
#include "platform/ui/messages.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>

namespace widgets {

bool Allowed(const QString& code, QWidget* parent, const QString& refusal)
{
    if (HasRight(code))
        return true;
    ui::ShowInfo(refusal.isEmpty() ? RightRefusedText(code) : refusal, ui::kCaptionHint, parent);
    return false;
}

QAction* AddRefreshAction(QMenu* menu, QWidget* scope, const char* name, Qt::ShortcutContext context)
{
    QAction* refresh = menu->addAction(QStringLiteral("刷新"));
    refresh->setObjectName(QString::fromLatin1(name));
    refresh->setShortcut(QKeySequence(Qt::Key_F5));
    refresh->setShortcutContext(context);
    // The menu owns the action; adding it to the scope as well ties F5 to that widget.
    scope->addAction(refresh);
    return refresh;
}

QPushButton* DialogButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Inside a QDialog a push button is auto-default unless told otherwise, and Enter could then
    // press it.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

} // namespace widgets
