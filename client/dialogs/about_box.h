#pragma once
// TFrm_About, "关于...": banner, copyright line, version and build, and the
// provider's phone, QQ number and web site. A click on the QQ number copies
// it; a click on the web site opens it in the default browser. Escape
// closes it.

#include <QDialog>

class QLabel;

class TFrm_About : public QDialog
{
    Q_OBJECT
public:
    explicit TFrm_About(QWidget* parent = nullptr);

    QLabel* Image1 = nullptr;
    QLabel* LB_CopyRight_L = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* LB_Ver = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* LB_Phone = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* LB_QQ = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* LB_OfficialURL = nullptr;

    // "16.0.9656.29978(Build2026060901)[64位]": the word size the program runs with.
    static QString VersionLabelText();

    void FormShow();
    void LB_QQClick();
    void LB_OfficialURLClick();

protected:
    void showEvent(QShowEvent* event) override;
};
