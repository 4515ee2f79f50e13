#pragma once
// The blue banner at the top of the login and connection dialogs: the label
// "Image1" with the version line "LB_Ver" drawn on it at `at`. The dialog
// sets its size and the version text.

#include <QPoint>
#include <QString>

class QLabel;
class QWidget;

// `diagonal` runs the gradient corner to corner, otherwise left to right.
QLabel* NewVersionBanner(QWidget* parent, bool diagonal, QPoint at, const QString& version,
                         QLabel** versionLine);
