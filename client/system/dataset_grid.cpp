/*
 * Shows a dataset as an editable table: the model reads cells straight from the dataset by row and
 * field name, and the delegate supplies the editors and the colour of selected cells. Typed text
 * travels from the editor through setModelData to the model's setData, which hands it to the
 * poster callback and then has the row read again. The model writes nothing to the dataset itself.
 * After the set of rows changes, reload() must be called, since no row insertions or removals are
 * signalled.
 */
#include "client/system/dataset_grid.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPalette>
#include <QToolButton>

namespace systemwindows {

namespace {

// Used for colouring only, and wider than the test in flags(): a readOnly column with a mark is
// painted as editable, yet no text editor opens on it.
bool isEditableColumn(const GridColumn& c)
{
    return !c.readOnly || c.mark || c.hasEditButton;
}

} // namespace

DataSetGridModel::DataSetGridModel(dataset::DataSet& data, QVector<GridColumn> columns, Poster poster,
                                   QObject* parent)
    : QAbstractTableModel(parent), m_data(data), m_columns(std::move(columns)), m_poster(std::move(poster))
{
}

int DataSetGridModel::rowCount(const QModelIndex& parent) const
{
    // A table has rows only under the invisible root, and a closed dataset counts as empty.
    if (parent.isValid() || !m_data.Active())
        return 0;
    return m_data.RecordCount();
}

int DataSetGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns.size();
}

QVariant DataSetGridModel::data(const QModelIndex& index, int role) const
{
    // The row is checked against the dataset as it is now, because an index made earlier may point
    // past the end once records are gone.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const GridColumn& c = m_columns.at(index.column());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        // A column whose field the dataset lacks shows empty text instead of failing.
        const int f = m_data.FieldIndex(c.field);
        if (f < 0)
            return QString();
        const QVariant v = m_data.valueAt(index.row(), f);
        // Null and false both give an empty cell; only true gives the tick.
        if (c.mark)
            return v.isValid() && !v.isNull() && v.toBool() ? QStringLiteral("√") : QString();
        if (!v.isValid() || v.isNull())
            return QString();
        return v.toString();
    }
    case Qt::BackgroundRole: {
        const QPalette pal = QApplication::palette();
        // Rows count from 0, so the second, fourth and so on are banded. On the others only a
        // readOnly column without a mark is tinted, and the rest keep the view's own background.
        if (index.row() % 2 == 1)
            return isEditableColumn(c) ? pal.color(QPalette::ToolTipBase) : pal.color(QPalette::Button);
        if (c.readOnly && !c.mark)
            return pal.color(QPalette::Button);
        return {};
    }
    case Qt::TextAlignmentRole:
        if (c.mark)
            return int(Qt::AlignCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant DataSetGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < m_columns.size())
        return m_columns.at(section).caption;
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags DataSetGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const GridColumn& c = m_columns.at(index.column());
    if (!c.readOnly && !c.mark)
        f |= Qt::ItemIsEditable;
    return f;
}

// The comparison is made on text, so a null field and an empty entry count as equal and post
// nothing.
bool DataSetGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !(flags(index) & Qt::ItemIsEditable))
        return false;
    // Leaving a cell without a change posts nothing.
    if (data(index, Qt::EditRole).toString() == value.toString())
        return false;
    m_poster(index.row(), m_columns.at(index.column()), value.toString());
    // The whole row is announced, not just the cell: the view reads it again and shows what the
    // dataset holds after the post, including other fields the post may have altered.
    rowChanged(index.row());
    return true;
}

void DataSetGridModel::reload()
{
    // A reset makes attached views drop their selection and current cell, so a caller that wants
    // to keep its place must restore it afterwards.
    beginResetModel();
    endResetModel();
}

