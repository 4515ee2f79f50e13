// The receipt import wizard driven by clicks against a real server: the
// checks of steps 1 and 2, the field map with its presets, a run on the
// worker thread with the window held until it ends, the result lists and
// their text files, and a second run from the same window.

#include "client/common/error_log.h"
#include "client/common/globals.h"
#include "client/import/receipt_import_wizard.h"
#include "client/import/row_write.h"
#include "client/receipts/lists/history_forms.h"
#include "client_support/list_window_test.h"
#include "client_support/session_test.h"
#include "import_test_files.h"
#include "platform/spreadsheet/text_file.h"
#include "platform/spreadsheet/xlsx_list_writer.h"
#include "platform/ui/file_dialogs.h"
#include "support/message_recorder.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

using namespace importing;
using namespace importtest;

namespace {

// Something thrown that is no standard exception.
struct OddError
{
};

// The wizard whose run, once it has gone through every row, throws what no
// run of ours throws: the worker's edge must take it.
class EdgeErrorWizard : public TForm_AA_InToData_Excel1
{
protected:
    std::function<ImportRunOutcome()> makeRun(const spreadsheet::SheetTable& sheet, const FieldMap& map,
                                              const ImportRunHooks& hooks) override
    {
        auto run = TForm_AA_InToData_Excel1::makeRun(sheet, map, hooks);
        return [run]() -> ImportRunOutcome {
            run();
            throw OddError();
        };
    }
};

// A workbook of one-line rent receipts (room, usage, price), every cell text.
bool writeRentWorkbook(const QString& path, const QList<QStringList>& receipts)
{
    QList<QStringList> rows;
    for (const QStringList& r : receipts)
        rows << QStringList{"1", "0", r.value(0), "房租费", "房租", r.value(1), r.value(2)};
    return writeTextWorkbook(path,
                             {"明细行数", "收据模式(0-输入框模式 1-列表模式)", "房间地址", "系统项目名称",
                              "自定义项目名称", "实用", "单价"},
                             rows);
}

} // namespace

class TestReceiptImportWizard : public testsupport::SessionTest
{
    Q_OBJECT

    QString m_openAnswer;

    // A wizard in step 1 with the workbook opened through its open button.
    std::unique_ptr<TForm_AA_InToData_Excel1> openWizard(const QString& workbook)
    {
        auto w = std::make_unique<TForm_AA_InToData_Excel1>();
        w->show();
        if (!workbook.isEmpty()) {
            m_openAnswer = fixture(workbook);
            w->SpeedButton1->click();
        }
        return w;
    }
    // From step 1 to step 2 with the first sheet.
    bool toFieldMap(TForm_AA_InToData_Excel1& w)
    {
        w.ComboBox1->setCurrentIndex(0);
        QTest::mouseClick(w.BitBtn2, Qt::LeftButton);
        return w.Panel2->isVisible();
    }
    bool runToEnd(TForm_AA_InToData_Excel1& w, int timeoutMs = kRunTimeoutMs)
    {
        QSignalSpy finished(&w, &TForm_AA_InToData_Excel1::importFinished);
        QTest::mouseClick(w.BitBtn2, Qt::LeftButton);
        return finished.count() == 1 || finished.wait(timeoutMs);
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("LISHU_NO_DESKTOP_OPEN", "1");
        if (!startSession())
            return;
        AmtPoint = 2; // the account set's amount format, as the main window reads it after login
        ui::setOpenFileHandler([this](const ui::SaveFileRequest&) { return m_openAnswer; });
    }
    void cleanupTestCase()
    {
        ui::setOpenFileHandler({});
        SessionTest::cleanupTestCase();
    }

