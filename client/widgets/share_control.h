#pragma once
// TForm_XT_ShareControl: the icons that the trees and lists of many windows
// share, made once and never shown (global Form_XT_ShareControl, made on
// first use):
// - ImgTree, 16 x 16: 0 a page (every tree node), 1 an open folder (the
//   selected image of "全部", the dictionary categories and the nodes built
//   from a category table);
// - ImgBasicGrid_20: no images; a list that takes it gets rows 20 pixels high;
// - ImgBillState1, 20 x 20: 0 a bell (waiting for audit), 1 a printer
//   (audited and printed), 2 a person beside a window (not used by a list),
//   3 a blue bar (voided).

#include <QIcon>
#include <QObject>
#include <QSize>
#include <QVector>

class QAbstractItemView;

class TForm_XT_ShareControl : public QObject
{
    Q_OBJECT
public:
    explicit TForm_XT_ShareControl(QObject* parent = nullptr);

    QVector<QIcon> ImgTree;
    QVector<QIcon> ImgBillState1;
    QSize ImgTreeSize{16, 16};
    QSize ImgBasicGrid_20{20, 20};
    QSize ImgBillStateSize{20, 20};

    // The icon of an image list at `index`; a null icon for -1 or out of range.
    QIcon treeImage(int index) const;
    QIcon billStateImage(int index) const;
};

// The one instance, made on first use.
TForm_XT_ShareControl* ShareControl();
extern TForm_XT_ShareControl* Form_XT_ShareControl;

// The bill lists' state image of a row: 0 waiting for audit, 3 voided,
// 1 audited and printed at least once, -1 audited and never printed.
int BillStateImageIndex(int billState, int printQty);

// A tree node's icon from ImgTree: the page, and with `openWhenSelected`
// the open folder while the node is selected.
QIcon TreeNodeIcon(bool openWhenSelected);
// Gives a tree view the 16-pixel icons of ImgTree.
void UseTreeImages(QAbstractItemView* view);

// Gives a list view the 20-pixel rows of ImgBasicGrid_20 (and of ImgBillState1).
void UseBasicGridRows(QAbstractItemView* view);