void DataSetGridModel::rowChanged(int row)
{
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

// ---- delegate ---------------------------------------------------------------

QWidget* DataSetGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const
{
    Q_UNUSED(option);
    // An index from another model class, such as a proxy, has no GridColumn to consult and gets
    // the standard editor.
    const auto* model = qobject_cast<const DataSetGridModel*>(index.model());
    if (!model)
        return QStyledItemDelegate::createEditor(parent, option, index);
    const GridColumn& c = model->column(index.column());
    QWidget* editor = nullptr;
    // A pick list takes precedence over an edit button when a column has both. The box stays
    // editable, so text outside the list is accepted too.
    if (!c.pickList.isEmpty()) {
        auto* box = new QComboBox(parent);
        box->setObjectName(QStringLiteral("PickList"));
        box->setEditable(true);
        box->addItems(c.pickList);
        if (c.maxLength > 0)
            box->lineEdit()->setMaxLength(c.maxLength);
        editor = box;
    } else if (c.hasEditButton) {
        auto* frame = new QWidget(parent);
        frame->setObjectName(QStringLiteral("ValueEditor"));
        frame->setAutoFillBackground(true);
        auto* layout = new QHBoxLayout(frame);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* line = new QLineEdit(frame);
        line->setObjectName(QStringLiteral("ValueText"));
        line->setFrame(false);
        if (c.maxLength > 0)
            line->setMaxLength(c.maxLength);
        auto* button = new QToolButton(frame);
        button->setObjectName(QStringLiteral("EditButton"));
        button->setText(QStringLiteral("..."));
        // Keeps the keyboard in the text field while the button is pressed.
        button->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(line, 1);
        layout->addWidget(button);
        // The view gives focus to the editor widget it was handed, here the frame; the proxy
        // passes it on to the text field.
        frame->setFocusProxy(line);
        // createEditor is const, but the click handler has to emit this delegate's signals.
        auto* self = const_cast<DataSetGridDelegate*>(this);
        // No commitData is emitted, so the typed text never reaches the model. onEditButton is
        // looked up at click time and may be unset.
        connect(button, &QToolButton::clicked, self, [self, frame] {
            // The button replaces what was being typed with its own entry.
            emit self->closeEditor(frame, QAbstractItemDelegate::NoHint);
            if (self->onEditButton)
                self->onEditButton();
        });
        editor = frame;
    } else {
        auto* line = new QLineEdit(parent);
        line->setFrame(false);
        if (c.maxLength > 0)
            line->setMaxLength(c.maxLength);
        editor = line;
    }
    // Remembered so that commitOpenEditor can reach the editor from outside the view.
    m_open = editor;
    return editor;
}

void DataSetGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    const QString text = index.data(Qt::EditRole).toString();
    if (auto* box = qobject_cast<QComboBox*>(editor))
        box->setEditText(text);
    else if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->setText(text);
    else if (auto* inner = editor->findChild<QLineEdit*>(QStringLiteral("ValueText")))
        inner->setText(text);
}

// Handles the three editor shapes createEditor builds; the button editor is a plain widget, so its
// text field is found by object name.
void DataSetGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                       const QModelIndex& index) const
{
    QString text;
    if (auto* box = qobject_cast<QComboBox*>(editor))
        text = box->currentText();
    else if (auto* line = qobject_cast<QLineEdit*>(editor))
        text = line->text();
    else if (auto* inner = editor->findChild<QLineEdit*>(QStringLiteral("ValueText")))
        text = inner->text();
    model->setData(index, text, Qt::EditRole);
}

void DataSetGridDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const
{
    // Compared first, because a newer editor may already be recorded when an older one is
    // destroyed.
    if (m_open == editor)
        m_open = nullptr;
    QStyledItemDelegate::destroyEditor(editor, index);
}

// Stores the text still being typed, for callers that need it posted while the cell is open. The
// commit must precede the close, which would otherwise discard the text.
void DataSetGridDelegate::commitOpenEditor()
{
    QWidget* editor = m_open;
    if (!editor)
        return;
    emit commitData(editor);
    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void DataSetGridDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const auto* model = qobject_cast<const DataSetGridModel*>(index.model());
    if (!model || !(option->state & QStyle::State_Selected))
        return;
    const GridColumn& c = model->column(index.column());
    option->backgroundBrush =
        isEditableColumn(c) ? QColor(0, 255, 255) : option->palette.color(QPalette::Button);
    // With the flag left on, the style would paint its own highlight over the brush chosen above.
    option->state &= ~QStyle::State_Selected;
}

} // namespace systemwindows
