#pragma once
// TForm_XT_UserLogin, "系统登陆": the operator picks an account set and an
// operator, types the password and logs in. LoginMode, set by the opener
// before exec(): 1 start-up, 2 change of operator, 3 unlock ("离开锁定"),
// 4 a new login after a change of server or account set, 5 a new login of
// the same operator after the server dropped the session (filled in and
// fixed like mode 3; only the password is typed). The opener reads
// LoggedIn afterwards.
//
// It closes only through OK (a successful login) and cancel; Alt+F4 and
// Escape do nothing. In modes 1 and 4 "修改服务器配置" runs the connection
// dialog in its mode 3 and then shows the login dialog again, lists reloaded.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class TForm_XT_UserLogin : public QDialog
{
    Q_OBJECT
public:
    // With LoginParentIsMain the main window is the parent; otherwise the
    // dialog is a top-level window of its own.
    explicit TForm_XT_UserLogin(QWidget* parent = nullptr);

    int LoginMode = 1;

    QLabel* Image1 = nullptr;
    QLabel* LB_Ver = nullptr;
    QToolButton* SpeedButton3 = nullptr;
    QLabel* Label3 = nullptr;
    QComboBox* BoxAccount = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* BoxOp = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* MaskEdit1 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;

    // Runs the dialog; a visit to the connection dialog in between shows it
    // again with its show step run anew.
    int exec() override;

    // Mode 2 given up after a login of the selected operator was undone
    // (he set no password): the session no longer holds the operator who
    // opened the dialog, who has to log in again.
    bool previousOperatorLeft() const { return m_previousLeft; }

    void FormShow();
    void BitBtn1Click(); // the login step
    void BitBtn2Click();
    void BoxAccountChange();
    void SpeedButton1Click(); // "<<默认"
    void SpeedButton2Click(); // "<<刷新"
    void SpeedButton3Click(); // "修改服务器配置"
    void Label4Click();       // "<<记住"
    void Label5Click();       // the provider's web site
    bool LoadOperators();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void finish(int result);
    void focusAfterRefusal();
    void selectById(QComboBox* box, int id);
    // Fills the account list from the server and preselects as the mode
    // says; false when the list could not be read.
    bool readAccountSets();

    bool m_closing = false;
    // The list holds what the server listed (not a blank entry left by a
    // server that was away).
    bool m_accountSetsRead = true;
    // A login was sent whose answer never came.
    bool m_loginUnsettled = false;
    bool m_serverConfigRequested = false;
    bool m_previousLeft = false;
};
