// The master-data import wizard "数据导入" driven by clicks against a real
// server: rooms, paying units and service items from workbooks made by a
// spreadsheet program, every refused row listed with the server's reason and
// nothing stored overwritten; the command is the administrator's, and the
// server refuses the rows of anyone else.

#include "client/basedata/goods/goods_catalogue.h"
#include "client/basedata/payers/company_catalogue.h"
#include "client/basedata/rooms/room_list.h"
#include "client/common/globals.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_methods_client.h"
#include "client/import/data_import_wizard.h"
#include "client/import/import_windows.h"
#include "client/import/receipt_import_wizard.h"
#include "client/import/row_write.h"
#include "client/mainwindow/main_commands.h"
#include "client_support/session_test.h"
#include "import_test_files.h"
#include "platform/spreadsheet/text_file.h"
#include "platform/spreadsheet/workbook_reader.h"
#include "platform/spreadsheet/xlsx_list_writer.h"
#include "platform/ui/file_dialogs.h"
#include "support/message_recorder.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QWheelEvent>
#include <QtTest>
#include <memory>

using namespace importing;
using namespace importtest;

namespace {

// A turn of the wheel (negative: down) over the middle of `target`, as the
// window system delivers it: to the window, which hands it to the widget
// under the pointer and on to its parents while they leave it.
void wheelOver(QWidget* target, int steps)
{
    QWidget* top = target->window();
    const QPoint middle = target->rect().center();
    QWheelEvent wheel(QPointF(target->mapTo(top, middle)), QPointF(target->mapToGlobal(middle)), QPoint(),
                      QPoint(0, 120 * steps), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // Not through sendEvent, which would mark it as the program's own.
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(top->windowHandle(), &wheel);
}

// The receipt wizard 导入收据, or 数据导入 on rooms, shown and active.
std::unique_ptr<ImportWizard> openWizard(bool receipts)
{
    std::unique_ptr<ImportWizard> w;
    if (receipts)
        w = std::make_unique<TForm_AA_InToData_Excel1>();
    else
        w = std::make_unique<TForm_AA_InToData_Excel3>();
    w->show();
    if (!QTest::qWaitForWindowActive(w.get()))
        qWarning("the wizard did not become active");
    if (!receipts) {
        w->ComboBox3->setCurrentIndex(RoomCategory);
        Q_EMIT w->ComboBox3->activated(RoomCategory);
    }
    return w;
}

} // namespace

class TestDataImportWizard : public testsupport::SessionTest
{
    Q_OBJECT

    QString m_openAnswer;

    // The wizard through its three steps on one workbook (a fixture's name,
    // or a path) and category.
    std::unique_ptr<TForm_AA_InToData_Excel3> runImport(const QString& workbook, int category,
                                                        int timeoutMs = kRunTimeoutMs)
    {
        auto w = std::make_unique<TForm_AA_InToData_Excel3>();
        w->show();
        w->ComboBox3->setCurrentIndex(category);
        Q_EMIT w->ComboBox3->activated(category);
        m_openAnswer = QFileInfo(workbook).isAbsolute() ? workbook : fixture(workbook);
        w->SpeedButton1->click();
        w->ComboBox1->setCurrentIndex(0);
        QTest::mouseClick(w->BitBtn2, Qt::LeftButton);
        if (!w->Panel2->isVisible())
            return w;
        QSignalSpy finished(w.get(), &ImportWizard::importFinished);
        QTest::mouseClick(w->BitBtn2, Qt::LeftButton);
        if (finished.isEmpty())
            finished.wait(timeoutMs);
        return w;
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("LISHU_NO_DESKTOP_OPEN", "1");
        if (!startSession())
            return;
        ui::setOpenFileHandler([this](const ui::SaveFileRequest&) { return m_openAnswer; });
    }
    void cleanupTestCase()
    {
        ui::setOpenFileHandler({});
        SessionTest::cleanupTestCase();
    }