    void opensInStepOne()
    {
        auto w = openWizard(QString());
        QCOMPARE(w->windowTitle(), QStringLiteral("导入收据"));
        QCOMPARE(w->ComboBox3->count(), 1);
        QCOMPARE(w->ComboBox3->currentText(), QStringLiteral("房租水电收据资料1"));
        QVERIFY(w->Panel1->isVisible() && w->Label5->isVisible() && w->Label7->isVisible());
        QVERIFY(!w->Panel2->isVisible() && !w->Panel3->isVisible() && !w->ProgressBar1->isVisible());
        QVERIFY(!w->BitBtn1->isEnabled());
        QVERIFY(w->BitBtn2->isEnabled() && w->BitBtn4->isEnabled());
        // The templates the links open are installed with the program.
        QVERIFY(QFile::exists(QStringLiteral(LISHU_SOURCE_DIR "/resources") + kReceiptTemplate1));
        QVERIFY(QFile::exists(QStringLiteral(LISHU_SOURCE_DIR "/resources") + kReceiptTemplate2));
    }

    void stepOneChecks_data()
    {
        QTest::addColumn<QString>("typed");    // Edit1 as typed; "<two sheets>" opens a workbook of two
        QTest::addColumn<bool>("chooseSheet"); // pick the first sheet
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        QTest::newRow("no file") << "" << false << "请选择您要导入的文件！"
                                 << "Edit1";
        QTest::newRow("spaces only") << "   " << false << "您要导入的文件不存在，请重新选择！"
                                     << "Edit1";
        QTest::newRow("missing file") << "/nowhere/收据.xls" << false << "您要导入的文件不存在，请重新选择！"
                                      << "Edit1";
        // A workbook's only sheet comes chosen; of two, neither does.
        QTest::newRow("no sheet") << "<two sheets>" << false << "请选择您要导入的工作表！"
                                  << "ComboBox1";
    }
    void stepOneChecks()
    {
        QFETCH(QString, typed);
        QFETCH(bool, chooseSheet);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        testsupport::MessageRecorder messages;
        QTemporaryDir dir;
        auto w = openWizard(QString());
        QApplication::setActiveWindow(w.get());
        if (typed == QLatin1String("<two sheets>")) {
            m_openAnswer = dir.filePath(QStringLiteral("两张表.xlsx"));
            QVERIFY(writeSheets(m_openAnswer, 2));
            w->SpeedButton1->click();
            QCOMPARE(w->ComboBox1->count(), 2);
        } else {
            w->Edit1->setText(typed);
        }
        if (chooseSheet)
            w->ComboBox1->setCurrentIndex(0);
        QTest::mouseClick(w->BitBtn2, Qt::LeftButton);
        QCOMPARE(messages.texts(), QStringList{message});
        QVERIFY(w->Panel1->isVisible());
        QCOMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), focus);
    }

    void openButton_data()
    {
        QTest::addColumn<QString>("answer"); // "" cancels; a fixture name; "<bad>" a broken file
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("sheets");
        QTest::newRow("cancel") << ""
                                << "" << QStringList();
        QTest::newRow("xls") << "receipts_mixed.xls"
                             << "" << QStringList{"receipts_mixed"};
        QTest::newRow("xlsx") << "receipts_faults.xlsx"
                              << "" << QStringList{"receipts_faults"};
        QTest::newRow("broken") << "<bad>"
                                << "您要导入的文件错误，请重新选择！" << QStringList();
    }
    void openButton()
    {
        QFETCH(QString, answer);
        QFETCH(QString, message);
        QFETCH(QStringList, sheets);
        testsupport::MessageRecorder messages;
        QTemporaryDir dir;
        auto w = openWizard(QString());
        m_openAnswer = answer.isEmpty() ? QString() : fixture(answer);
        if (answer == QLatin1String("<bad>")) {
            m_openAnswer = dir.filePath(QStringLiteral("坏.xls"));
            QFile bad(m_openAnswer);
            QVERIFY(bad.open(QIODevice::WriteOnly));
            bad.write("no workbook");
        }
        w->SpeedButton1->click();
        QCOMPARE(messages.texts(), message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(w->Edit1->text(), m_openAnswer);
        QStringList listed;
        for (int i = 0; i < w->ComboBox1->count(); ++i)
            listed << w->ComboBox1->itemText(i);
        QCOMPARE(listed, sheets);
        // A workbook's only sheet comes chosen.
        QCOMPARE(w->ComboBox1->currentIndex(), sheets.size() == 1 ? 0 : -1);
    }

    // The 24 keys in order, preset from the sheet's headings; Delete empties
    // a row and 下一步 then asks for the required fields.
    void fieldMapPresetsAndRequiredFields()
    {
        testsupport::MessageRecorder messages;
        auto w = openWizard(QStringLiteral("receipts_mixed.xlsx"));
        QVERIFY(toFieldMap(*w));
        QVERIFY(w->BitBtn1->isEnabled() && w->BitBtn2->isEnabled());
        const FieldMap map = w->fieldMap();
        QCOMPARE(map.size(), 24);
        QStringList keys;
        for (const FieldMapEntry& e : map)
            keys << e.key;
        QCOMPARE(keys, ReceiptImportKeys());
        QCOMPARE(map.at(0).column, QStringLiteral("明细行数"));
        QCOMPARE(map.at(1).column, QStringLiteral("收据模式(0-输入框模式 1-列表模式)"));
        QCOMPARE(map.at(5).column, QStringLiteral("房间地址"));
        QCOMPARE(map.at(23).column, QStringLiteral("明细备注"));
        // Each value is a pick from the sheet's columns with an empty first entry.
        auto* box = qobject_cast<QComboBox*>(w->ValueListEditor1->cellWidget(5, 1));
        QVERIFY(box && !box->isEditable());
        QCOMPARE(box->count(), 25);
        QCOMPARE(box->itemText(0), QString());

        w->ValueListEditor1->setCurrentCell(5, 1);
        w->ValueListEditor1->setFocus();
        QTest::keyClick(w->ValueListEditor1, Qt::Key_Delete);
        QCOMPARE(w->fieldMap().at(5).column, QString());
        QTest::mouseClick(w->BitBtn2, Qt::LeftButton);
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("带*号的为必选字段，请重新选择！")});
        QVERIFY(w->Panel2->isVisible());

        // Back to step 1 keeps the workbook; forward again rebuilds the map.
        QTest::mouseClick(w->BitBtn1, Qt::LeftButton);
        QVERIFY(w->Panel1->isVisible() && !w->BitBtn1->isEnabled());
        QCOMPARE(w->ComboBox1->currentText(), QStringLiteral("receipts_mixed"));
        QTest::mouseClick(w->BitBtn2, Qt::LeftButton);
        QCOMPARE(w->fieldMap().size(), 24);
        QCOMPARE(w->fieldMap().at(5).column, QStringLiteral("房间地址"));
    }

    // The second layout: its 55 keys in order with rows 1, 2 and 6 required,
    // and a run that makes each sheet row one receipt from its fee columns
    // (the count cell is not read as a count), failing a row whose values
    // have no fee item or that holds no fee.
    void columnLayoutImports()
    {
        testsupport::MessageRecorder messages;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("收据2.xlsx"));
        QVERIFY(writeTextWorkbook(path,
                                  {"明细列数", "收据模式(0-输入框模式 1-列表模式)", "房间地址", "房租费",
                                   "管理费", "上月电1", "本月电1", "单价电1", "上月气1", "明细备注"},
                                  {{"9", "0", "列式一号", "1200", "", "100", "150", "0.5", "", "六月"},
                                   {"x", "0", "列式二号", "", "80", "", "", "", "", ""},
                                   {"1", "0", "列式三号", "500", "", "", "", "", "20", ""},
                                   {"1", "0", "列式四号", "", "", "", "", "", "", ""}}));
        auto w = std::make_unique<TForm_AA_InToData_Excel1>();
        w->ImportMode = 1;
        w->show();
        QCOMPARE(w->ComboBox3->currentText(), QStringLiteral("房租水电收据资料2"));
        m_openAnswer = path;
        w->SpeedButton1->click();
        QVERIFY(toFieldMap(*w));
        const FieldMap map = w->fieldMap();
        QStringList keys, required;
        for (int i = 0; i < map.size(); ++i) {
            keys << map.at(i).key;
            if (map.at(i).key.contains(u'*'))
                required << QString::number(i + 1);
        }
        QCOMPARE(keys.size(), 55);
        QCOMPARE(keys.mid(0, 2), (QStringList{"*明细列数", "*收据模式(0-输入框模式 1-列表模式)"}));
        QCOMPARE(keys.mid(11, 7),
                 (QStringList{"业务部门", "地址", "房间面积", "公摊用户数", "wifi信息", "单据备注", "押金"}));
        QCOMPARE(keys.mid(23, 4), (QStringList{"其它费用", "上月电1", "本月电1", "单价电1"}));
        QCOMPARE(keys.mid(36, 3), (QStringList{"上月气1", "本月气1", "单价气1"}));
        QCOMPARE(keys.mid(51, 4), (QStringList{"上月燃2", "本月燃2", "单价燃2", "明细备注"}));
        QCOMPARE(required, (QStringList{"1", "2", "6"}));
        QCOMPARE(map.at(0).column, QStringLiteral("明细列数"));
        QCOMPARE(map.at(25).column, QStringLiteral("本月电1"));

        QVERIFY(runToEnd(*w));
        QCOMPARE(lines(w->ListView3), QStringList({"导入成功！第(1)笔收据！（工作表第2行）",
                                                   "导入成功！第(2)笔收据！（工作表第3行）"}));
        QCOMPARE(lines(w->ListView2), QStringList({"导入失败！“上月气1”没有对应的收费项目！（工作表第4行）",
                                                   "导入失败！收据没有任何费用！（工作表第5行）"}));
        const QList<QStringList> sales = m_session->rows(
            QStringLiteral("ss_sale"), QStringLiteral("saleid,totalamt,fz_amt,df_amt1,gl_amt"),
            QStringLiteral("adrname like '列式%'"), QStringLiteral("saleid asc"));
        QCOMPARE(sales.size(), 2);
        QCOMPARE(sales.at(0).mid(1), (QStringList{"1225", "1200", "25", "0"}));
        QCOMPARE(sales.at(1).mid(1), (QStringList{"80", "0", "0", "80"}));
        const QList<QStringList> details = m_session->rows(
            QStringLiteral("ss_saledetail"), QStringLiteral("defaultname,qty,price,amt,remark"),
            QStringLiteral("saleid=") + sales.at(0).at(0), QStringLiteral("printno asc"));
        QCOMPARE(details, (QList<QStringList>{{"房租费", "1", "1200", "1200", "六月"},
                                              {"电费1(度)", "50", "0.5", "25", "六月"}}));
        QVERIFY(messages.texts().isEmpty());
    }

    // Every result line shows its whole text in the list, on as many lines
    // as it needs; and going back and forth between the steps, runs
    // included, keeps the window's size.
    void resultLinesWholeAndSizeKept()
    {
        testsupport::MessageRecorder messages;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("长行.xlsx"));
        QVERIFY(writeTextWorkbook(path,
                                  {"明细行数", "收据模式(0-输入框模式 1-列表模式)", "单据编号", "房间地址",
                                   "系统项目名称", "自定义项目名称", "实用", "单价"},
                                  {{"1", "0", "CH-LONG-0001", "长行一号", "房租费", "房租", "1", "100"},
                                   {"1", "0", "CH-LONG-0001", "长行二号", "房租费", "房租", "1", "100"}}));
        auto w = openWizard(QString());
        m_openAnswer = path;
        w->SpeedButton1->click();
        const QSize size = w->size();
        QList<int> widths;
        for (int run = 0; run < 2; ++run) {
            QVERIFY(toFieldMap(*w));
            widths << w->width();
            QVERIFY(runToEnd(*w));
            widths << w->width();
            QVERIFY(!lines(w->ListView2).isEmpty());
            for (QTreeWidget* list : {w->ListView2, w->ListView3}) {
                const QFontMetrics metrics(list->font());
                for (int i = 0; i < list->topLevelItemCount(); ++i) {
                    QTreeWidgetItem* item = list->topLevelItem(i);
                    const QRect shown = list->visualItemRect(item);
                    const int width = list->columnWidth(0) - 8; // the cell's own margins
                    const int needed = (metrics.horizontalAdvance(item->text(0)) + width - 1) / width;
                    QVERIFY2(shown.height() >= needed * metrics.lineSpacing(),
                             qPrintable(QStringLiteral("%1: %2 lines needed, %3 px high")
                                            .arg(item->text(0))
                                            .arg(needed)
                                            .arg(shown.height())));
                }
            }
            QTest::mouseClick(w->BitBtn1, Qt::LeftButton);
            widths << w->width();
            QTest::mouseClick(w->BitBtn1, Qt::LeftButton);
            widths << w->width();
        }
        QCOMPARE(widths, QList<int>(widths.size(), size.width()));
        QCOMPARE(w->size(), size);
        QVERIFY(messages.texts().isEmpty());
    }

    // A sheet of another list gives no required column: the run does not start.
    void wrongSheetIsRefused()
    {
        testsupport::MessageRecorder messages;
        auto w = openWizard(QStringLiteral("rooms_list.xls"));
        QVERIFY(toFieldMap(*w));
        QCOMPARE(w->fieldMap().at(0).column, QString());
        QTest::mouseClick(w->BitBtn2, Qt::LeftButton);
        QCOMPARE(messages.texts(), QStringList{QStringLiteral("带*号的为必选字段，请重新选择！")});
        QVERIFY(w->Panel2->isVisible() && !w->Panel3->isVisible());
    }

    // A run by clicks: the window is held from the click to the end, the lists
    // fill, the text files hold them, and a second run starts from empty lists.
    void runExportAndRunAgain()
    {
        testsupport::MessageRecorder messages;
        auto w = openWizard(QStringLiteral("receipts_mixed.xls"));
        QVERIFY(toFieldMap(*w));
        QSignalSpy finished(w.get(), &TForm_AA_InToData_Excel1::importFinished);
        QTest::mouseClick(w->BitBtn2, Qt::LeftButton);
        if (finished.isEmpty()) {
            // The click holds the window at once: no second start, no close.
            QVERIFY(!w->BitBtn1->isEnabled() && !w->BitBtn2->isEnabled() && !w->BitBtn4->isEnabled());
            QVERIFY(w->ProgressBar1->isVisible());
            w->close();
            QVERIFY(w->isVisible());
            QVERIFY(finished.wait(kRunTimeoutMs));
        }
        QVERIFY(w->Panel3->isVisible());
        QVERIFY(w->BitBtn1->isEnabled() && w->BitBtn4->isEnabled() && !w->BitBtn2->isEnabled());
        QVERIFY(!w->ProgressBar1->isVisible());
        QCOMPARE(w->ProgressBar1->value(), 11);
        QCOMPARE(lines(w->ListView3), QStringList({"导入成功！第(1)笔收据！（工作表第2-4行）",
                                                   "导入成功！第(2)笔收据！（工作表第5行）",
                                                   "导入成功！第(3)笔收据！（工作表第6-9行）",
                                                   "导入成功！第(4)笔收据！（工作表第10-11行）",
                                                   "导入成功！第(5)笔收据！（工作表第12行）"}));
        QVERIFY(lines(w->ListView2).isEmpty());
        QCOMPARE(m_session
                     ->rows(QStringLiteral("ss_sale"), QStringLiteral("totalamt"),
                            QStringLiteral("billcode='IMP-0001'"))
                     .value(0)
                     .value(0),
                 QStringLiteral("1577.2"));

        // The successes as a text file: each line, CR, then CR LF.
        const QString successFile = AppDir + QStringLiteral("/InDataSuccess.txt");
        QFile::remove(successFile);
        w->N2->trigger(); // an empty failure list writes nothing
        QVERIFY(!QFile::exists(AppDir + QStringLiteral("/InDataError.txt")));
        w->N1->trigger();
        QFile file(successFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray expected;
        QVERIFY(spreadsheet::encodeText(lines(w->ListView3).join(QStringLiteral("\r\r\n")) +
                                            QStringLiteral("\r\r\n"),
                                        spreadsheet::kLegacyChineseCharset, &expected));
        QCOMPARE(file.readAll(), expected);

        // Back to the map as it was, and again: the code already stored is refused.
        QTest::mouseClick(w->BitBtn1, Qt::LeftButton);
        QVERIFY(w->Panel2->isVisible());
        QCOMPARE(w->fieldMap().at(2).column, QStringLiteral("单据编号"));
        QVERIFY(runToEnd(*w));
        QCOMPARE(lines(w->ListView2),
                 QStringList{QStringLiteral("导入失败！第【1】笔收据！（工作表第2-4行）单据编号已存在！")});
        QCOMPARE(lines(w->ListView3).size(), 4);
        w->N2->trigger();
        QFile errors(AppDir + QStringLiteral("/InDataError.txt"));
        QVERIFY(errors.open(QIODevice::ReadOnly));
        QVERIFY(errors.readAll().endsWith("\r\r\n"));
        QVERIFY(messages.texts().isEmpty());
        QTest::mouseClick(w->BitBtn4, Qt::LeftButton);
        QVERIFY(!w->isVisible());
    }

    // An open 单据查询 shows the receipts an import has just stored, without
    // F5: it reads its rows again once for the whole import.
    void openReceiptListFollowsAnImport()
    {
        testsupport::MessageRecorder messages;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("跟随.xlsx"));
        const QStringList codes{"FL-0001", "FL-0002", "FL-0003"};
        QList<QStringList> rows;
        for (const QString& code : codes)
            rows << QStringList{"1", "0", code, "跟随" + code, "房租费", "房租", "1", "100"};
        QVERIFY(writeTextWorkbook(path,
                                  {"明细行数", "收据模式(0-输入框模式 1-列表模式)", "单据编号", "房间地址",
                                   "系统项目名称", "自定义项目名称", "实用", "单价"},
                                  rows));
        // Today's receipts, which the imported ones are.
        auto list = std::make_unique<TForm_SS_History>();
        list->setAttribute(Qt::WA_DeleteOnClose, false);
        QSignalSpy loaded(list->List, &widgets::TPagedList::pageLoaded);
        list->show();
        QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), kListFollowsMs);
        loaded.clear();
        const auto listed = [&] {
            QStringList found;
            for (const QString& code : codes)
                if (testsupport::rowWithCode(list->ListView1, code))
                    found << code;
            return found;
        };
        QCOMPARE(listed(), QStringList());

        auto w = openWizard(QString());
        m_openAnswer = path;
        w->SpeedButton1->click();
        QVERIFY(toFieldMap(*w));
        QVERIFY(runToEnd(*w));
        QCOMPARE(lines(w->ListView3).size(), codes.size());
        w->BitBtn4->click();
        QTRY_COMPARE_WITH_TIMEOUT(listed(), codes, kListFollowsMs);
        // Whatever was still to come of the import has come by now.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(loaded.size(), 1);
        QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(u'|')));
    }

    // An error inside a row ends the run there and gives the window back:
    // the receipt before it stays listed, the reason is listed and logged, and
    // nothing after it is read.
    void errorInARowGivesTheWizardBack()
    {
        testsupport::MessageRecorder messages;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("中断.xlsx"));
        QVERIFY(writeRentWorkbook(
            path, {{"向导中断1", "1", "100"}, {"向导中断2", "1e200", "1e200"}, {"向导中断3", "1", "100"}}));
        const qint64 before = errorLogSize();
        auto w = openWizard(QString());
        m_openAnswer = path;
        w->SpeedButton1->click();
        QVERIFY(toFieldMap(*w));
        QVERIFY(runToEnd(*w));
        QCOMPARE(lines(w->ListView3), QStringList{QStringLiteral("导入成功！第(1)笔收据！（工作表第2行）")});
        QCOMPARE(lines(w->ListView2), QStringList{QStringLiteral("导入中断！工作表第3行：金额无法计算")});
        QVERIFY(w->BitBtn1->isEnabled() && w->BitBtn4->isEnabled() && !w->BitBtn2->isEnabled());
        QVERIFY(w->ValueListEditor1->isEnabled() && w->ListView2->isEnabled());
        QVERIFY(!w->ProgressBar1->isVisible());
        QCOMPARE(m_session->rows(QStringLiteral("ss_sale"), QStringLiteral("adrname"),
                                 QStringLiteral("adrname like '向导中断%'")),
                 QList<QStringList>{{"向导中断1"}});
        const QString log = errorLogSince(before);
        QVERIFY2(log.contains(QStringLiteral("Import_00001")), qPrintable(log));
        QVERIFY(messages.texts().isEmpty());
    }

    // Whatever escapes a run is taken at the worker's edge: the program goes
    // on, the window comes back with the reason as its last failure line.
    void errorAtTheWorkersEdge()
    {
        testsupport::MessageRecorder messages;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("边缘.xlsx"));
        QVERIFY(writeRentWorkbook(path, {{"边缘1", "1", "100"}}));
        const qint64 before = errorLogSize();
        EdgeErrorWizard w;
        w.show();
        m_openAnswer = path;
        w.SpeedButton1->click();
        QVERIFY(toFieldMap(w));
        QVERIFY(runToEnd(w));
        QCOMPARE(lines(w.ListView3), QStringList{QStringLiteral("导入成功！第(1)笔收据！（工作表第2行）")});
        QCOMPARE(lines(w.ListView2), QStringList{QStringLiteral("导入中断！未知错误")});
        QVERIFY(w.BitBtn1->isEnabled() && w.BitBtn4->isEnabled() && !w.BitBtn2->isEnabled());
        QVERIFY(!w.importRunning());
        const QString log = errorLogSince(before);
        QVERIFY2(log.contains(QStringLiteral("错误代码：Import_00002\t错误信息：未知错误")), qPrintable(log));
        QVERIFY(messages.texts().isEmpty());
        QTest::mouseClick(w.BitBtn4, Qt::LeftButton);
        QVERIFY(!w.isVisible());
    }

    // The server dies right after storing the first of two identical
    // receipts, before its answer leaves. The run does not go on, nor leave
    // the sheet to be imported again: the window says that it checks that
    // receipt with the server, and its line tells what the server did once
    // the answer comes; the identical receipt after it is a receipt of its
    // own. An operator who stops the waiting gets a line that says the
    // outcome is being checked, and the client tells it once the server
    // answers. Every receipt the run sent is stored exactly once.
    void lostReplyIsSettledBeforeTheRunGoesOn_data()
    {
        QTest::addColumn<bool>("stop");
        QTest::addColumn<QString>("room");
        QTest::newRow("the server comes back") << false << QStringLiteral("核对回");
        QTest::newRow("the operator stops the waiting") << true << QStringLiteral("核对停");
    }
    void lostReplyIsSettledBeforeTheRunGoesOn()
    {
        QFETCH(bool, stop);
        QFETCH(QString, room);
        testsupport::MessageRecorder messages;
        ToldOutcomes told;
        const ShortResendWindow shortWait;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("核对.xlsx"));
        QVERIFY(writeRentWorkbook(path, {{room + "1", "1", "100"},
                                         {room + "1", "1", "100"},
                                         {room + "2", "1", "200"},
                                         {room + "3", "1", "300"},
                                         {room + "4", "1", "400"}}));
        const auto stored = [&] {
            return firstColumn(m_session->rows(QStringLiteral("ss_sale"), QStringLiteral("adrname"),
                                               QStringLiteral("adrname like '%1%'").arg(room),
                                               QStringLiteral("saleid")));
        };
        testsupport::TestServer& server = m_session->server();
        QVERIFY(importtest::restartServer(server, "write-after-commit"));
        auto w = openWizard(QString());
        m_openAnswer = path;
        w->SpeedButton1->click();
        QVERIFY(toFieldMap(*w));
        QSignalSpy finished(w.get(), &TForm_AA_InToData_Excel1::importFinished);
        QTest::mouseClick(w->BitBtn2, Qt::LeftButton);

        QTRY_VERIFY_WITH_TIMEOUT(w->LabelChecking->isVisible(), kRunTimeoutMs);
        QVERIFY2(w->LabelChecking->text().contains(QStringLiteral("第(1)笔收据（工作表第2行）")),
                 qPrintable(w->LabelChecking->text()));
        QVERIFY(!server.isRunning());
        QVERIFY(lines(w->ListView3).isEmpty() && lines(w->ListView2).isEmpty());
        QVERIFY(w->BitBtnCancel->isEnabled() && !w->BitBtn4->isEnabled() && w->importRunning());

        const QStringList all{room + "1", room + "1", room + "2", room + "3", room + "4"};
        if (!stop) {
            QVERIFY(importtest::restartServer(server, QByteArray()));
            QVERIFY(finished.wait(kRunTimeoutMs));
            QCOMPARE(lines(w->ListView3),
                     QStringList({"导入成功！第(1)笔收据！（工作表第2行）" + kCheckedNote,
                                  "导入成功！第(2)笔收据！（工作表第3行）",
                                  "导入成功！第(3)笔收据！（工作表第4行）",
                                  "导入成功！第(4)笔收据！（工作表第5行）",
                                  "导入成功！第(5)笔收据！（工作表第6行）"}));
            QCOMPARE(lines(w->ListView2), QStringList());
            QCOMPARE(stored(), all);
        } else {
            QTest::mouseClick(w->BitBtnCancel, Qt::LeftButton);
            QVERIFY(finished.wait(kRunTimeoutMs));
            QCOMPARE(lines(w->ListView3), QStringList());
            QCOMPARE(lines(w->ListView2),
                     QStringList({kHandedOverText.arg(QStringLiteral("第【1】笔收据（工作表第2行）！")),
                                  "导入中断！已取消，工作表第3行起未导入！"}));
            QCOMPARE(connection::UnsettledWrites::instance().count(), 1);
            // The client settles it as soon as the server answers a call again.
            QVERIFY(importtest::restartServer(server, QByteArray()));
            QTRY_VERIFY_WITH_TIMEOUT(!stored().isEmpty() && !told.list.isEmpty(), kRunTimeoutMs);
            QCOMPARE(told.list.size(), 1);
            QCOMPARE(told.list.first().what, QStringLiteral("导入的第(1)笔收据（工作表第2行）"));
            QVERIFY2(told.list.first().done, qPrintable(told.list.first().message));
            QCOMPARE(connection::UnsettledWrites::instance().count(), 0);
            QCOMPARE(stored(), all.mid(0, 1));
        }
        QVERIFY(!w->LabelChecking->isVisible());
        QVERIFY(w->BitBtn1->isEnabled() && w->BitBtn4->isEnabled());
        QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(u'|')));
    }

    // A large workbook goes through in one run, the bar stepping every row;
    // the cancel button stops another run of it early, saying so.
    void tenThousandReceiptsAndCancel()
    {
        auto w = openWizard(QStringLiteral("receipts_10000.xlsx"));
        QVERIFY(toFieldMap(*w));
        QSignalSpy finished(w.get(), &TForm_AA_InToData_Excel1::importFinished);
        QTest::mouseClick(w->BitBtn2, Qt::LeftButton);
        // Generous: thousands of saves on a machine shared by several builds.
        QVERIFY(finished.wait(540000));
        QCOMPARE(w->ListView3->topLevelItemCount(), 10000);
        QCOMPARE(w->ListView2->topLevelItemCount(), 0);
        QCOMPARE(w->ProgressBar1->value(), w->ProgressBar1->maximum());
        QCOMPARE(w->ProgressBar1->maximum(), 20000);

        QTest::mouseClick(w->BitBtn1, Qt::LeftButton);
        QTest::mouseClick(w->BitBtn2, Qt::LeftButton);
        QVERIFY(w->BitBtnCancel->isVisible());
        QVERIFY(QTest::qWaitFor([&] { return w->ListView3->topLevelItemCount() > 0 || !finished.isEmpty(); },
                                kRunTimeoutMs));
        QTest::mouseClick(w->BitBtnCancel, Qt::LeftButton);
        QVERIFY(finished.count() == 2 || finished.wait(kRunTimeoutMs));
        QVERIFY(w->ListView3->topLevelItemCount() < 10000);
        QVERIFY(lines(w->ListView2).last().startsWith(QStringLiteral("导入中断！已取消")));
        QVERIFY(!w->BitBtnCancel->isVisible());
    }
};

QTEST_MAIN(TestReceiptImportWizard)
#include "tst_receipt_import_wizard.moc"
