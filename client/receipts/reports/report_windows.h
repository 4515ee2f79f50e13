#pragma once
// The four report windows on TReportWindow, each with its own rows and
// request:
// - TForm_SS_Detail1 "单据明细": receipt lines (report 20), the deposit and
//   move-out rows and, on a second page, the fee items to list;
// - TForm_SS_Detail2 "服务明细": service-bill lines (report 50), the service
//   person, and the bills with a line of a given item code and name;
// - TForm_SS_Total1 "单据汇总": receipt totals per room (report 1, or 0 over
//   the rooms of the room scope);
// - TForm_SS_Total2 "服务汇总": service totals per room, item or service
//   person (汇总类型), each type with its own layout "服务汇总0".."2".

#include "client/receipts/reports/report_window.h"

class QGroupBox;
class QListWidget;
class QRadioButton;
class QTabWidget;

// The receipt reports' rows 押金 and 退房, ticked on 包含 when they open.
class TReceiptReportWindow : public TReportWindow
{
    Q_OBJECT
public:
    TReceiptReportWindow(const reports::ReportWindowSpec& spec, QWidget* owner);

    QCheckBox* CheckBox9 = nullptr; // 押金
    QComboBox* BoxYJ = nullptr;
    QCheckBox* CheckBox6 = nullptr; // 退房
    QComboBox* BoxTF = nullptr;

protected:
    void readOwnRows(reports::ReportPanel& panel) const override;
    void ownDefaults() override;
};

class TForm_SS_Detail1 : public TReceiptReportWindow
{
    Q_OBJECT
public:
    explicit TForm_SS_Detail1(QWidget* owner = nullptr);

    QTabWidget* PageControl1 = nullptr;
    QListWidget* CheckListBox1 = nullptr; // the 23 fee items
    QToolButton* SpeedButton4 = nullptr;  // 全选 of the items
    QToolButton* SpeedButton5 = nullptr;  // 全清 of the items
    // The fee-item condition of the last fill.
    QString FeeItemFilter;

    void setAllFeeItems(bool ticked);

protected:
    reports::ReportCall reportCall(const QString& fillCondition) override;
    void ownDefaults() override;
};

class TForm_SS_Detail2 : public TReportWindow
{
    Q_OBJECT
public:
    explicit TForm_SS_Detail2(QWidget* owner = nullptr);

    QCheckBox* CheckBox9 = nullptr; // 服务人
    billlists::TNameCombo* BoxFWR = nullptr;
    QCheckBox* CheckBox3 = nullptr; // 项目编号
    QLineEdit* Edit1 = nullptr;
    QCheckBox* CheckBox6 = nullptr; // 名称
    QLineEdit* Edit3 = nullptr;

protected:
    void readOwnRows(reports::ReportPanel& panel) const override;
    reports::ReportCall reportCall(const QString& fillCondition) override;
};

class TForm_SS_Total1 : public TReceiptReportWindow
{
    Q_OBJECT
public:
    explicit TForm_SS_Total1(QWidget* owner = nullptr);

protected:
    reports::ReportCall reportCall(const QString& fillCondition) override;
};

class TForm_SS_Total2 : public TReportWindow
{
    Q_OBJECT
public:
    explicit TForm_SS_Total2(QWidget* owner = nullptr);

    QCheckBox* CheckBox9 = nullptr; // 服务人
    billlists::TNameCombo* BoxFWR = nullptr;
    QGroupBox* RadioGroup1 = nullptr; // 汇总类型
    QRadioButton* RadioButtons[3] = {nullptr, nullptr, nullptr};

    // 0 地址汇总, 1 项目汇总, 2 服务人汇总.
    int summaryIndex() const;
    void setSummaryIndex(int index);

    QString gridName() const override;
    QString keyField() const override;

protected:
    void readOwnRows(reports::ReportPanel& panel) const override;
    reports::ReportCall reportCall(const QString& fillCondition) override;
    bool reloadsColumnsEachFill() const override { return true; }
};

// Registers the four windows with the main window's commands N23, N50, N22, N49.
void RegisterReportWindows();