    // The main window opens it for administrators only, in the rooms category.
    void commandIsTheAdministrators()
    {
        RegisterImportWindows();
        const mainwindow::MainCommand* command = mainwindow::FindCommand(QStringLiteral("N30"));
        QVERIFY(command);
        QCOMPARE(command->caption, QStringLiteral("数据导入"));
        QCOMPARE(mainwindow::GateRefusal(*command), QString());
        const QString role = OperatorRole;
        OperatorRole = QStringLiteral("收款人");
        QVERIFY(mainwindow::GateRefusal(*command).startsWith(QStringLiteral("操作被阻止！")));
        OperatorRole = role;
        std::unique_ptr<QWidget> window(mainwindow::CommandWindowFactory(QStringLiteral("N30"))(nullptr));
        auto* wizard = qobject_cast<TForm_AA_InToData_Excel3*>(window.get());
        QVERIFY(wizard);
        wizard->show();
        QCOMPARE(wizard->windowTitle(), QStringLiteral("数据导入"));
        QStringList kinds;
        for (int i = 0; i < wizard->ComboBox3->count(); ++i)
            kinds << wizard->ComboBox3->itemText(i);
        QCOMPARE(kinds, QStringList({"房间资料", "单位资料", "项目资料"}));
        QCOMPARE(wizard->ComboBox3->currentIndex(), 0);
        QVERIFY(wizard->Label5->isVisible() && !wizard->Label7->isVisible());
        mainwindow::UnregisterCommandWindow(QStringLiteral("N30"));
        // Every category's 导入模板 opens a template that is shipped.
        for (int category : {RoomCategory, UnitCategory, ServiceCategory}) {
            const QString path = MasterDataTemplate(category);
            QVERIFY2(!path.isEmpty() && QFile::exists(QStringLiteral(LISHU_SOURCE_DIR "/resources") + path),
                     qPrintable(QString::number(category)));
            // Its columns are the category's keys: the map comes preset whole.
            spreadsheet::WorkbookData book;
            QString error;
            QVERIFY2(spreadsheet::readWorkbook(QStringLiteral(LISHU_SOURCE_DIR "/resources") + path, &book,
                                               &error),
                     qPrintable(error));
            const spreadsheet::SheetTable sheet = spreadsheet::readSheetTable(book.sheets.at(0));
            for (const FieldMapEntry& entry :
                 PresetFieldMap(MasterDataKeys(category), sheet.columns, PresetTail::LessLeadingStar))
                QVERIFY2(!entry.column.isEmpty(), qPrintable(path + u' ' + entry.key));
            QVERIFY(!sheet.rows.isEmpty());
        }
    }

    // Every file beside the templates in the build's program folder is a
    // workbook the import reads: nothing there is offered as a template
    // that cannot be imported.
    void templatesFolderHoldsOnlyWorkbooks()
    {
        const QDir folder(QFileInfo(QStringLiteral(LISHU_SERVER_BIN)).absolutePath() +
                          QStringLiteral("/Template"));
        const QStringList files = folder.entryList(QDir::Files);
        QVERIFY2(files.size() >= 5, qPrintable(folder.path()));
        for (const QString& name : files) {
            spreadsheet::WorkbookData book;
            QString error;
            QVERIFY2(spreadsheet::readWorkbook(folder.filePath(name), &book, &error),
                     qPrintable(name + u' ' + error));
        }
    }

    void typedPath_data()
    {
        QTest::addColumn<bool>("receipts");  // the receipt wizard; otherwise 数据导入 over rooms
        QTest::addColumn<QString>("picked"); // with "…" before the typing; empty: none
        QTest::addColumn<bool>("leaveWithTab");
        for (const bool receipts : {false, true}) {
            const QString wizard = receipts ? QStringLiteral("导入收据: ") : QStringLiteral("数据导入: ");
            QTest::newRow(qPrintable(wizard + "fresh window, 下一步 at once"))
                << receipts << QString() << false;
            QTest::newRow(qPrintable(wizard + "fresh window, Tab out of the box"))
                << receipts << QString() << true;
            QTest::newRow(qPrintable(wizard + "over a picked workbook, 下一步 at once"))
                << receipts << "units_import.xlsx" << false;
            QTest::newRow(qPrintable(wizard + "over a picked workbook, Tab out of the box"))
                << receipts << "units_import.xlsx" << true;
        }
    }

