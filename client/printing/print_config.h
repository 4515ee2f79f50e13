#pragma once
// The print-style window "打印配置" (administrators) and its editor
// "编辑样式". The window lists the styles of print.db and works on the
// selected one: its template in the designer, a new style, its name and
// title, a template imported as a new style or exported to a file, the
// factory template put back, the style deleted. The editor adds a style
// (its template a copy of the factory template of its kind or of an
// imported file) or changes the name, title and default flag of one.

#include "platform/localdb/local_query.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

class TForm_PR_PrintConfig : public QDialog
{
    Q_OBJECT

public:
    explicit TForm_PR_PrintConfig(QWidget* owner = nullptr);

    // The list of styles; its current row is the selected style.
    localdb::LocalQuery ADOQuery1;
    QTableWidget* DBGrid1;
    QPushButton* BitBtn1;  // 编辑样式
    QPushButton* BitBtn2;  // 新增样式
    QPushButton* BitBtn8;  // 修改抬头
    QPushButton* BitBtn10; // 导入收据
    QPushButton* BitBtn5;  // 导入服务单
    QPushButton* BitBtn4;  // 导出样式
    QPushButton* BitBtn9;  // 恢复默认样式
    QPushButton* BitBtn7;  // 删除样式
    QPushButton* BitBtn3;  // 退出

    // The file dialogs; tests answer them. Empty: the system's dialogs.
    std::function<QString()> chooseImportFile;
    std::function<QString(const QString& proposed)> chooseExportFile;

    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn8Click();
    void BitBtn10Click() { ImportStyleFile(0); }
    void BitBtn5Click() { ImportStyleFile(1); }
    void BitBtn4Click();
    void BitBtn9Click();
    void BitBtn7Click();
    void ImportStyleFile(int type);

private:
    void FormShow();
    void fillGrid();
    void gridRowChanged();
    void openEditor(int editMode, int importType, const QString& importFile, const QString& name);
    QString currentPrintFile();
    QString printDb() const;
};

class TForm_PR_PrintConfig_Edit1 : public QDialog
{
    Q_OBJECT

public:
    explicit TForm_PR_PrintConfig_Edit1(QWidget* owner = nullptr);

    int EditMode = 0;    // 0 add a style, 1 change the current row of DataSource1
    int ImportType = -1; // -1 type chosen here; 0 receipt, 1 service bill, fixed
    QString ImportFile;  // template copied for a new style; empty: the factory template
    localdb::LocalQuery* DataSource1 = nullptr;

    QComboBox* ComboBox1;
    QLineEdit* Edit1; // 样式名称
    QLineEdit* Edit2; // 自定义抬头
    QLineEdit* Edit3; // 打印文件
    QCheckBox* CheckBox1;
    QPushButton* BitBtn2; // 保存
    QPushButton* BitBtn3; // 取消

    void BitBtn2Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void ComboBox1Change();
    void focusName();
};
