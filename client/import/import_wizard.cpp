/*
 * Runs a spreadsheet import as a three-page dialog: choose kind, workbook and sheet, match system
 * keys to the sheet's columns, then watch the rows go in. Subclasses supply the kinds, the keys
 * and the run. The workbook is kept in m_book beside the path it was read from; buildFieldMap
 * turns one sheet into m_sheet, which startImport hands to makeRun. The run executes on a worker
 * thread and reports through queued calls, so widgets are touched on the window's thread.
 * FinishImport, queued last, joins the worker and unlocks the window, which m_running has kept
 * from closing or changing step.
 */
#include "client/import/import_wizard.h"

#include "client/common/error_log.h"
#include "client/common/globals.h"
#include "client/widgets/desktop_open.h"
#include "platform/spreadsheet/text_file.h"
#include "platform/ui/file_dialogs.h"
#include "platform/ui/messages.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QThread>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace importing {

namespace {

const QString kNoFileText = QStringLiteral("请选择您要导入的文件！");
const QString kFileMissingText = QStringLiteral("您要导入的文件不存在，请重新选择！");
const QString kFileBadText = QStringLiteral("您要导入的文件错误，请重新选择！");
const QString kNoSheetText = QStringLiteral("请选择您要导入的工作表！");
const QString kRequiredText = QStringLiteral("带*号的为必选字段，请重新选择！");

QLabel* caption(const QString& text, QWidget* parent, const char* name)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// Lays a line out as wide as its list's column, so that a line wraps onto
// as many rows as it needs: a tree view by itself measures its rows as one
// line of any width.
class WrappedLines : public QStyledItemDelegate
{
public:
    explicit WrappedLines(QTreeWidget* list) : QStyledItemDelegate(list), m_list(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The width is the column's present one, so in a column of 300 pixels the text is measured
        // as wrapped at 300. The height handed in may be 0, which would make the rectangle
        // invalid; qMax lifts it to 1.
        QStyleOptionViewItem wide(option);
        // The style wraps only within a valid rectangle.
        wide.rect.setSize(QSize(m_list->columnWidth(index.column()), qMax(1, option.rect.height())));
        return QStyledItemDelegate::sizeHint(wide, index);
    }

private:
    QTreeWidget* m_list;
};

QTreeWidget* resultList(const QString& column, QWidget* parent, const char* name)
{
    auto* list = new QTreeWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setColumnCount(1);
    list->setHeaderLabels({column});
    list->setRootIsDecorated(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setToolTip(QStringLiteral("单击右键导出"));
    // Makes a right click emit customContextMenuRequested, which the constructor connects to the
    // export menu.
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    // A line tells which rows to mend and why: it wraps onto as many lines
    // as it needs instead of being cut at the list's edge.
    list->setWordWrap(true);
    list->setTextElideMode(Qt::ElideNone);
    list->setUniformRowHeights(false);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A view does not take ownership of its delegate; this one is deleted with the list because
    // the list is its parent.
    list->setItemDelegate(new WrappedLines(list));
    // A wider or narrower column wraps the lines afresh.
    QObject::connect(list->header(), &QHeaderView::sectionResized, list, [list] { list->doItemsLayout(); });
    return list;
}

void addLine(QTreeWidget* list, const QString& text)
{
    // Constructing the item with the list appends it at the end and gives the list ownership, so
    // lines stand in order of arrival.
    auto* item = new QTreeWidgetItem(list);
    item->setText(0, text);
}

bool isFile(const QString& path)
{
    const QFileInfo info(path);
    // A folder exists too, so the second test keeps its path from passing as a workbook.
    return info.exists() && info.isFile();
}

void openWithDesktop(const QString& path)
{
    // The variable counts as set even with an empty value. Only the opening is skipped: exportList
    // has already written its file by then.
    if (qEnvironmentVariableIsSet("LISHU_NO_DESKTOP_OPEN"))
        return;
    widgets::OpenWithDesktop(path);
}

} // namespace

void ClickLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // The click counts on release inside the label, so dragging off before letting go takes it
    // back, as with a button.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

ImportWizard::ImportWizard(QWidget* owner) : QDialog(owner)
{
    // With CustomizeWindowHint the title bar gets just what is listed, hence no close button. The
    // ways out are BitBtn4, Esc and a close request from the window system, and each is held back
    // during a run.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    resize(526, 365);

    auto* outer = new QVBoxLayout(this);
    // The four panels share this one row; showStep decides which of them are visible, so a hidden
    // panel takes no room.
    auto* pages = new QHBoxLayout;
    outer->addLayout(pages, 1);

    Panel4 = new QWidget(this);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    Panel4->setFixedWidth(200);
    auto* picture = new QLabel(Panel4);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setPixmap(QIcon::fromTheme(QStringLiteral("x-office-spreadsheet")).pixmap(128, 128));
    picture->setAlignment(Qt::AlignCenter);
    (new QVBoxLayout(Panel4))->addWidget(picture);
    pages->addWidget(Panel4);

    // Step 1: kind, workbook, sheet.
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* p1 = new QVBoxLayout(Panel1);
    p1->addWidget(caption(QStringLiteral("1、请选择导入类别："), Panel1, "Label2"));
    ComboBox3 = new QComboBox(Panel1);
    ComboBox3->setObjectName(QStringLiteral("ComboBox3"));
    ComboBox3->setMaxVisibleItems(20);
    p1->addWidget(ComboBox3);
    auto* fileLine = new QHBoxLayout;
    fileLine->addWidget(caption(QStringLiteral("2、请选择文件："), Panel1, "Label1"));
    Label5 = new ClickLabel(QStringLiteral("导入模板1"), Panel1);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->setStyleSheet(QStringLiteral("color: blue; font-weight: bold"));
    Label7 = new ClickLabel(QStringLiteral("导入模板2"), Panel1);
    Label7->setObjectName(QStringLiteral("Label7"));
    Label7->setStyleSheet(QStringLiteral("color: olive; font-weight: bold"));
    for (ClickLabel* link : {Label5, Label7}) {
        link->setCursor(Qt::PointingHandCursor);
        link->setToolTip(QStringLiteral("查看导入模板"));
        fileLine->addWidget(link);
    }
    fileLine->addStretch();
    p1->addLayout(fileLine);
    auto* pathLine = new QHBoxLayout;
    Edit1 = new QLineEdit(Panel1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    SpeedButton1 = new QToolButton(Panel1);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setIcon(QIcon::fromTheme(QStringLiteral("document-open")));
    SpeedButton1->setText(QStringLiteral("…"));
    SpeedButton1->setAutoRaise(true);
    pathLine->addWidget(Edit1, 1);
    pathLine->addWidget(SpeedButton1);
    p1->addLayout(pathLine);
    p1->addWidget(caption(QStringLiteral("3、请选择工作表："), Panel1, "Label6"));
    ComboBox1 = new QComboBox(Panel1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setMaxVisibleItems(20);
    p1->addWidget(ComboBox1);
    p1->addStretch();
    pages->addWidget(Panel1, 1);

    // Step 2: the field map.
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* p2 = new QVBoxLayout(Panel2);
    auto* captions = new QHBoxLayout;
    captions->addWidget(caption(QStringLiteral("请选择系统和文件字段进行匹配："), Panel2, "Label3"));
    QLabel* required = caption(QStringLiteral("(带*号的为必选字段)"), Panel2, "Label4");
    required->setStyleSheet(QStringLiteral("color: gray"));
    captions->addWidget(required);
    captions->addStretch();
    p2->addLayout(captions);
    ValueListEditor1 = new QTableWidget(0, 2, Panel2);
    ValueListEditor1->setObjectName(QStringLiteral("ValueListEditor1"));
    ValueListEditor1->setHorizontalHeaderLabels({QStringLiteral("系统字段"), QStringLiteral("文件字段")});
    ValueListEditor1->verticalHeader()->hide();
    ValueListEditor1->verticalHeader()->setDefaultSectionSize(20);
    ValueListEditor1->setColumnWidth(0, 160);
    ValueListEditor1->horizontalHeader()->setStretchLastSection(true);
    ValueListEditor1->setSelectionMode(QAbstractItemView::SingleSelection);
    // Delete and Backspace must also work while the table itself has the focus. The boxes inside
    // it get the same filter in buildFieldMap.
    ValueListEditor1->installEventFilter(this);
    p2->addWidget(ValueListEditor1);
    pages->addWidget(Panel2, 1);

    // Step 3: the results.
    Panel3 = new QWidget(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    auto* p3 = new QHBoxLayout(Panel3);
    auto* good = new QVBoxLayout;
    good->addWidget(caption(QStringLiteral("以下成功导入的单据："), Panel3, "Label9"));
    ListView3 = resultList(QStringLiteral("成功信息"), Panel3, "ListView3");
    good->addWidget(ListView3);
    auto* bad = new QVBoxLayout;
    bad->addWidget(caption(QStringLiteral("以下由于错误未成功导入的单据："), Panel3, "Label10"));
    ListView2 = resultList(QStringLiteral("错误信息"), Panel3, "ListView2");
    bad->addWidget(ListView2);
    p3->addLayout(good, 5);
    p3->addLayout(bad, 4);
    pages->addWidget(Panel3, 1);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N1 = PopupMenu1->addAction(QStringLiteral("导出成功信息(Txt)"));
    N1->setObjectName(QStringLiteral("N1"));
    N2 = PopupMenu1->addAction(QStringLiteral("导出错误信息(Txt)"));
    N2->setObjectName(QStringLiteral("N2"));
    // Both lists open the same menu, and each action names its own list, so either export can be
    // reached from either side. A scroll area reports the position in viewport coordinates, which
    // is why the viewport does the mapping.
    for (QTreeWidget* list : {ListView2, ListView3}) {
        connect(list, &QWidget::customContextMenuRequested, this,
                [this, list](const QPoint& at) { PopupMenu1->popup(list->viewport()->mapToGlobal(at)); });
    }

    // Belongs to the dialog and not to a page, so showStep leaves it alone; showChecking alone
    // shows and hides it after this.
    LabelChecking = caption(QString(), this, "LabelChecking");
    LabelChecking->setWordWrap(true);
    LabelChecking->setStyleSheet(QStringLiteral("color: maroon"));
    LabelChecking->hide();
    outer->addWidget(LabelChecking);

    auto* buttons = new QHBoxLayout;
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setFixedWidth(148);
    BitBtnCancel = new QPushButton(QStringLiteral("取消导入"), this);
    BitBtnCancel->setObjectName(QStringLiteral("BitBtnCancel"));
    BitBtn1 = new QPushButton(QStringLiteral("上一步"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("下一步"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn4 = new QPushButton(QStringLiteral("退出"), this);
    BitBtn4->setObjectName(QStringLiteral("BitBtn4"));
    // Push buttons in a QDialog are auto-default, so Enter in Edit1 would also press one of them.
    // With that off, Enter there ends the editing and leads to Edit1Exit.
    for (QPushButton* b : {BitBtnCancel, BitBtn1, BitBtn2, BitBtn4}) {
        b->setAutoDefault(false);
        b->setMinimumWidth(80);
    }
    buttons->addWidget(ProgressBar1);
    buttons->addWidget(BitBtnCancel);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn4);
    outer->addLayout(buttons);

    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    // The sheets listed are those of the file the box names: typing into
    // it drops them until the new path is read.
    connect(Edit1, &QLineEdit::textEdited, this, [this](const QString& text) {
        // textEdited follows the operator's typing and not setText, so a path set by
        // SpeedButton1Click does not come through here. The first changed character drops the
        // book; m_bookPath is then empty and further typing passes by.
        if (text != m_bookPath && !m_bookPath.isEmpty())
            dropBook();
    });
    connect(Edit1, &QLineEdit::editingFinished, this, [this] { Edit1Exit(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
    // Only raises the flag given to the run as hooks.cancel. The window stays locked until the
    // worker has ended and FinishImport has run.
    connect(BitBtnCancel, &QPushButton::clicked, this, [this] {
        m_cancel = true;
        BitBtnCancel->setEnabled(false);
    });
    connect(N1, &QAction::triggered, this, [this] { N1Click(); });
    connect(N2, &QAction::triggered, this, [this] { N2Click(); });
    connect(Label5, &ClickLabel::clicked, this, [this] { Label5Click(); });
    connect(Label7, &ClickLabel::clicked, this, [this] { Label7Click(); });
    // activated reports the operator's own choice, not a selection made by code. What is passed on
    // is the item's data, so the order of the entries may change without changing their meaning.
    connect(ComboBox3, &QComboBox::activated, this,
            [this](int index) { kindChosen(ComboBox3->itemData(index).toInt()); });

    Panel2->hide();
    Panel3->hide();
    BitBtnCancel->hide();
}

ImportWizard::~ImportWizard()
{
    // m_worker is set from startImport until FinishImport, so a null pointer means no run is under
    // way.
    if (m_worker) {
        // Only reached when the window goes with its owner: stop after the
        // receipt in hand.
        m_cancel = true;
        // The worker's code uses this window, so it must have ended before the members are
        // destroyed. This blocks the window's thread; calls the worker has queued by then are
        // discarded with the object, and FinishImport does not run for them.
        m_worker->wait();
        delete m_worker;
    }
}

void ImportWizard::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void ImportWizard::FormShow()
{
    // Filled kinds mean the window was shown before: showing it again keeps the page, the file and
    // the map as they were.
    if (ComboBox3->count() > 0)
        return;
    // Called here and not in the constructor, where the virtual call would not reach the subclass.
    // It also gives the opener time to set its choice between construction and show.
    fillKinds();
    showStep(1);
}

void ImportWizard::showStep(int step)
{
    // The pages going away are hidden before the new ones show: for a
    // moment both would be shown side by side, and the window would widen
    // to hold them both, at every step back.
    const std::pair<QWidget*, bool> pages[] = {
        {Panel4, step == 1}, {Panel1, step == 1}, {Panel2, step == 2}, {Panel3, step == 3}};
    for (const auto& [page, shown] : pages) {
        if (!shown)
            page->hide();
    }
    for (const auto& [page, shown] : pages) {
        if (shown)
            page->show();
    }
    BitBtn1->setEnabled(step != 1);
    BitBtn2->setEnabled(step != 3);
    // Every change of step hides the bar, so startImport has to show it after its call of
    // showStep(3), not before.
    ProgressBar1->setVisible(false);
}

void ImportWizard::SpeedButton1Click()
{
    ui::SaveFileRequest request;
    request.caption = QStringLiteral("打开");
    request.filter = QStringLiteral("Excel文件(*.xls *.xlsx)");
    request.objectName = QStringLiteral("OpenDialog1");
    request.offeredPath = QFileInfo(Edit1->text()).absolutePath();
    request.parent = this;
    const QString path = ui::AskOpenFileName(request);
    if (path.isEmpty())
        return;
    if (!isFile(path)) {
        ui::ShowInfo(kFileMissingText, ui::kCaptionHint, this);
        Edit1->setFocus();
        return;
    }
    Edit1->setText(path);
    // Reads even when the same path is picked again, so a workbook changed on disk can be reloaded
    // this way. Edit1Exit, in contrast, skips a path already read.
    readBook();
}

void ImportWizard::dropBook()
{
    // Book, path and sheet list go together: an empty m_bookPath makes BitBtn2Click read the file
    // again before it goes on.
    m_book = {};
    m_bookPath.clear();
    ComboBox1->clear();
}

// Reads the workbook named in Edit1 into a local and moves it to m_book only on success, with
// m_bookPath set to match. On failure the former book is dropped, the operator is told, and false
// keeps BitBtn2Click on the first page.
bool ImportWizard::readBook()
{
    const QString path = Edit1->text();
    spreadsheet::WorkbookData book;
    QString error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool read = spreadsheet::readWorkbook(path, &book, &error);
    // Restored before the result is looked at, so the failure message does not appear under a wait
    // cursor.
    QApplication::restoreOverrideCursor();
    if (!read) {
        // The sheets of a workbook read before would no longer be the file
        // named: the operator chooses again.
        dropBook();
        ui::ShowInfo(kFileBadText, ui::kCaptionHint, this);
        Edit1->setFocus();
        return false;
    }
    m_book = std::move(book);
    // Must be set before the focus moves below: if leaving Edit1 raises editingFinished again,
    // Edit1Exit finds the path already read and returns.
    m_bookPath = path;
    ComboBox1->clear();
    // Adding to an empty box selects its first entry by itself, so the index is set afterwards: 0
    // for one sheet, -1 for three. At -1 the current text is empty and BitBtn2Click asks for a
    // sheet.
    for (const spreadsheet::SheetData& sheet : m_book.sheets)
        ComboBox1->addItem(sheet.name);
    // A workbook of one sheet leaves nothing to choose: 下一步 takes it, in
    // both wizards alike.
    ComboBox1->setCurrentIndex(ComboBox1->count() == 1 ? 0 : -1);
    ComboBox1->setFocus();
    return true;
}

void ImportWizard::Edit1Exit()
{
    // A path typed or pasted is read as one picked with "…" is, once the
    // operator leaves the box with it.
    const QString path = Edit1->text();
    // A path that names no file is passed over in silence here, since the operator may still be
    // correcting it; BitBtn2Click gives the message.
    if (path.isEmpty() || path == m_bookPath || !isFile(path))
        return;
    readBook();
}

// Loads the chosen sheet into m_sheet and builds one table row for each key, with a box of the
// sheet's columns preset by PresetFieldMap. It runs on each move from page 1 to page 2, so matches
// changed by hand are lost by going back to page 1, but survive a return from the results.
bool ImportWizard::buildFieldMap()
{
    const QString name = ComboBox1->currentText();
    const spreadsheet::SheetData* sheet = nullptr;
    for (const spreadsheet::SheetData& s : m_book.sheets) {
        if (s.name == name)
            sheet = &s;
    }
    if (!sheet) {
        ui::ShowInfo(kFileBadText, ui::kCaptionHint, this);
        Edit1->setFocus();
        return false;
    }
    m_sheet = spreadsheet::readSheetTable(*sheet);
    const FieldMap map = PresetFieldMap(mapKeys(), m_sheet.columns, presetTail());
    // The empty entry at index 0 stands for "not matched", and eventFilter relies on it being
    // there. With columns A and B the choices are "", A, B: a preset of B selects index 2, an
    // empty preset index 0.
    QStringList choices{QString()};
    choices << m_sheet.columns;
    ValueListEditor1->clearContents();
    ValueListEditor1->setRowCount(int(map.size()));
    for (int r = 0; r < map.size(); ++r) {
        auto* key = new QTableWidgetItem(map.at(r).key);
        // Without ItemIsEditable the key cannot be overwritten, which matters because fieldMap
        // reads the key names back from these cells.
        key->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        ValueListEditor1->setItem(r, 0, key);
        auto* box = new QComboBox(ValueListEditor1);
        box->setMaxVisibleItems(20);
        box->addItems(choices);
        box->setCurrentIndex(int(choices.indexOf(map.at(r).column)));
        // The wheel over the map scrolls it; a box takes the wheel only
        // once it has the focus (clicked or tabbed into), never by being
        // passed under the pointer, or it would change a mapping unseen.
        box->setFocusPolicy(Qt::StrongFocus);
        box->installEventFilter(this);
        // Tells eventFilter which row the box serves, and marks it as a box of the map for the
        // wheel test there.
        box->setProperty("row", r);
        // The table takes ownership of the box and disposes of one left in this cell by an earlier
        // map.
        ValueListEditor1->setCellWidget(r, 1, box);
    }
    return true;
}

// Reads the map back from the table, which is the one place where the operator's matches are kept.
// Rows stay in the order of the keys, and an unmatched key comes out with an empty column.
FieldMap ImportWizard::fieldMap() const
{
    FieldMap map;
    for (int r = 0; r < ValueListEditor1->rowCount(); ++r) {
        const auto* box = qobject_cast<QComboBox*>(ValueListEditor1->cellWidget(r, 1));
        map.append({ValueListEditor1->item(r, 0)->text(), box ? box->currentText() : QString()});
    }
    return map;
}

bool ImportWizard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel && watched->property("row").isValid()) {
        // Left to the map, which scrolls: the event goes on to the box's
        // parent once ignored here.
        if (!static_cast<QWidget*>(watched)->hasFocus()) {
            event->ignore();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Both keys clear a match by selecting the empty entry.
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
            const QVariant row = watched->property("row");
            // A box knows its row from its property; for the table itself the current row counts.
            // With no current row that is -1, cellWidget returns null and nothing is cleared.
            const int r = row.isValid() ? row.toInt() : ValueListEditor1->currentRow();
            if (auto* box = qobject_cast<QComboBox*>(ValueListEditor1->cellWidget(r, 1)))
                box->setCurrentIndex(0);
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ImportWizard::BitBtn1Click()
{
    if (m_running)
        return;
    // There is no step variable: the visible panel is the state, here and in BitBtn2Click. From
    // the results the way back leads to the existing map, from the map to the file.
    if (Panel3->isVisible())
        showStep(2);
    else if (Panel2->isVisible())
        showStep(1);
}

void ImportWizard::BitBtn2Click()
{
    if (m_running)
        return;
    // The checks run from path to file to sheet, since each needs the one before it. The first
    // that fails gives its message, puts the focus on the box concerned and leaves the page as it
    // is.
    if (Panel1->isVisible()) {
        if (Edit1->text().isEmpty()) {
            ui::ShowInfo(kNoFileText, ui::kCaptionHint, this);
            Edit1->setFocus();
            return;
        }
        if (!isFile(Edit1->text())) {
            ui::ShowInfo(kFileMissingText, ui::kCaptionHint, this);
            Edit1->setFocus();
            return;
        }
        // The import runs on the file the box names, never on one read
        // before the box was changed: a path not yet read is read now, and
        // its sheet is then the operator's to choose, unless it comes chosen.
        if (Edit1->text() != m_bookPath && !readBook())
            return;
        if (ComboBox1->currentText().isEmpty()) {
            ui::ShowInfo(kNoSheetText, ui::kCaptionHint, this);
            ComboBox1->setFocus();
            return;
        }
        if (buildFieldMap())
            showStep(2);
    } else if (Panel2->isVisible()) {
        // The map is taken from the boxes as they stand at the click. An index of 0 or more means
        // a required key has no column, and the run does not start.
        if (FirstMissingRequired(fieldMap()) >= 0) {
            ui::ShowInfo(kRequiredText, ui::kCaptionHint, this);
            return;
        }
        startImport();
    }
}

void ImportWizard::startImport()
{
    ListView2->clear();
    ListView3->clear();
    showStep(3);
    // A sheet without rows would give the range 0 to 0, which Qt draws as an endless busy bar; the
    // maximum is therefore at least 1. With 250 rows it is 250, and onRowDone moves the value.
    ProgressBar1->setRange(0, qMax(1, int(m_sheet.rows.size())));
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    // From the click until the end of the run nothing can start it twice or
    // close the window under it.
    m_running = true;
    // Disabling the lists also keeps their export menu shut while lines are still arriving.
    // FinishImport has to enable these widgets again, apart from BitBtn2.
    for (QWidget* w :
         std::initializer_list<QWidget*>{BitBtn1, BitBtn2, BitBtn4, ValueListEditor1, ListView2, ListView3})
        w->setEnabled(false);
    // A cancelled earlier run leaves the flag raised and the button disabled, so both are reset
    // before the new run can look at them.
    m_cancel = false;
    BitBtnCancel->setEnabled(true);
    BitBtnCancel->show();

    ImportRunHooks hooks;
    hooks.cancel = &m_cancel;
    // The hooks are called from the run on the worker thread, where widgets must not be touched.
    // Each therefore queues a call to this window with its own copy of the value.
    hooks.onSuccess = [this](const QString& line) {
        QMetaObject::invokeMethod(
            this, [this, line] { addLine(ListView3, line); }, Qt::QueuedConnection);
    };
    hooks.onFailure = [this](const QString& line) {
        QMetaObject::invokeMethod(
            this, [this, line] { addLine(ListView2, line); }, Qt::QueuedConnection);
    };
    hooks.onRowDone = [this](int done) {
        QMetaObject::invokeMethod(
            this, [this, done] { ProgressBar1->setValue(done); }, Qt::QueuedConnection);
    };
    // The run waits for the server's answer to a row whose reply was lost:
    // the window says so, and 取消导入 stops the waiting.
    hooks.onChecking = [this](const QString& what) {
        QMetaObject::invokeMethod(
            this, [this, what] { showChecking(what); }, Qt::QueuedConnection);
    };
    // Built on the window's thread before the worker starts, because fieldMap reads widgets. The
    // worker then gets only the finished function object.
    std::function<ImportRunOutcome()> run = makeRun(m_sheet, fieldMap(), hooks);
    m_worker = QThread::create([this, run] {
        ImportRunOutcome result;
        // Nothing may leave the worker: an error escaping a thread ends the
        // program, receipts saved so far and all.
        try {
            result = run();
        } catch (...) {
            // The text is fetched inside the handler, while the exception is still the current
            // one.
            const QString reason = CaughtErrorText();
            common::WriteErrorLog(common::errorLogEntry(QStringLiteral("Import_00002"), reason));
            result.interrupted = true;
            result.unlisted = QStringLiteral("导入中断！") + reason;
        }
        // Queued after the run's own reports and from the same thread, so it is delivered after
        // them: the lists are complete when FinishImport runs.
        QMetaObject::invokeMethod(
            this, [this, result] { FinishImport(result); }, Qt::QueuedConnection);
    });
    m_worker->setObjectName(QStringLiteral("ImportRun"));
    m_worker->start();
}

void ImportWizard::FinishImport(const ImportRunOutcome& result)
{
    if (m_worker) {
        // This call can arrive while the thread is still returning from its function, and deleting
        // a running QThread ends the program. The wait closes that short gap.
        m_worker->wait();
        delete m_worker;
        m_worker = nullptr;
    }
    // Holds a text the run did not report as a line, such as the reason for an interruption caught
    // in startImport; it goes below the failures already listed.
    if (!result.unlisted.isEmpty())
        addLine(ListView2, result.unlisted);
    m_running = false;
    BitBtn1->setEnabled(true);
    // Stays disabled on the results page as showStep(3) left it: another run starts from the map,
    // after BitBtn1.
    BitBtn2->setEnabled(false);
    BitBtn4->setEnabled(true);
    ValueListEditor1->setEnabled(true);
    ListView2->setEnabled(true);
    ListView3->setEnabled(true);
    ProgressBar1->hide();
    BitBtnCancel->hide();
    showChecking(QString());
    // Emitted last, when the worker is gone and the window unlocked, so a receiver may close it or
    // change step at once.
    Q_EMIT importFinished();
}

void ImportWizard::showChecking(const QString& what)
{
    // An empty text clears and hides the note, which is how FinishImport takes it away when a run
    // ends while still waiting.
    LabelChecking->setText(what.isEmpty()
                               ? QString()
                               : QStringLiteral("未收到服务器的应答，正在与服务器核对%1的结果，"
                                                "请稍候……（按“取消导入”可停止等待，由系统继续核对）")
                                     .arg(what));
    LabelChecking->setVisible(!what.isEmpty());
}

void ImportWizard::BitBtn4Click()
{
    // The button is disabled for the length of a run, so a direct call of this method does nothing
    // then either.
    if (BitBtn4->isEnabled())
        QDialog::reject();
}

void ImportWizard::closeEvent(QCloseEvent* event)
{
    // Covers close requests from the window system, which do not depend on BitBtn4 being enabled.
    if (m_running) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void ImportWizard::reject()
{
    // Esc reaches a dialog through reject() without a close event, so the check in closeEvent
    // alone would let it close the window during a run.
    if (!m_running)
        QDialog::reject();
}

void ImportWizard::exportList(QTreeWidget* list, const QString& fileName)
{
    // An empty list writes nothing, and the file of an earlier export stays as it was.
    if (list->topLevelItemCount() == 0)
        return;
    QString text;
    // The line end follows each line, the last one included.
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        text += list->topLevelItem(i)->text(0) + m_resultLineEnd;
    QByteArray bytes;
    spreadsheet::encodeText(text, spreadsheet::kLegacyChineseCharset, &bytes);
    const QString path = AppDir + fileName;
    QFile file(path);
    // Truncate replaces the previous export. A write of fewer bytes than given counts as a failure
    // as well, so a cut-off file is not opened as if complete.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        ui::ShowInfo(QStringLiteral("无法写入文件“%1”！").arg(path), ui::kCaptionHint, this);
        return;
    }
    // Closing flushes the buffered bytes, so the program that opens the file next finds its whole
    // content.
    file.close();
    openWithDesktop(path);
}

void ImportWizard::N1Click()
{
    exportList(ListView3, QStringLiteral("/InDataSuccess.txt"));
}

void ImportWizard::N2Click()
{
    exportList(ListView2, QStringLiteral("/InDataError.txt"));
}

void ImportWizard::openTemplate(const QString& relative)
{
    // The two parts are joined without a separator, so the relative path has to begin with a
    // slash, as "/Template/…" does.
    openWithDesktop(AppDir + relative);
}

} // namespace importing
