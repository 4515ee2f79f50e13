#pragma once
// TForm_XT_Config "系统设置": the administrator's window over the account
// set's function settings (xt_accountset rows with typeflag 0, page
// "功能设置") and its bill numbering rules (xt_billconfig, page "编号配置").
// Every edit stays in the window's two client data sets until "保存(&S)"
// sends all of them in one AA_EditBill of class "100"; closing without
// saving drops them. After a save the server accepted, `Saved` is 1 and the
// opener reads the settings again. A save whose answer was lost keeps its
// request: the grids are locked, and the next 保存 (or the server answering
// again) sends that request once more and shows its true outcome.

#include "client/connection/write_action.h"
#include "platform/dataset/client_dataset.h"

#include <QDialog>
#include <QModelIndex>
#include <functional>
#include <optional>

class QPushButton;
class QTabWidget;
class QTableView;

namespace systemwindows {
class DataSetGridModel;
class DataSetGridDelegate;
} // namespace systemwindows

class TForm_XT_Config : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(int Saved MEMBER Saved)
public:
    explicit TForm_XT_Config(QWidget* parent = nullptr);
    ~TForm_XT_Config() override;

    int Saved = 0;

    QPushButton* BitBtn4 = nullptr; // 保存(&S)
    QPushButton* BitBtn1 = nullptr; // 退出(&C)
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr; // 功能设置
    QWidget* TabSheet3 = nullptr; // 编号配置
    QTableView* DBGridEh2 = nullptr;
    QTableView* DBGridEh6 = nullptr;
    dataset::ClientDataSet ClientDataSet2{QStringLiteral("ClientDataSet2")}; // xt_accountset
    dataset::ClientDataSet ClientDataSet6{QStringLiteral("ClientDataSet6")}; // xt_billconfig

    // The value entry of the ellipsis button asks through these; tests
    // replace them. An empty optional is a cancelled box.
    std::function<std::optional<QString>()> AskInputValue;
    std::function<std::optional<QString>()> AskFolder;

    // True when both reads succeeded; otherwise the window said so and
    // saving is disabled.
    bool isLoaded() const { return m_loaded; }

    // The two reads (run once when the window is first shown).
    void FormShow();
    // 保存(&S).
    void BitBtn4Click();
    // Fills the request slots of the save (master, counts, parts) from the
    // two data sets' changes; the number of rows it carries. The save
    // sends it when that is not 0.
    int BuildSaveRequest();
    // Double click on a cell of either grid: the flag toggles.
    void DBGridEh2DblClick(const QModelIndex& index);
    void DBGridEh6DblClick(const QModelIndex& index);
    // The ellipsis button of the 值 column, on the current row.
    void DBGridEh2EditButtonClick();

    // Writes a typed value into a row and posts it (what leaving an edited
    // cell does); the corrections run on the post. False: the value was
    // refused (and the operator told, with the rule it breaks, which
    // `refusal` then holds), the row keeps what it had.
    bool postSettingValue(int row, const QString& value, QString* refusal = nullptr);
    bool postRuleValue(int row, const QString& field, const QVariant& value, QString* refusal = nullptr);

private:
    void ClientDataSet2BeforePost();
    void ClientDataSet6BeforePost();
    void commitOpenEditors();
    void refreshGrids();
    // `quiet`: sent as the server answered again; a still lost answer was
    // told already and is not told again.
    void sendSave(bool quiet = false);
    void showUnsettled(bool unsettled);
    // A value typed into a cell and refused with `refusal`: the cell opens
    // again with it, and the save waits until it is mended or given up.
    void keepRefused(QTableView* grid, int row, int column, const QString& text, const QString& refusal);
    // Whether such a refusal still stands; its cell then takes the focus,
    // and the operator is told again why the save waits.
    bool refusalStands();

    struct RefusedCell
    {
        QTableView* grid = nullptr;
        int row = -1;
        int column = -1;
        QString text;
        QString refusal;
        bool reopened = false;
    };
    RefusedCell m_refused;

    connection::WriteAction m_saveAction{QStringLiteral("系统设置的保存")};
    systemwindows::DataSetGridModel* m_settingsModel = nullptr;
    systemwindows::DataSetGridModel* m_rulesModel = nullptr;
    systemwindows::DataSetGridDelegate* m_settingsDelegate = nullptr;
    systemwindows::DataSetGridDelegate* m_rulesDelegate = nullptr;
    bool m_loaded = false;
};
