/*
 * Runs the dialog that edits a report's layout, with the canvas in the middle and boxes for page,
 * band and object beside it. A change in a box goes through an apply method to m_document, and
 * documentChanged() then refreshes the canvas and has syncPanel() load the boxes again. Edits made
 * on the canvas come back through its signals to the same two methods. m_syncing breaks the
 * circle, as filling the boxes fires the signals that user input does. Typed text waits in its box
 * until applied by the button, or by saving, previewing or closing.
 */
#include "platform/report/designer/template_designer.h"

#include "platform/report/report.h"
#include "platform/ui/messages.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace report::design {

namespace {

QToolButton* toolButton(const QString& text, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

// Without keyboard tracking, typing 125 reports one change when the entry is finished, not 1, 12
// and 125, so it becomes one edit. The single decimal is why the apply methods compare with a
// tolerance of 0.05.
QDoubleSpinBox* mmBox(QWidget* parent, double max = 2000)
{
    auto* b = new QDoubleSpinBox(parent);
    b->setDecimals(1);
    b->setRange(0, max);
    b->setSuffix(QStringLiteral(" 毫米"));
    b->setKeyboardTracking(false);
    return b;
}

// Inside an expression a field is written <set."field">, outside it is an
// expression of its own.
bool insideExpression(const QString& text, int position)
{
    const QString before = text.left(position);
    // Counts the brackets before the caret: after "[Sum(" there is one open and none closed, so
    // the caret is inside; after "[Sum(1)] " the counts are equal and it is outside.
    return before.count(QLatin1Char('[')) > before.count(QLatin1Char(']'));
}

} // namespace

TemplateDesigner::TemplateDesigner(Report& report, QWidget* parent) : QDialog(parent), m_report(report)
{
    // A missing file opens as an empty page that saving creates; a file the
    // engine cannot read is told to the operator and opens as an empty page too.
    QString error;
    const QString file = report.fileName();
    // Both ways to an empty layout hand over the report's file name, because save() takes its
    // target from the document.
    if (QFileInfo::exists(file) && !m_document.loadFile(file, &error)) {
        ui::ShowWarning(error);
        m_document.newLayout(file);
    } else if (!QFileInfo::exists(file)) {
        m_document.newLayout(file);
    }
    setWindowTitle(QStringLiteral("报表设计 - %1").arg(QFileInfo(file).fileName()));
    // The document has to be loaded by now, since the canvas reads it when it is built.
    // documentChanged() comes afterwards because it fills the widgets made here.
    buildUi();
    documentChanged();
    resize(1100, 720);
}

// Creates all widgets first and connects them at the end. Setting ranges and adding the first
// entry to a combo box already emit change signals, which would otherwise reach apply methods that
// use boxes not yet created.
void TemplateDesigner::buildUi()
{
    auto* root = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    SaveButton = toolButton(QStringLiteral("保存"), this);
    PreviewButton = toolButton(QStringLiteral("预览"), this);
    UndoButton = toolButton(QStringLiteral("撤销"), this);
    RedoButton = toolButton(QStringLiteral("重做"), this);
    ZoomOutButton = toolButton(QStringLiteral("缩小"), this);
    ZoomLabel = new QLabel(this);
    ZoomInButton = toolButton(QStringLiteral("放大"), this);
    TextButton = toolButton(QStringLiteral("添加文本"), this);
    TextButton->setCheckable(true);
    DeleteButton = toolButton(QStringLiteral("删除对象"), this);
    BandKindBox = new QComboBox(this);
    // The band type travels as item data, so the order of the entries can change without affecting
    // which band is added.
    for (BandType t : {BandType::ReportTitle, BandType::PageHeader, BandType::MasterData,
                       BandType::DetailData, BandType::PageFooter})
        BandKindBox->addItem(bandCaption(t), int(t));
    AddBandButton = toolButton(QStringLiteral("添加区域"), this);
    BackgroundButton = toolButton(QStringLiteral("背景图片"), this);
    ClearBackgroundButton = toolButton(QStringLiteral("清除背景"), this);
    // The list type is spelled out because the buttons, the label and the combo box have different
    // pointer types.
    for (QWidget* w : std::initializer_list<QWidget*>{
             SaveButton, PreviewButton, UndoButton, RedoButton, ZoomOutButton, ZoomLabel, ZoomInButton,
             TextButton, DeleteButton, BandKindBox, AddBandButton, BackgroundButton, ClearBackgroundButton})
        bar->addWidget(w);
    bar->addStretch();
    root->addLayout(bar);
    SaveButton->setShortcut(QKeySequence::Save);
    UndoButton->setShortcut(QKeySequence::Undo);
    RedoButton->setShortcut(QKeySequence::Redo);

    auto* splitter = new QSplitter(this);
    root->addWidget(splitter, 1);

    // Lists of fields and functions.
    auto* lists = new QWidget(splitter);
    auto* listLayout = new QVBoxLayout(lists);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->addWidget(new QLabel(QStringLiteral("数据字段（双击插入）"), lists));
    FieldList = new QListWidget(lists);
    listLayout->addWidget(FieldList, 2);
    listLayout->addWidget(new QLabel(QStringLiteral("报表函数（双击插入）"), lists));
    FunctionList = new QListWidget(lists);
    listLayout->addWidget(FunctionList, 1);
    for (const QString& set : m_report.dataSourceNames()) {
        const auto source = m_report.dataSource(set);
        // A name without a data source behind it adds no fields to the list.
        if (!source)
            continue;
        for (const QString& field : source->fieldNames()) {
            auto* item = new QListWidgetItem(set + QLatin1Char('.') + field, FieldList);
            // Set and field are stored apart, so fieldChosen() need not split the shown text at a
            // dot that a name could contain itself.
            item->setData(Qt::UserRole, set);
            item->setData(Qt::UserRole + 1, field);
        }
    }
    for (const FunctionInfo& f : m_report.functions()) {
        auto* item = new QListWidgetItem(f.name, FunctionList);
        item->setToolTip(f.head + QLatin1Char('\n') + f.description);
        item->setData(Qt::UserRole, f.name);
    }

    Canvas = new DesignCanvas(&m_document, this);
    CanvasScroll = new QScrollArea(splitter);
    // The scroll area takes over ownership of the canvas here, whatever parent it was built with.
    CanvasScroll->setWidget(Canvas);
    // The canvas sets its own size from paper and zoom; a resizable widget would be fitted to the
    // viewport instead.
    CanvasScroll->setWidgetResizable(false);

    // Properties of the page, the band and the selected object.
    auto* panel = new QWidget(splitter);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    auto* pageBox = new QGroupBox(QStringLiteral("页面"), panel);
    auto* pageForm = new QFormLayout(pageBox);
    PaperWidthBox = mmBox(pageBox);
    PaperHeightBox = mmBox(pageBox);
    LeftMarginBox = mmBox(pageBox, 500);
    TopMarginBox = mmBox(pageBox, 500);
    RightMarginBox = mmBox(pageBox, 500);
    BottomMarginBox = mmBox(pageBox, 500);
    PageApplyButton = new QPushButton(QStringLiteral("应用页面设置"), pageBox);
    pageForm->addRow(QStringLiteral("纸张宽度："), PaperWidthBox);
    pageForm->addRow(QStringLiteral("纸张高度："), PaperHeightBox);
    pageForm->addRow(QStringLiteral("左边距："), LeftMarginBox);
    pageForm->addRow(QStringLiteral("上边距："), TopMarginBox);
    pageForm->addRow(QStringLiteral("右边距："), RightMarginBox);
    pageForm->addRow(QStringLiteral("下边距："), BottomMarginBox);
    pageForm->addRow(PageApplyButton);
    // Stands among the page settings but acts at once on the selected band, while the six boxes
    // above wait for the button.
    BandHeightBox = mmBox(pageBox, 1000);
    pageForm->addRow(QStringLiteral("区域高度："), BandHeightBox);
    panelLayout->addWidget(pageBox);

    auto* objectBox = new QGroupBox(QStringLiteral("对象"), panel);
    auto* objectForm = new QFormLayout(objectBox);
    ObjectLabel = new QLabel(objectBox);
    objectForm->addRow(ObjectLabel);
    LeftBox = mmBox(objectBox);
    TopBox = mmBox(objectBox);
    WidthBox = mmBox(objectBox);
    HeightBox = mmBox(objectBox);
    // An object may begin left of or above its band's origin, so the two positions allow negative
    // values where the sizes do not.
    LeftBox->setMinimum(-1000);
    TopBox->setMinimum(-1000);
    objectForm->addRow(QStringLiteral("左："), LeftBox);
    objectForm->addRow(QStringLiteral("上："), TopBox);
    objectForm->addRow(QStringLiteral("宽："), WidthBox);
    objectForm->addRow(QStringLiteral("高："), HeightBox);
    TextEdit = new QPlainTextEdit(objectBox);
    TextEdit->setMaximumHeight(80);
    objectForm->addRow(QStringLiteral("文本："), TextEdit);
    TextApplyButton = new QPushButton(QStringLiteral("应用文本"), objectBox);
    objectForm->addRow(TextApplyButton);
    FontBox = new QFontComboBox(objectBox);
    objectForm->addRow(QStringLiteral("字体："), FontBox);
    FontSizeBox = new QSpinBox(objectBox);
    FontSizeBox->setRange(4, 200);
    FontSizeBox->setSuffix(QStringLiteral(" 像素"));
    FontSizeBox->setKeyboardTracking(false);
    objectForm->addRow(QStringLiteral("字号："), FontSizeBox);
    auto* styles = new QHBoxLayout;
    BoldBox = new QCheckBox(QStringLiteral("粗体"), objectBox);
    ItalicBox = new QCheckBox(QStringLiteral("斜体"), objectBox);
    UnderlineBox = new QCheckBox(QStringLiteral("下划线"), objectBox);
    styles->addWidget(BoldBox);
    styles->addWidget(ItalicBox);
    styles->addWidget(UnderlineBox);
    objectForm->addRow(styles);
    HAlignBox = new QComboBox(objectBox);
    // The index of an entry is cast straight to HAlign, and that of the next box to VAlign, so the
    // entries have to stay in the order of those enumerations.
    HAlignBox->addItems({QStringLiteral("左对齐"), QStringLiteral("居中"), QStringLiteral("右对齐"),
                         QStringLiteral("两端对齐")});
    VAlignBox = new QComboBox(objectBox);
    VAlignBox->addItems({QStringLiteral("顶端"), QStringLiteral("垂直居中"), QStringLiteral("底端")});
    objectForm->addRow(QStringLiteral("水平对齐："), HAlignBox);
    objectForm->addRow(QStringLiteral("垂直对齐："), VAlignBox);
    auto* frames = new QHBoxLayout;
    FrameLeftBox = new QCheckBox(QStringLiteral("左"), objectBox);
    FrameTopBox = new QCheckBox(QStringLiteral("上"), objectBox);
    FrameRightBox = new QCheckBox(QStringLiteral("右"), objectBox);
    FrameBottomBox = new QCheckBox(QStringLiteral("下"), objectBox);
    for (QCheckBox* c : {FrameLeftBox, FrameTopBox, FrameRightBox, FrameBottomBox})
        frames->addWidget(c);
    objectForm->addRow(QStringLiteral("边框："), frames);
    FrameWidthBox = new QDoubleSpinBox(objectBox);
    // The frame width goes to the document as entered, without the millimetre conversion used for
    // positions and sizes.
    FrameWidthBox->setRange(0.1, 20);
    FrameWidthBox->setDecimals(1);
    FrameWidthBox->setKeyboardTracking(false);
    objectForm->addRow(QStringLiteral("边框宽度："), FrameWidthBox);
    panelLayout->addWidget(objectBox);
    panelLayout->addStretch();

    auto* scrollPanel = new QScrollArea(splitter);
    scrollPanel->setWidget(panel);
    scrollPanel->setWidgetResizable(true);
    // Adding the three parts explicitly fixes their order from left to right. The stretch factor
    // below relies on it: index 1 is the canvas, which takes the spare width.
    splitter->addWidget(lists);
    splitter->addWidget(CanvasScroll);
    splitter->addWidget(scrollPanel);
    splitter->setStretchFactor(1, 1);

    connect(SaveButton, &QToolButton::clicked, this, [this] { save(); });
    connect(PreviewButton, &QToolButton::clicked, this, &TemplateDesigner::showPreview);
    // Undo and redo report whether anything was done; only then are the canvas and the boxes
    // loaded again.
    connect(UndoButton, &QToolButton::clicked, this, [this] {
        if (m_document.undo())
            documentChanged();
    });
    connect(RedoButton, &QToolButton::clicked, this, [this] {
        if (m_document.redo())
            documentChanged();
    });
    // The two factors multiply to 1, so zooming in and out again returns to the same zoom, unless
    // a limit of the canvas cut one of the steps short.
    connect(ZoomInButton, &QToolButton::clicked, this, [this] { zoomBy(1.25); });
    connect(ZoomOutButton, &QToolButton::clicked, this, [this] { zoomBy(0.8); });
    connect(TextButton, &QToolButton::toggled, Canvas, &DesignCanvas::setPlacingText);
    connect(Canvas, &DesignCanvas::textPlaced, this, [this] {
        // Unchecking emits toggled, which switches placing off in the canvas too. The focus then
        // moves to the text box, so the new object's text can be typed right away.
        TextButton->setChecked(false);
        TextEdit->setFocus();
    });
    connect(DeleteButton, &QToolButton::clicked, this, [this] {
        if (m_document.removeObject(Canvas->selection())) {
            // The reference is cleared before anything is reloaded, as its indexes could now name
            // a neighbouring object.
            Canvas->select({});
            documentChanged();
        }
    });
    connect(AddBandButton, &QToolButton::clicked, this, [this] {
        const int band = m_document.addBand(Canvas->currentPage(),
                                            BandType(BandKindBox->currentData().toInt()), mmToUnits(10));
        // A negative index means that no band was added, so there is nothing to show.
        if (band >= 0)
            documentChanged();
    });
    connect(BackgroundButton, &QToolButton::clicked, this, &TemplateDesigner::loadBackground);
    connect(ClearBackgroundButton, &QToolButton::clicked, this, [this] {
        if (m_document.clearBackground(Canvas->currentPage()))
            documentChanged();
    });
    // The canvas has refreshed itself by the time this arrives. A mere change of selection needs
    // only the boxes, not a new layout.
    connect(Canvas, &DesignCanvas::documentChanged, this, &TemplateDesigner::documentChanged);
    connect(Canvas, &DesignCanvas::selectionChanged, this, &TemplateDesigner::syncPanel);
    // The slot takes no argument and reads all four boxes, whichever of them changed.
    for (QDoubleSpinBox* b : {LeftBox, TopBox, WidthBox, HeightBox})
        connect(b, &QDoubleSpinBox::valueChanged, this, &TemplateDesigner::applyGeometry);
    connect(TextApplyButton, &QPushButton::clicked, this, &TemplateDesigner::applyText);
    connect(FontBox, &QFontComboBox::currentFontChanged, this, &TemplateDesigner::applyFont);
    connect(FontSizeBox, &QSpinBox::valueChanged, this, &TemplateDesigner::applyFont);
    for (QCheckBox* c : {BoldBox, ItalicBox, UnderlineBox})
        connect(c, &QCheckBox::toggled, this, &TemplateDesigner::applyFont);
    connect(HAlignBox, &QComboBox::currentIndexChanged, this, &TemplateDesigner::applyAlignment);
    connect(VAlignBox, &QComboBox::currentIndexChanged, this, &TemplateDesigner::applyAlignment);
    for (QCheckBox* c : {FrameLeftBox, FrameTopBox, FrameRightBox, FrameBottomBox})
        connect(c, &QCheckBox::toggled, this, &TemplateDesigner::applyFrame);
    connect(FrameWidthBox, &QDoubleSpinBox::valueChanged, this, &TemplateDesigner::applyFrame);
    connect(PageApplyButton, &QPushButton::clicked, this, &TemplateDesigner::applyPage);
    connect(BandHeightBox, &QDoubleSpinBox::valueChanged, this, &TemplateDesigner::applyBandHeight);
    connect(FieldList, &QListWidget::itemDoubleClicked, this, &TemplateDesigner::fieldChosen);
    connect(FunctionList, &QListWidget::itemDoubleClicked, this, &TemplateDesigner::functionChosen);
}

// Every successful edit, undo or redo has to end here. The canvas is refreshed first because that
// can drop the selection or change the page, and syncPanel() asks the canvas for both.
void TemplateDesigner::documentChanged()
{
    Canvas->refresh();
    UndoButton->setEnabled(m_document.canUndo());
    RedoButton->setEnabled(m_document.canRedo());
    UndoButton->setToolTip(m_document.undoText());
    RedoButton->setToolTip(m_document.redoText());
    SaveButton->setEnabled(true);
    syncPanel();
}

// Copies the document's state into the boxes for the canvas's current page, band and selection. It
// also runs with nothing selected, so the document's getters are called with an invalid reference
// too.
void TemplateDesigner::syncPanel()
{
    // Each setter below can emit a change signal. While this flag is set the connected apply
    // methods return at once; without it, half-filled boxes would be written back to the document.
    m_syncing = true;
    const int page = Canvas->currentPage();
    const PageSetup s = m_document.pageSetup(page);
    PaperWidthBox->setValue(s.paperWidth);
    PaperHeightBox->setValue(s.paperHeight);
    LeftMarginBox->setValue(s.leftMargin);
    TopMarginBox->setValue(s.topMargin);
    RightMarginBox->setValue(s.rightMargin);
    BottomMarginBox->setValue(s.bottomMargin);
    const int band = Canvas->selectedBand();
    // Without a selected band the box is disabled and shows 0, which applyBandHeight() does not
    // write back.
    BandHeightBox->setEnabled(band >= 0);
    BandHeightBox->setValue(band >= 0 ? unitsToMm(m_document.bandHeight(page, band)) : 0);

    const ObjectRef ref = Canvas->selection();
    // Geometry, frame and deletion work for any object; text, font and alignment only for text
    // objects, hence the two groups below.
    const bool any = m_document.object(ref) != nullptr;
    const bool text = m_document.isTextObject(ref);
    ObjectLabel->setText(any ? m_document.objectName(ref) : QStringLiteral("（未选择对象）"));
    for (QWidget* w :
         std::initializer_list<QWidget*>{LeftBox, TopBox, WidthBox, HeightBox, FrameLeftBox, FrameTopBox,
                                         FrameRightBox, FrameBottomBox, FrameWidthBox, DeleteButton})
        w->setEnabled(any);
    for (QWidget* w : std::initializer_list<QWidget*>{TextEdit, TextApplyButton, FontBox, FontSizeBox,
                                                      BoldBox, ItalicBox, UnderlineBox, HAlignBox, VAlignBox})
        w->setEnabled(text);
    const QRectF r = m_document.objectRect(ref);
    LeftBox->setValue(unitsToMm(r.left()));
    TopBox->setValue(unitsToMm(r.top()));
    WidthBox->setValue(unitsToMm(r.width()));
    HeightBox->setValue(unitsToMm(r.height()));
    // Setting the text puts the caret at the start and clears the box's own undo history, so equal
    // text is left alone.
    if (TextEdit->toPlainText() != m_document.objectText(ref))
        TextEdit->setPlainText(m_document.objectText(ref));
    const TextFont f = m_document.objectFont(ref);
    FontBox->setCurrentFont(QFont(f.family));
    // Read back from the box, not taken from the template. If the template names family A and the
    // box can only show B, B is remembered; applyFont() then knows that B was not picked by the
    // user and keeps A.
    m_shownFamily = FontBox->currentFont().family();
    FontSizeBox->setValue(f.pixelHeight);
    BoldBox->setChecked(f.bold);
    ItalicBox->setChecked(f.italic);
    UnderlineBox->setChecked(f.underline);
    // Relies on the entries standing in the order of the enumeration, as applyAlignment() does in
    // the other direction.
    HAlignBox->setCurrentIndex(int(m_document.objectHAlign(ref)));
    VAlignBox->setCurrentIndex(int(m_document.objectVAlign(ref)));
    const int sides = m_document.objectFrameSides(ref);
    FrameLeftBox->setChecked(sides & FrameLeft);
    FrameTopBox->setChecked(sides & FrameTop);
    FrameRightBox->setChecked(sides & FrameRight);
    FrameBottomBox->setChecked(sides & FrameBottom);
    FrameWidthBox->setValue(m_document.objectFrameWidth(ref));
    ClearBackgroundButton->setEnabled(!m_document.background(page).isNull());
    ZoomLabel->setText(QStringLiteral("%1%").arg(qRound(Canvas->zoom() * 100)));
    m_syncing = false;
}

// Builds one rectangle from all four boxes and hands it over in a single call, so the document
// sees one change.
void TemplateDesigner::applyGeometry()
{
    if (m_syncing)
        return;
    const ObjectRef ref = Canvas->selection();
    const QRectF old = m_document.objectRect(ref);
    // Only what was changed in the boxes: a value shown rounded to 0.1 mm
    // must not move an object that was placed more finely.
    QRectF r = old;
    // A position of 12.34 mm is shown as 12.3, which differs by 0.04, so the finer value stays.
    // Entering 12.4 differs by 0.06 and is taken over.
    const auto pick = [](QDoubleSpinBox* box, double units) {
        return std::abs(box->value() - unitsToMm(units)) < 0.05 ? units : mmToUnits(box->value());
    };
    // Moving keeps the size and setting the size keeps the corner, so the four values do not
    // disturb each other. Setting the left edge instead would change the width as well.
    r.moveLeft(pick(LeftBox, old.left()));
    r.moveTop(pick(TopBox, old.top()));
    r.setWidth(pick(WidthBox, old.width()));
    r.setHeight(pick(HeightBox, old.height()));
    if (m_document.setObjectRect(ref, r))
        documentChanged();
}

// Needs no check of m_syncing, as no change signal of the text box leads here. Saving, previewing
// and closing call it as well, to include text that was typed but not yet applied.
void TemplateDesigner::applyText()
{
    const ObjectRef ref = Canvas->selection();
    if (!m_document.isTextObject(ref))
        return;
    const QString text = TextEdit->toPlainText();
    // Equal text ends here, so those calls add no change to the document when nothing was typed.
    if (text == m_document.objectText(ref))
        return;
    // A refusal leaves the document's text as it was, and the warning tells the user what to
    // correct.
    if (!m_document.setObjectText(ref, text)) {
        ui::ShowWarning(QStringLiteral("文本中的表达式不完整（方括号不成对），请修改后再应用！"));
        return;
    }
    documentChanged();
}

// Font, size and the three styles are written together, since the document takes them as one
// TextFont.
void TemplateDesigner::applyFont()
{
    if (m_syncing)
        return;
    TextFont f;
    f.family = FontBox->currentFont().family();
    f.pixelHeight = FontSizeBox->value();
    f.bold = BoldBox->isChecked();
    f.italic = ItalicBox->isChecked();
    f.underline = UnderlineBox->isChecked();
    // The font box shows the nearest installed font for a family it does not
    // know; the template keeps its own name unless another font was picked.
    if (f.family == m_shownFamily)
        f.family = m_document.objectFont(Canvas->selection()).family;
    if (m_document.setObjectFont(Canvas->selection(), f))
        documentChanged();
}

void TemplateDesigner::applyAlignment()
{
    if (m_syncing)
        return;
    // Both directions go in one call, so changing one passes the other on as its box shows it.
    if (m_document.setObjectAlignment(Canvas->selection(), HAlign(HAlignBox->currentIndex()),
                                      VAlign(VAlignBox->currentIndex())))
        documentChanged();
}

void TemplateDesigner::applyFrame()
{
    if (m_syncing)
        return;
    // Each checked side adds its flag; left and bottom checked give FrameLeft | FrameBottom, and
    // no box checked gives 0, which means no side.
    int sides = 0;
    if (FrameLeftBox->isChecked())
        sides |= FrameLeft;
    if (FrameTopBox->isChecked())
        sides |= FrameTop;
    if (FrameRightBox->isChecked())
        sides |= FrameRight;
    if (FrameBottomBox->isChecked())
        sides |= FrameBottom;
    const ObjectRef ref = Canvas->selection();
    double width = FrameWidthBox->value();
    // Toggling a side also passes the width, so a width finer than the box shows is kept instead
    // of being rounded.
    if (std::abs(width - m_document.objectFrameWidth(ref)) < 0.05)
        width = m_document.objectFrameWidth(ref);
    if (m_document.setObjectFrame(ref, sides, width))
        documentChanged();
}

// Runs only from the button, so paper and margins are checked as a whole and may contradict each
// other while they are being typed.
void TemplateDesigner::applyPage()
{
    const int page = Canvas->currentPage();
    const PageSetup old = m_document.pageSetup(page);
    const auto pick = [](QDoubleSpinBox* box, double mm) {
        return std::abs(box->value() - mm) < 0.05 ? mm : box->value();
    };
    PageSetup s;
    s.paperWidth = pick(PaperWidthBox, old.paperWidth);
    s.paperHeight = pick(PaperHeightBox, old.paperHeight);
    s.leftMargin = pick(LeftMarginBox, old.leftMargin);
    s.topMargin = pick(TopMarginBox, old.topMargin);
    s.rightMargin = pick(RightMarginBox, old.rightMargin);
    s.bottomMargin = pick(BottomMarginBox, old.bottomMargin);
    // At least some printable area has to remain: on paper 210 wide, margins of 100 and 110 add up
    // to 210 and are refused. Equality counts as too much.
    if (s.leftMargin + s.rightMargin >= s.paperWidth || s.topMargin + s.bottomMargin >= s.paperHeight ||
        s.paperWidth <= 0 || s.paperHeight <= 0) {
        ui::ShowWarning(QStringLiteral("页边距超出了纸张大小，请重新输入！"));
        // Puts the document's values back into the boxes, as the refused ones were never stored.
        syncPanel();
        return;
    }
    if (m_document.setPageSetup(page, s))
        documentChanged();
}

void TemplateDesigner::applyBandHeight()
{
    if (m_syncing || Canvas->selectedBand() < 0)
        return;
    const int page = Canvas->currentPage();
    const int band = Canvas->selectedBand();
    // Leaving the box without a real change ends here, so a height finer than 0.1 mm is not
    // rounded by merely being shown.
    if (std::abs(BandHeightBox->value() - unitsToMm(m_document.bandHeight(page, band))) < 0.05)
        return;
    if (m_document.setBandHeight(page, band, mmToUnits(BandHeightBox->value())))
        documentChanged();
}

// Changes only the text box, at the caret or in place of the marked text. The document gets it
// with the next applyText().
void TemplateDesigner::insertIntoText(const QString& text)
{
    if (!m_document.isTextObject(Canvas->selection())) {
        ui::ShowInfo(QStringLiteral("请先选择要插入内容的文本对象！"));
        return;
    }
    TextEdit->insertPlainText(text);
    TextEdit->setFocus();
}

void TemplateDesigner::fieldChosen(QListWidgetItem* item)
{
    const QString set = item->data(Qt::UserRole).toString();
    const QString field = item->data(Qt::UserRole + 1).toString();
    // Decides by the caret in the text box. After "[Sum(" the field goes in as <set."field">; in
    // plain text it gets square brackets of its own.
    const bool inside = insideExpression(TextEdit->toPlainText(), TextEdit->textCursor().position());
    insertIntoText(inside ? QStringLiteral("<%1.\"%2\">").arg(set, field)
                          : QStringLiteral("[%1.\"%2\"]").arg(set, field));
}

void TemplateDesigner::functionChosen(QListWidgetItem* item)
{
    const QString name = item->data(Qt::UserRole).toString();
    const bool inside = insideExpression(TextEdit->toPlainText(), TextEdit->textCursor().position());
    insertIntoText(inside ? name + QStringLiteral("()") : QStringLiteral("[%1()]").arg(name));
    // The caret goes between the parentheses, where the argument belongs.
    QTextCursor cursor = TextEdit->textCursor();
    // Inside an expression only ")" stands after the argument, so one step left is enough; outside
    // it is ")]", which takes two.
    cursor.movePosition(QTextCursor::Left, QTextCursor::MoveAnchor, inside ? 1 : 2);
    TextEdit->setTextCursor(cursor);
}

void TemplateDesigner::loadBackground()
{
    QString path;
    // When this function is set it supplies the path in place of the file dialog. In both cases an
    // empty path means that nothing was chosen, and the page keeps its background.
    if (chooseBackground) {
        path = chooseBackground();
    } else {
        path = QFileDialog::getOpenFileName(this, QStringLiteral("选择票据扫描图片"), QString(),
                                            QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp *.tif *.tiff)"));
    }
    if (path.isEmpty())
        return;
    // A reader is used because it can say why an image failed to load; a plain QImage would only
    // be null.
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull()) {
        ui::ShowWarning(
            QStringLiteral("无法读取图片“%1”：%2").arg(QDir::toNativeSeparators(path), reader.errorString()));
        return;
    }
    if (m_document.setBackground(Canvas->currentPage(), image))
        documentChanged();
}

