#pragma once
// The template designer: a modal window over a report's template. It lays
// the page out (paper and margins in millimetres, bands, text objects with
// their fonts, alignment and frames), shows a scan of the pre-printed paper
// behind the page, offers the fields of the report's data sets and its
// functions for the texts, previews the layout with the report's data and
// saves it to the report's template file, in the format the engine reads.
// A report without a layout (its file is missing) opens as an empty page.

#include "platform/report/designer/design_canvas.h"
#include "platform/report/designer/template_document.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QToolButton;

namespace report {
class Report;
}

namespace report::design {

class TemplateDesigner : public QDialog
{
    Q_OBJECT

public:
    explicit TemplateDesigner(Report& report, QWidget* parent = nullptr);

    TemplateDocument& document() { return m_document; }
    DesignCanvas* canvas() const { return Canvas; }

    // Where the preview goes; the engine's own preview window when empty.
    std::function<void(Report&)> preview;
    // Where the scan of the paper comes from; a file dialog when empty.
    std::function<QString()> chooseBackground;

    // Closing asks about unsaved changes first.
    void reject() override;

    // Saves to the template file; false (told to the operator) when it fails.
    bool save();
    void showPreview();

    // Toolbar
    QToolButton* SaveButton;
    QToolButton* PreviewButton;
    QToolButton* UndoButton;
    QToolButton* RedoButton;
    QToolButton* ZoomInButton;
    QToolButton* ZoomOutButton;
    QToolButton* TextButton;
    QToolButton* DeleteButton;
    QToolButton* BackgroundButton;
    QToolButton* ClearBackgroundButton;
    QComboBox* BandKindBox;
    QToolButton* AddBandButton;
    QLabel* ZoomLabel;
    // Page
    QDoubleSpinBox* PaperWidthBox;
    QDoubleSpinBox* PaperHeightBox;
    QDoubleSpinBox* LeftMarginBox;
    QDoubleSpinBox* TopMarginBox;
    QDoubleSpinBox* RightMarginBox;
    QDoubleSpinBox* BottomMarginBox;
    QPushButton* PageApplyButton;
    QDoubleSpinBox* BandHeightBox;
    // Selected object
    QLabel* ObjectLabel;
    QDoubleSpinBox* LeftBox;
    QDoubleSpinBox* TopBox;
    QDoubleSpinBox* WidthBox;
    QDoubleSpinBox* HeightBox;
    QPlainTextEdit* TextEdit;
    QPushButton* TextApplyButton;
    QFontComboBox* FontBox;
    QSpinBox* FontSizeBox;
    QCheckBox* BoldBox;
    QCheckBox* ItalicBox;
    QCheckBox* UnderlineBox;
    QComboBox* HAlignBox;
    QComboBox* VAlignBox;
    QCheckBox* FrameLeftBox;
    QCheckBox* FrameTopBox;
    QCheckBox* FrameRightBox;
    QCheckBox* FrameBottomBox;
    QDoubleSpinBox* FrameWidthBox;
    // Lists
    QListWidget* FieldList;
    QListWidget* FunctionList;
    DesignCanvas* Canvas;
    QScrollArea* CanvasScroll;

private:
    void buildUi();
    void documentChanged();
    void syncPanel();
    void applyGeometry();
    void applyText();
    void applyFont();
    void applyAlignment();
    void applyFrame();
    void applyPage();
    void applyBandHeight();
    void insertIntoText(const QString& text);
    void fieldChosen(QListWidgetItem* item);
    void functionChosen(QListWidgetItem* item);
    void loadBackground();
    void zoomBy(double factor);
    // Asks about unsaved changes; false when the window should stay open.
    bool mayClose();

    Report& m_report;
    TemplateDocument m_document;
    bool m_syncing = false;
    QString m_shownFamily; // what the font box showed for the selected object
};

} // namespace report::design
