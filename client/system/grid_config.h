#pragma once
// TForm_XT_GridConfig: the modal column layout dialog of one grid name.
// It shows every row of the layout (the server's rows when the account set
// has any, else this workstation's factory rows) with its default caption,
// caption, width and order. "保存" checks every row, refuses when this
// workstation's rows hold none of the grid or none for a row shown,
// replaces the server's rows by this workstation's rows with the edits,
// and only then writes the
// edits into the local rows; "恢复默认" removes the server's rows and puts
// the factory values back into the local rows. `LayoutChanged` tells the
// caller to read its layout again.

#include "client/layout/layout_publish.h"

#include <QDialog>
#include <QString>
#include <QVector>

class QPushButton;
class QTableWidget;

class TForm_XT_GridConfig : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(bool LayoutChanged MEMBER LayoutChanged)
public:
    explicit TForm_XT_GridConfig(QWidget* parent = nullptr);

    QString GridName;  // set by the caller before showing
    QString GridTitle; // put in front of the caption
    bool LayoutChanged = false;

    QTableWidget* StringGrid1 = nullptr;
    QPushButton* BitBtn1 = nullptr; // 保存
    QPushButton* BitBtn2 = nullptr; // 恢复默认
    QPushButton* BitBtn3 = nullptr; // 退出

    // Reads the layout into the grid (also after a restore).
    void LoadGridConfig();
    void BitBtn1Click(); // save
    void BitBtn2Click(); // restore the factory layout

private:
    // The server's rows as read (ReadLayoutValues), for the save to send.
    QStringList m_read;
};

// Opens the dialog for `gridName` the way every list's "表格列配置" command
// does: refuses an operator whose role lacks "管理员" (with the usual
// message), else shows the dialog modally with `parent` as owner. Returns
// LayoutChanged: true when the caller must read its layout again and reload
// its rows. An empty `gridTitle` takes the title the system uses for that
// grid name (房间目录, 交款单位, ...; the grid name itself otherwise).
bool RunGridConfigDialog(QWidget* parent, const QString& gridName, const QString& gridTitle = QString());

// What a refused 保存 tells: the server's reason after "保存失败！", with the
// 默认列名 of the row it is about when the rows sent show which one.
QString RefusedLayoutText(const QString& reason, const QVector<StoredLayoutRow>& rows);

// The title the dialog of a grid name carries when its caller gives none.
QString DefaultGridTitle(const QString& gridName);
