/*
 * Supplies the icons and row sizes that tree and grid views share. One object holds the image
 * lists; ShareControl() makes it on the first call and the helpers below reach it that way. The
 * lookups answer an index outside their list with an empty icon, so a -1 from BillStateImageIndex
 * draws nothing.
 */
#include "client/widgets/share_control.h"

#include <QAbstractItemView>
#include <QCoreApplication>

TForm_XT_ShareControl* Form_XT_ShareControl = nullptr;

TForm_XT_ShareControl::TForm_XT_ShareControl(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("Form_XT_ShareControl"));
    ImgTree = {QIcon(QStringLiteral(":/icons/tree_page.png")),
               QIcon(QStringLiteral(":/icons/tree_folder_open.png"))};
    // The order is fixed by BillStateImageIndex, which returns positions in this list.
    ImgBillState1 = {
        QIcon(QStringLiteral(":/icons/bill_waiting.png")), QIcon(QStringLiteral(":/icons/bill_printed.png")),
        QIcon(QStringLiteral(":/icons/bill_person.png")), QIcon(QStringLiteral(":/icons/bill_voided.png"))};
}

QIcon TForm_XT_ShareControl::treeImage(int index) const
{
    return index >= 0 && index < ImgTree.size() ? ImgTree.at(index) : QIcon();
}

QIcon TForm_XT_ShareControl::billStateImage(int index) const
{
    return index >= 0 && index < ImgBillState1.size() ? ImgBillState1.at(index) : QIcon();
}

TForm_XT_ShareControl* ShareControl()
{
    // The application object becomes the parent and so owns the instance; it must exist before the
    // first call.
    if (!Form_XT_ShareControl)
        Form_XT_ShareControl = new TForm_XT_ShareControl(QCoreApplication::instance());
    return Form_XT_ShareControl;
}

int BillStateImageIndex(int billState, int printQty)
{
    if (billState == 0)
        return 0;
    // Tested before the print count, so state 2 gives 3 even after printing; state 1 gives 1 when
    // printed twice and -1 when never printed.
    if (billState == 2)
        return 3;
    return printQty >= 1 ? 1 : -1;
}

QIcon TreeNodeIcon(bool openWhenSelected)
{
    TForm_XT_ShareControl* images = ShareControl();
    QIcon icon = images->treeImage(0);
    if (openWhenSelected)
        for (QIcon::State state : {QIcon::Off, QIcon::On})
            icon.addPixmap(images->treeImage(1).pixmap(images->ImgTreeSize), QIcon::Selected, state);
    return icon;
}

void UseTreeImages(QAbstractItemView* view)
{
    if (view)
        view->setIconSize(ShareControl()->ImgTreeSize);
}

void UseBasicGridRows(QAbstractItemView* view)
{
    if (!view)
        return;
    view->setIconSize(ShareControl()->ImgBasicGrid_20);
    // Appended so that the view's earlier rules survive.
    view->setStyleSheet(view->styleSheet() +
                        QStringLiteral(" QAbstractItemView::item { min-height: 20px; }"));
}