// The zoom is not part of the document, so only the boxes are updated, for the percentage in the
// label. The canvas limits the result itself.
void TemplateDesigner::zoomBy(double factor)
{
    Canvas->setZoom(Canvas->zoom() * factor);
    syncPanel();
}

// Writes the document to its own file and returns whether that worked, which mayClose() needs in
// order to keep the dialog open after a failure.
bool TemplateDesigner::save()
{
    applyText();
    QString error;
    // Without a file name saveFile() is not called and error stays empty, which selects the fixed
    // message; otherwise the document's own error is shown.
    if (m_document.fileName().isEmpty() || !m_document.saveFile(m_document.fileName(), &error)) {
        ui::ShowWarning(error.isEmpty() ? QStringLiteral("报表没有文件名，无法保存！") : error);
        return false;
    }
    // The report goes on with the layout as saved.
    m_report.loadFromData(m_document.toXml(), m_document.fileName());
    // Brings the undo and redo buttons and the boxes up to date with the document after saving.
    documentChanged();
    return true;
}

// Loads the current layout into the report straight from memory, so a preview shows unsaved
// changes and writes no file.
void TemplateDesigner::showPreview()
{
    applyText();
    const QString file = m_document.fileName();
    if (!m_report.loadFromData(m_document.toXml(), file)) {
        ui::ShowWarning(m_report.errorText());
        return;
    }
    // When this function is set it receives the loaded report, and the report's own preview window
    // is not opened.
    if (preview) {
        preview(m_report);
        return;
    }
    if (!m_report.ShowReport(this))
        ui::ShowWarning(m_report.errorText());
}

// Text still waiting in the box is applied first, so that it counts as a modification and leads to
// the question.
bool TemplateDesigner::mayClose()
{
    applyText();
    if (!m_document.isModified())
        return true;
    switch (ui::AskYesNoCancel(QStringLiteral("报表已修改，是否保存？"))) {
    case ui::Answer::Yes:
        // Choosing yes closes only if saving succeeded; after a failure the changes remain in the
        // open dialog.
        return save();
    case ui::Answer::No:
        return true;
    // Cancelling, like any other answer than yes or no, keeps the dialog open.
    default:
        return false;
    }
}

// QDialog sends both Escape and the window's close button through reject(), so the question is
// asked either way. The result is Rejected even when the layout was saved.
void TemplateDesigner::reject()
{
    if (mayClose())
        QDialog::done(QDialog::Rejected);
}

} // namespace report::design
