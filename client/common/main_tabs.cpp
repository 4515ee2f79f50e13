/*
 * Finds a window's tab by its caption and selects or removes it. The registered host supplies the
 * tab widgets and is held as a bare pointer without ownership, so it must be unregistered before
 * it is destroyed.
 */
#include "client/common/main_tabs.h"

#include <QTabWidget>

namespace {
MainTabHost* g_host = nullptr;
}

void SetMainTabHost(MainTabHost* host)
{
    g_host = host;
}

MainTabHost* CurrentMainTabHost()
{
    return g_host;
}

QString MainTabCaption(const QString& caption)
{
    if (caption == QStringLiteral("单据录入"))
        return caption;
    return caption + QStringLiteral("      ");
}

void SelectOrCloseMainTab(int flag, const QString& caption)
{
    if (!g_host)
        return;
    const QString wanted = MainTabCaption(caption);
    for (QTabWidget* tabs : g_host->pageControls()) {
        if (!tabs)
            continue;
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->tabText(i) != wanted)
                continue;
            if (flag != 0) {
                tabs->setCurrentIndex(i);
            } else {
                // The page goes later, not now: the caller is usually the
                // window on that page, still inside its own close handler.
                QWidget* page = tabs->widget(i);
                // removeTab does not delete the page, and afterwards index i no longer refers to
                // it, so the pointer is fetched first.
                tabs->removeTab(i);
                if (page)
                    page->deleteLater();
            }
            // Ends the search in this tab widget only; the next one is still searched.
            break;
        }
    }
}
