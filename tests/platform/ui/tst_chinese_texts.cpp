// Qt's own texts speak Chinese once the program has asked for it: the
// standard buttons of dialogs and message boxes, the calendar's names, the
// default locale's dates, and the file dialog with its file types, sizes and
// dates.

#include "platform/ui/chinese_texts.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

class TestChineseTexts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY2(ui::UseChineseTexts(*qApp), "qtbase_zh_CN is not installed"); }
    void standardButtons_data();
    void standardButtons();
    void calendarNames();
    void fileDialog();
};

void TestChineseTexts::standardButtons_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("text");
    QTest::newRow("OK") << int(QDialogButtonBox::Ok) << "确定";
    QTest::newRow("Cancel") << int(QDialogButtonBox::Cancel) << "取消";
    QTest::newRow("Yes") << int(QDialogButtonBox::Yes) << "是";
    QTest::newRow("No") << int(QDialogButtonBox::No) << "否";
}

void TestChineseTexts::standardButtons()
{
    QFETCH(int, button);
    QFETCH(QString, text);
    QDialogButtonBox box{QDialogButtonBox::StandardButtons(button)};
    QPushButton* b = box.button(QDialogButtonBox::StandardButton(button));
    QVERIFY(b);
    QVERIFY2(b->text().remove(u'&').startsWith(text), qPrintable(b->text()));
}

void TestChineseTexts::calendarNames()
{
    QCOMPARE(QLocale().language(), QLocale::Chinese);
    QCalendarWidget calendar;
    QCOMPARE(calendar.locale().language(), QLocale::Chinese);
    QCOMPARE(calendar.locale().monthName(12), QStringLiteral("十二月"));
}

// The save dialog of an export over a folder holding a folder and a file:
// every text the operator reads is Chinese, the file type of the folder, the
// file's size and both dates included.
void TestChineseTexts::fileDialog()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("上月")));
    const QString file = dir.filePath(QStringLiteral("房间目录"));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QFileDialog dialog(nullptr, QStringLiteral("导出Excel"), dir.path());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.show();
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    QVERIFY(view);
    QAbstractItemModel* model = view->model();
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(view->rootIndex()), 2, 30000);
    QStringList texts;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        texts << label->text();
    for (const QPushButton* button : dialog.findChildren<QPushButton*>())
        texts << button->text();
    for (const QToolButton* button : dialog.findChildren<QToolButton*>())
        texts << button->toolTip();
    for (int c = 0; c < model->columnCount(view->rootIndex()); ++c)
        texts << model->headerData(c, Qt::Horizontal).toString();
    QHash<QString, QStringList> rows;
    for (int r = 0; r < model->rowCount(view->rootIndex()); ++r) {
        QStringList cells;
        for (int c = 1; c < 4; ++c)
            cells << model->index(r, c, view->rootIndex()).data().toString();
        rows.insert(model->index(r, 0, view->rootIndex()).data().toString(), cells);
        texts << cells;
    }
    // The mnemonics "(&N)" are no words.
    static const QRegularExpression mnemonic(QStringLiteral("\\(&[A-Z]\\)"));
    for (QString& text : texts)
        text.remove(mnemonic);
    texts.removeAll(QString());
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    for (const QString& text : texts)
        QVERIFY2(!text.contains(latin), qPrintable(texts.join(u'|')));
    QCOMPARE(rows.value(QStringLiteral("上月")).value(1), QStringLiteral("文件夹"));
    QCOMPARE(rows.value(QStringLiteral("房间目录")).value(0), QStringLiteral("0 字节"));
    QCOMPARE(rows.value(QStringLiteral("房间目录")).value(2),
             QLocale().toString(QFileInfo(file).lastModified(), QLocale::ShortFormat));
    dialog.reject();
}

// The system's locale is read when the application object is made.
int main(int argc, char* argv[])
{
    ui::UseChineseSystemLocale();
    QApplication app(argc, argv);
    TestChineseTexts test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_chinese_texts.moc"