    // A path typed into the file box is the file imported, as one picked;
    // the typed workbook's only sheet comes chosen, in both wizards.
    void typedPath()
    {
        QFETCH(bool, receipts);
        QFETCH(QString, picked);
        QFETCH(bool, leaveWithTab);
        testsupport::MessageRecorder recorder;
        std::unique_ptr<ImportWizard> w = openWizard(receipts);
        if (!picked.isEmpty()) {
            m_openAnswer = fixture(picked);
            w->SpeedButton1->click();
            w->ComboBox1->setCurrentIndex(0);
            QVERIFY(!w->ComboBox1->currentText().isEmpty());
        }
        w->Edit1->setFocus();
        w->Edit1->selectAll();
        QTest::keyClicks(w->Edit1, fixture(receipts ? QStringLiteral("receipts_mixed.xlsx")
                                                    : QStringLiteral("rooms_import.xlsx")));
        if (leaveWithTab) {
            QTest::keyClick(w->Edit1, Qt::Key_Tab);
            QCOMPARE(recorder.count(), 0);
            // The typed workbook's sheet, chosen.
            QVERIFY(w->Panel1->isVisible());
            QCOMPARE(w->ComboBox1->count(), 1);
            QCOMPARE(w->ComboBox1->currentIndex(), 0);
        }
        QTest::mouseClick(w->BitBtn2, Qt::LeftButton);
        QVERIFY2(w->Panel2->isVisible(), qPrintable(recorder.texts().join(u'|')));
        QCOMPARE(recorder.count(), 0);
        // The map is the typed workbook's: its first column is found.
        const FieldMap map = w->fieldMap();
        QVERIFY(!map.isEmpty());
        QCOMPARE(map.at(0).column, receipts ? QStringLiteral("明细行数") : QStringLiteral("房间编号"));
        w->BitBtn4->click();
    }

    void presetsOfEachWizard_data()
    {
        QTest::addColumn<bool>("receipts"); // the receipt wizard; otherwise 数据导入 over rooms
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("preset");
        // The receipt map tries a key less its first character, whatever it is.
        QTest::newRow("receipts: remark from its tail") << true << "说明(据备注)"
                                                        << "单据备注" << true;
        QTest::newRow("receipts: price from its last character") << true << "说明(价)"
                                                                 << "单价" << true;
        // Master data takes away a leading "*" only.
        QTest::newRow("rooms: remark not from its last character") << false << "说明(注)"
                                                                   << "备注" << false;
        QTest::newRow("rooms: rent not from its tail") << false << "（租费）"
                                                       << "房租费" << false;
        QTest::newRow("rooms: required key less its star") << false << "编号(房间编号)"
                                                           << "*房间编号" << true;
        QTest::newRow("rooms: remark whole in brackets") << false << "说明【备注】"
                                                         << "备注" << true;
    }
    // Step 2's map as each wizard presets it from a sheet's column names.
    void presetsOfEachWizard()
    {
        QFETCH(bool, receipts);
        QFETCH(QString, column);
        QFETCH(QString, key);
        QFETCH(bool, preset);
        testsupport::MessageRecorder recorder;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("预设.xlsx"));
        const QStringList header{QStringLiteral("甲"), column};
        {
            spreadsheet::XlsxListWriter writer(path, {{header.at(0), 80, true}, {header.at(1), 80, true}});
            QVERIFY(writer.beginSheet(header));
            QVERIFY(writer.writeRow({QStringLiteral("1"), QStringLiteral("2")}));
            QVERIFY2(writer.close(), qPrintable(writer.errorText()));
        }
        std::unique_ptr<ImportWizard> w = openWizard(receipts);
        m_openAnswer = path;
        w->SpeedButton1->click();
        w->ComboBox1->setCurrentIndex(0);
        QTest::mouseClick(w->BitBtn2, Qt::LeftButton);
        QVERIFY2(w->Panel2->isVisible(), qPrintable(recorder.texts().join(u'|')));
        const FieldMap map = w->fieldMap();
        const auto row =
            std::find_if(map.begin(), map.end(), [&](const FieldMapEntry& e) { return e.key == key; });
        QVERIFY(row != map.end());
        QCOMPARE(row->column, preset ? column : QString());
        w->BitBtn4->click();
    }

