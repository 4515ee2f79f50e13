/*
 * Builds a gradient label with the version line as its child, returning the label and passing the
 * line out through versionLine, which must not be null.
 */
#include "client/connection/version_banner.h"

#include <QLabel>

QLabel* NewVersionBanner(QWidget* parent, bool diagonal, QPoint at, const QString& version,
                         QLabel** versionLine)
{
    auto* banner = new QLabel(parent);
    banner->setObjectName(QStringLiteral("Image1"));
    // Without diagonal, y2 is 0 and the colour changes along x alone.
    banner->setStyleSheet(
        QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:1, y2:%1, stop:0 #1e4f8f, "
                       "stop:1 #6fa8dc);")
            .arg(diagonal ? 1 : 0));
    auto* line = new QLabel(version, banner);
    line->setObjectName(QStringLiteral("LB_Ver"));
    line->setStyleSheet(QStringLiteral("color: white; background: transparent; font-family: '华文新魏';"));
    line->move(at);
    *versionLine = line;
    return banner;
}
