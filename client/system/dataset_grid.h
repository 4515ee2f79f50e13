#pragma once
// A grid over the rows of a client data set, as the settings window shows
// its two pages: fixed columns, each over one field; a "mark" column shows
// "√" for a set flag field; read-only columns on the button-face colour,
// every second row on the tooltip colour in editable columns, the selected
// cell aqua (editable) or button face (read-only). Edits are handed to the
// owner, which posts them; the model never adds or removes a row.

#include "platform/dataset/dataset.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QVector>
#include <functional>

namespace systemwindows {

struct GridColumn
{
    QString caption;
    QString field;  // the data set field shown (the flag field of a mark column)
    int width = 64; // pixels; 0 leaves the view's default
    bool readOnly = false;
    bool mark = false; // shows "√" when the flag field is set; changed by double click only
    QStringList pickList;
    int maxLength = 0; // 0: no limit
    bool hasEditButton = false;
};

class DataSetGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using Poster = std::function<void(int row, const GridColumn& column, const QString& text)>;

    DataSetGridModel(dataset::DataSet& data, QVector<GridColumn> columns, Poster poster,
                     QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    const GridColumn& column(int index) const { return m_columns.at(index); }
    // After the data set changed outside the model (a load, a toggle).
    void reload();
    void rowChanged(int row);

private:
    dataset::DataSet& m_data;
    QVector<GridColumn> m_columns;
    Poster m_poster;
};

class DataSetGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit DataSetGridDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;

    // Posts what an open cell editor holds and closes it.
    void commitOpenEditor();

    // The ellipsis button of an editor was pressed.
    std::function<void()> onEditButton;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    mutable QPointer<QWidget> m_open;
};

} // namespace systemwindows