    void sheetList_data()
    {
        QTest::addColumn<bool>("receipts"); // the receipt wizard; otherwise 数据导入
        QTest::addColumn<int>("sheets");
        QTest::addColumn<int>("chosen"); // the sheet chosen when the list is filled
        QTest::newRow("数据导入: one sheet comes chosen") << false << 1 << 0;
        QTest::newRow("数据导入: of two sheets none is chosen") << false << 2 << -1;
        QTest::newRow("导入收据: one sheet comes chosen") << true << 1 << 0;
        QTest::newRow("导入收据: of two sheets none is chosen") << true << 2 << -1;
    }
    // The sheets of a workbook picked with "…": a workbook's only sheet is
    // the one 下一步 imports, without a click on it; of several, the
    // operator chooses. Both wizards alike.
    void sheetList()
    {
        QFETCH(bool, receipts);
        QFETCH(int, sheets);
        QFETCH(int, chosen);
        testsupport::MessageRecorder recorder;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("房间.xlsx"));
        QVERIFY(writeSheets(path, sheets));
        std::unique_ptr<ImportWizard> w = openWizard(receipts);
        m_openAnswer = path;
        w->SpeedButton1->click();
        QCOMPARE(w->ComboBox1->count(), sheets);
        QCOMPARE(w->ComboBox1->currentIndex(), chosen);
        QTest::mouseClick(w->BitBtn2, Qt::LeftButton);
        if (chosen < 0) {
            QCOMPARE(recorder.texts(), QStringList{"请选择您要导入的工作表！"});
            QVERIFY(w->Panel1->isVisible());
        } else {
            QVERIFY2(w->Panel2->isVisible(), qPrintable(recorder.texts().join(u'|')));
            QCOMPARE(recorder.count(), 0);
            const FieldMap map = w->fieldMap();
            QVERIFY(std::any_of(map.begin(), map.end(), [](const FieldMapEntry& e) {
                return e.column == QStringLiteral("房间地址");
            }));
        }
        w->BitBtn4->click();
    }

    void wheelOverTheFieldMap_data()
    {
        QTest::addColumn<bool>("receipts"); // the receipt wizard; otherwise 数据导入 over rooms
        QTest::addColumn<QString>("key");   // the row under the pointer
        QTest::newRow("数据导入") << false << "电视费";
        QTest::newRow("导入收据") << true << "交款人";
    }
    // The wheel over the field map scrolls the map, whatever box it passes
    // over; a box takes the wheel only once it has the focus.
    void wheelOverTheFieldMap()
    {
        QFETCH(bool, receipts);
        QFETCH(QString, key);
        testsupport::MessageRecorder recorder;
        std::unique_ptr<ImportWizard> w = openWizard(receipts);
        m_openAnswer =
            fixture(receipts ? QStringLiteral("receipts_mixed.xlsx") : QStringLiteral("rooms_import.xlsx"));
        w->SpeedButton1->click();
        w->ComboBox1->setCurrentIndex(0);
        QTest::mouseClick(w->BitBtn2, Qt::LeftButton);
        QVERIFY2(w->Panel2->isVisible(), qPrintable(recorder.texts().join(u'|')));
        QTableWidget* map = w->ValueListEditor1;
        int row = 0;
        while (row < map->rowCount() && map->item(row, 0)->text() != key)
            ++row;
        QVERIFY(row < map->rowCount());
        auto* box = qobject_cast<QComboBox*>(map->cellWidget(row, 1));
        QVERIFY(box && box->isVisible() && !box->hasFocus());
        const auto columns = [&w] {
            QStringList out;
            for (const FieldMapEntry& e : w->fieldMap())
                out << e.column;
            return out;
        };
        const QStringList before = columns();
        QScrollBar* scroll = map->verticalScrollBar();
        QCOMPARE(scroll->value(), 0);
        QVERIFY(scroll->maximum() > 0);

        // Down over the box, and up again over whatever box is then there.
        wheelOver(box, -1);
        QCOMPARE(columns(), before);
        QVERIFY(scroll->value() > 0);
        wheelOver(map->viewport(), 1);
        QCOMPARE(columns(), before);
        QCOMPARE(scroll->value(), 0);

        // Clicked, the box has the focus (its list closed again with Esc):
        // the wheel now steps its choice, and the map stays where it is.
        QTest::mouseClick(box, Qt::LeftButton);
        QTRY_VERIFY(box->view()->isVisible());
        QTest::keyClick(box->view(), Qt::Key_Escape);
        QTRY_VERIFY(!box->view()->isVisible());
        QVERIFY(box->hasFocus());
        const int chosen = box->currentIndex();
        wheelOver(box, chosen + 1 < box->count() ? -1 : 1);
        QVERIFY(box->currentIndex() != chosen);
        QCOMPARE(w->fieldMap().at(row).column, box->currentText());
        QCOMPARE(scroll->value(), 0);
        QCOMPARE(recorder.count(), 0);
        w->BitBtn4->click();
    }

    void openListsFollowAnImport_data()
    {
        QTest::addColumn<int>("category");
        QTest::addColumn<QStringList>("header");
        QTest::addColumn<QString>("code");
        QTest::newRow("房间目录") << int(RoomCategory) << QStringList{"房间编号", "房间地址"} << "OLR";
        QTest::newRow("交款单位") << int(UnitCategory) << QStringList{"编号", "名称"} << "OLU";
        QTest::newRow("服务项目") << int(ServiceCategory) << QStringList{"编号", "名称"} << "OLS";
    }
    // A list window open while an import adds rows of its kind shows them
    // once the import is over, without F5: it reads its rows again once for
    // the whole import, not once per row.
    void openListsFollowAnImport()
    {
        QFETCH(int, category);
        QFETCH(QStringList, header);
        QFETCH(QString, code);
        testsupport::MessageRecorder messages;
        std::unique_ptr<widgets::TCatalogueWindow> list;
        switch (category) {
        case RoomCategory:
            list = std::make_unique<TForm_AA_Adr>();
            break;
        case UnitCategory:
            list = std::make_unique<TForm_AA_Company>();
            break;
        default:
            list = std::make_unique<TForm_AA_Goods>();
        }
        list->setAttribute(Qt::WA_DeleteOnClose, false);
        QSignalSpy loaded(list->List, &widgets::TPagedList::pageLoaded);
        list->show();
        QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), kRunTimeoutMs);
        // Every row in view, wherever the new ones fall.
        loaded.clear();
        list->List->SpBtAllClick();
        QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), kRunTimeoutMs);
        loaded.clear();
        const auto listed = [&] {
            QStringList codes;
            for (int i = 0; i < list->ListView1->rowCount(); ++i) {
                const QString rowCode = widgets::TPagedListView::hiddenValue(list->ListView1->row(i),
                                                                             QStringLiteral("tablecode"));
                if (rowCode.startsWith(code))
                    codes << rowCode;
            }
            return codes;
        };
        QCOMPARE(listed(), QStringList());

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("导入.xlsx"));
        QVERIFY(writeTextWorkbook(
            path, header, {{code + "1", code + "甲"}, {code + "2", code + "乙"}, {code + "3", code + "丙"}}));
        {
            auto w = runImport(path, category);
            QVERIFY(!w->importRunning());
            QCOMPARE(lines(w->ListView3).size(), 3);
            w->BitBtn4->click();
        }
        QTRY_COMPARE_WITH_TIMEOUT(listed(), QStringList({code + "1", code + "2", code + "3"}),
                                  kListFollowsMs);
        // Whatever was still to come of the import has come by now.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(loaded.size(), 1);
        QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(u'|')));
    }

    void keysOfEachCategory_data()
    {
        QTest::addColumn<int>("category");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::newRow("rooms") << 0 << 42 << "*房间编号"
                               << "备注";
        QTest::newRow("units") << 1 << 14 << "*编号"
                               << "备注";
        QTest::newRow("items") << 2 << 8 << "*编号"
                               << "备注";
    }
    void keysOfEachCategory()
    {
        QFETCH(int, category);
        QFETCH(int, count);
        QFETCH(QString, first);
        QFETCH(QString, last);
        const QStringList keys = MasterDataKeys(category);
        QCOMPARE(keys.size(), count);
        QCOMPARE(keys.first(), first);
        QCOMPARE(keys.last(), last);
    }

    void importsAndRefusals_data()
    {
        QTest::addColumn<QString>("workbook");
        QTest::addColumn<int>("category");
        QTest::addColumn<QStringList>("successes");
        QTest::addColumn<QStringList>("failures");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QStringList>("stored");
        QTest::newRow("rooms")
            << "rooms_import.xls" << 0 << QStringList{"导入成功！行(2)", "导入成功！行(3)", "导入成功！行(6)"}
            << QStringList{"导入失败！行(4)编号已存在！", "导入失败！行(5)房间面积应为数字！"} << "aa_adr"
            << "name,acreage,fz_amt,gl_amt,d_price,d_rate,s_price,wifi,remark"
            << "tablecode='R101'"
            << QStringList{"1号楼101", "45.5", "1500", "50", "0.8", "2", "3.5", "wifi-101", "朝南"};
        QTest::newRow("units") << "units_import.xlsx" << 1
                               << QStringList{"导入成功！行(2)", "导入成功！行(3)"}
                               << QStringList{"导入失败！行(4)编号已存在！", "导入失败！行(5)押金应为数字！"}
                               << "aa_company"
                               << "name,linkman,phone,adr,yj_amt,remark"
                               << "tablecode='U001'"
                               << QStringList{"甲公司", "张三", "13800000001", "1号楼101", "1000", "老客户"};
        // An identity card or a phone number in a number cell keeps only the
        // 15 digits the cell holds: its row is refused, naming the field.
        QTest::newRow("long numbers in number cells")
            << "units_numbers.xlsx" << 1 << QStringList{"导入成功！行(3)", "导入成功！行(5)"}
            << QStringList{"导入失败！行(2)“身份证号”的数字超过15位，数字单元格存不下它的全部数字，"
                           "请将该列设为文本格式后重新输入！",
                           "导入失败！行(4)“联系电话”的数字超过15位，数字单元格存不下它的全部数字，"
                           "请将该列设为文本格式后重新输入！"}
            << "aa_company"
            << "name,idcard,phone"
            << "tablecode='N001' or tablecode='N002' or tablecode='N003'"
            << QStringList{"数字二", "110101800101123", "13800000007"};
        QTest::newRow("items") << "items_import.xls" << 2 << QStringList{"导入成功！行(2)", "导入成功！行(3)"}
                               << QStringList{"导入失败！行(4)编号已存在！", "导入失败！行(5)单价应为数字！"}
                               << "aa_goods"
                               << "name,goodsmodal,unit_name,price,barcode"
                               << "tablecode='S002'" << QStringList{"疏通下水道", "", "次", "80.5", ""};
    }
    void importsAndRefusals()
    {
        QFETCH(QString, workbook);
        QFETCH(int, category);
        QFETCH(QStringList, successes);
        QFETCH(QStringList, failures);
        QFETCH(QString, table);
        QFETCH(QString, fields);
        QFETCH(QString, where);
        QFETCH(QStringList, stored);
        testsupport::MessageRecorder messages;
        auto w = runImport(workbook, category);
        QVERIFY(w->Panel3->isVisible());
        QVERIFY(!w->importRunning());
        QCOMPARE(lines(w->ListView3), successes);
        QCOMPARE(lines(w->ListView2), failures);
        QCOMPARE(w->ProgressBar1->value(), successes.size() + failures.size());
        QVERIFY(w->BitBtn1->isEnabled() && w->BitBtn4->isEnabled() && !w->BitBtn2->isEnabled());
        QCOMPARE(m_session->rows(table, fields, where), QList<QStringList>{stored});
        QVERIFY(messages.texts().isEmpty());

        // Both lists as text files: every line, the last too, ended by CR LF.
        const QList<std::pair<QAction*, QString>> exports{{w->N1, QStringLiteral("/InDataSuccess.txt")},
                                                          {w->N2, QStringLiteral("/InDataError.txt")}};
        for (const auto& [action, name] : exports) {
            QFile::remove(AppDir + name);
            action->trigger();
            QFile file(AppDir + name);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(name));
            const QStringList listed = action == w->N1 ? successes : failures;
            QByteArray expected;
            QVERIFY(spreadsheet::encodeText(listed.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"),
                                            spreadsheet::kLegacyChineseCharset, &expected));
            QCOMPARE(file.readAll(), expected);
        }

        // Again from the map: every code is taken now, nothing is overwritten.
        QTest::mouseClick(w->BitBtn1, Qt::LeftButton);
        QSignalSpy finished(w.get(), &ImportWizard::importFinished);
        QTest::mouseClick(w->BitBtn2, Qt::LeftButton);
        QVERIFY(!finished.isEmpty() || finished.wait(kRunTimeoutMs));
        QVERIFY(lines(w->ListView3).size() <= 1); // a blank code is numbered anew
        QCOMPARE(m_session->rows(table, fields, where), QList<QStringList>{stored});
    }

    // The server refuses the rows of an operator who is no administrator.
    void otherOperatorsRowsAreRefused()
    {
        const connection::JsonArray reply = ServerProxy->AA_MutliTB(
            connection::JsonArray{"0", "0", "1", "1"}, connection::JsonArray{"0", "3", FormatInt(OperatorId)},
            connection::JsonArray{"aa_staff", "tablecode,name,type", "'C09','收款员乙','收款人'",
                                  "tablecode='C09'", "编号", "staffid", "0"},
            connection::JsonArray(), connection::JsonArray{"xt_authoritydetail"}, connection::JsonArray{"0"},
            connection::JsonArray(), connection::JsonArray(), connection::JsonArray(),
            connection::JsonArray(), connection::JsonArray());
        QCOMPARE(reply.text(0), QString());
        QVERIFY(m_session->login(reply.toInt(1), QString()));
        spreadsheet::WorkbookData book;
        QString error;
        QVERIFY(spreadsheet::readWorkbook(fixture(QStringLiteral("items_import.xlsx")), &book, &error));
        const spreadsheet::SheetTable sheet = spreadsheet::readSheetTable(book.sheets.at(0));
        MasterDataImport run(
            sheet,
            PresetFieldMap(MasterDataKeys(ServiceCategory), sheet.columns, PresetTail::LessLeadingStar),
            ServiceCategory, OperatorId,
            [](const connection::JsonArray& h, const connection::JsonArray& n,
               const connection::JsonArray& v) { return ServerProxy->AA_InputData(h, n, v); });
        const MasterDataResult result = run.run();
        QVERIFY(m_session->loginAsAdministrator());
        QVERIFY(result.successes.isEmpty());
        QCOMPARE(result.failures.size(), 4);
        QVERIFY2(result.failures.first().startsWith(QStringLiteral("导入失败！行(2)")) &&
                     result.failures.first().size() > 9,
                 qPrintable(result.failures.first()));
    }

    // A row is imported only on an answer whose first element is empty, as a
    // receipt is: an answer without any element lists the row as failed.
    void unprovenReplyFailsTheRow()
    {
        spreadsheet::WorkbookData book;
        QString error;
        QVERIFY(spreadsheet::readWorkbook(fixture(QStringLiteral("items_import.xlsx")), &book, &error));
        const spreadsheet::SheetTable sheet = spreadsheet::readSheetTable(book.sheets.at(0));
        QVERIFY(sheet.rows.size() >= 3);
        int calls = 0;
        MasterDataImport run(
            sheet,
            PresetFieldMap(MasterDataKeys(ServiceCategory), sheet.columns, PresetTail::LessLeadingStar),
            ServiceCategory, OperatorId,
            [&](const connection::JsonArray&, const connection::JsonArray&,
                const connection::JsonArray&) -> connection::JsonArray {
                switch (++calls) {
                case 1:
                    return connection::JsonArray::empty();
                case 2:
                    return {QString()};
                default:
                    return {QStringLiteral("编号已存在！")};
                }
            });
        const MasterDataResult result = run.run();
        QCOMPARE(result.successes, QStringList{QStringLiteral("导入成功！行(3)")});
        QCOMPARE(result.failures.value(0), QStringLiteral("导入失败！行(2)"));
        QCOMPARE(result.failures.value(1), QStringLiteral("导入失败！行(4)编号已存在！"));
    }

    // The server dies right after storing a room, before its answer leaves.
    // The run sends no further row until it knows what became of that one:
    // the window says it checks the row with the server, and the row's line
    // then tells what the server did (or, when the operator stops the
    // waiting, that the outcome is being checked, and the client tells it
    // once the server answers). The room is stored once.
    void lostRowIsSettledBeforeTheNextOne_data()
    {
        QTest::addColumn<bool>("stop");
        QTest::addColumn<QString>("code");
        QTest::newRow("the server comes back") << false << QStringLiteral("LB");
        QTest::newRow("the operator stops the waiting") << true << QStringLiteral("LS");
    }
    void lostRowIsSettledBeforeTheNextOne()
    {
        QFETCH(bool, stop);
        QFETCH(QString, code);
        testsupport::MessageRecorder messages;
        ToldOutcomes told;
        const ShortResendWindow shortWait;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("房间.xlsx"));
        QVERIFY(writeTextWorkbook(path, {"房间编号", "房间地址"},
                                  {{code + "1", code + "号房1"}, {code + "2", code + "号房2"}}));
        const auto stored = [&] {
            return firstColumn(m_session->rows(QStringLiteral("aa_adr"), QStringLiteral("tablecode"),
                                               QStringLiteral("tablecode like '%1%'").arg(code),
                                               QStringLiteral("adrid")));
        };
        testsupport::TestServer& server = m_session->server();
        QVERIFY(importtest::restartServer(server, "write-after-commit"));
        auto w = std::make_unique<TForm_AA_InToData_Excel3>();
        w->show();
        m_openAnswer = path;
        w->SpeedButton1->click();
        w->ComboBox1->setCurrentIndex(0);
        QTest::mouseClick(w->BitBtn2, Qt::LeftButton);
        QVERIFY(w->Panel2->isVisible());
        QSignalSpy finished(w.get(), &ImportWizard::importFinished);
        QTest::mouseClick(w->BitBtn2, Qt::LeftButton);

        QTRY_VERIFY_WITH_TIMEOUT(w->LabelChecking->isVisible(), kRunTimeoutMs);
        QVERIFY2(w->LabelChecking->text().contains(QStringLiteral("房间资料（工作表第2行）")),
                 qPrintable(w->LabelChecking->text()));
        QVERIFY(!server.isRunning());
        QVERIFY(lines(w->ListView3).isEmpty() && lines(w->ListView2).isEmpty());
        if (!stop) {
            QVERIFY(importtest::restartServer(server, QByteArray()));
            QVERIFY(finished.wait(kRunTimeoutMs));
            QCOMPARE(lines(w->ListView3), QStringList({"导入成功！行(2)" + kCheckedNote, "导入成功！行(3)"}));
            QCOMPARE(lines(w->ListView2), QStringList());
            QCOMPARE(stored(), QStringList({code + "1", code + "2"}));
        } else {
            QTest::mouseClick(w->BitBtnCancel, Qt::LeftButton);
            QVERIFY(finished.wait(kRunTimeoutMs));
            QCOMPARE(lines(w->ListView3), QStringList());
            QCOMPARE(lines(w->ListView2), QStringList({kHandedOverText.arg(QStringLiteral("行【2】")),
                                                       "导入中断！已取消，工作表第3行起未导入！"}));
            QVERIFY(importtest::restartServer(server, QByteArray()));
            QTRY_VERIFY_WITH_TIMEOUT(!stored().isEmpty() && !told.list.isEmpty(), kRunTimeoutMs);
            QCOMPARE(told.list.size(), 1);
            QCOMPARE(told.list.first().what, QStringLiteral("导入的房间资料（工作表第2行）"));
            QVERIFY2(told.list.first().done, qPrintable(told.list.first().message));
            QCOMPARE(stored(), QStringList{code + "1"});
        }
        QVERIFY(!w->LabelChecking->isVisible());
        QVERIFY2(messages.texts().isEmpty(), qPrintable(messages.texts().join(u'|')));
    }

    // A row's request says nothing of where the row stands in its sheet: the
    // same row sent from the fourth sheet row and, in a new import of a
    // trimmed sheet, from the third is the same request. The new import is
    // an action of its own, carried out by the server's rules (the code is
    // taken by then), so the paying unit is stored once; each run logs its
    // start once.
    // Element 2 of each row's header is its sheet row number; the server
    // writes one 导入数据 entry per run, with its first data row.
    void rowHeaderCarriesItsSheetRow()
    {
        const auto sheetOf = [](const QList<QStringList>& rows) {
            spreadsheet::SheetTable sheet;
            sheet.columns = QStringList{"编号", "名称", "联系人"};
            sheet.rows = rows;
            return sheet;
        };
        const auto logged = [&] {
            return m_session
                ->rows(QStringLiteral("xt_log"), QStringLiteral("logid"),
                       QStringLiteral("opcontent='导入数据'"))
                .size();
        };
        const qsizetype logsBefore = logged();
        QStringList sheetRows;
        const auto runOf = [&](const spreadsheet::SheetTable& sheet) {
            sheetRows.clear();
            MasterDataImport run(
                sheet,
                PresetFieldMap(MasterDataKeys(UnitCategory), sheet.columns, PresetTail::LessLeadingStar),
                UnitCategory, OperatorId,
                [&](const connection::JsonArray& h, const connection::JsonArray& n,
                    const connection::JsonArray& v) {
                    sheetRows << h.text(2);
                    return ServerProxy->AA_InputData(h, n, v);
                });
            return run.run();
        };
        const MasterDataResult first =
            runOf(sheetOf({{"PU7", "位置单位甲", ""}, {"PU8", "位置单位乙", ""}, {"PU9", "位置单位丁", ""}}));
        QCOMPARE(first.successes, QStringList({"导入成功！行(2)", "导入成功！行(3)", "导入成功！行(4)"}));
        QCOMPARE(sheetRows, QStringList({"2", "3", "4"}));
        const MasterDataResult again = runOf(sheetOf({{"PU6", "位置单位丙", ""}, {"PU9", "位置单位丁", ""}}));
        QCOMPARE(again.successes, QStringList{QStringLiteral("导入成功！行(2)")});
        QCOMPARE(again.failures, QStringList{QStringLiteral("导入失败！行(3)编号已存在！")});
        QCOMPARE(sheetRows, QStringList({"2", "3"}));
        QCOMPARE(m_session->rows(QStringLiteral("aa_company"), QStringLiteral("name"),
                                 QStringLiteral("tablecode='PU9'")),
                 QList<QStringList>{{"位置单位丁"}});
        QCOMPARE(logged(), logsBefore + 2);
    }

    // A sheet of 5,000 rooms goes through in one run, one line each.
    void fiveThousandRooms()
    {
        auto w = runImport(QStringLiteral("rooms_5000.xlsx"), RoomCategory, 540000);
        QVERIFY(!w->importRunning());
        QCOMPARE(w->ListView3->topLevelItemCount(), 5000);
        QCOMPARE(lines(w->ListView2), QStringList());
        QCOMPARE(w->ProgressBar1->maximum(), 5000);
        QCOMPARE(m_session->rows(QStringLiteral("aa_adr"), QStringLiteral("name,fz_amt"),
                                 QStringLiteral("tablecode='B05000'")),
                 QList<QStringList>{QStringList({"1号楼5000室", "900"})});
    }
};

QTEST_MAIN(TestDataImportWizard)
#include "tst_data_import_wizard.moc"
