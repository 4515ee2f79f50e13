// A list's export asks where to save (the list's name and today's date in
// the documents folder offered), writes the workbook there with the
// program's progress window, and the file stays after the window and the
// program are gone; a cancelled dialog writes nothing.

#include "client/basedata/rooms/room_list.h"
#include "client/common/export_list.h"
#include "client/connection/application_exit.h"
#include "client/mainwindow/main_form.h"
#include "client/widgets/paged_list.h"
#include "client_support/session_test.h"
#include "support/message_recorder.h"
#include "support/save_file_recorder.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

class TestExportToFile : public testsupport::SessionTest
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void exportKeepsTheFile_data();
    void exportKeepsTheFile();

private:
    std::unique_ptr<TForm_main> m_main;
    QTemporaryDir m_out;
};

void TestExportToFile::initTestCase()
{
    qputenv("LISHU_NO_DESKTOP_OPEN", "1");
    if (!startSession())
        return;
    for (int i = 1; i <= 3; ++i)
        QCOMPARE(m_session->insertNumbered("aa_adr", "adrid", "1", "tablecode,name,namecode",
                                           QStringLiteral("'E%1','E%1','e%1'").arg(i)),
                 QString());
    ResetApplicationTerminate();
    SetTerminateHandler([] {});
    // The main window sets the program's progress window for every export.
    m_main = std::make_unique<TForm_main>();
    QVERIFY(common::exportProgress());
    QCOMPARE(dynamic_cast<QObject*>(common::exportProgress())->objectName(),
             QStringLiteral("Form_Importprocess"));
}

void TestExportToFile::cleanupTestCase()
{
    m_main.reset();
    SetTerminateHandler({});
    SessionTest::cleanupTestCase();
}

void TestExportToFile::exportKeepsTheFile_data()
{
    QTest::addColumn<bool>("save");
    QTest::newRow("saved") << true;
    QTest::newRow("cancelled") << false;
}

void TestExportToFile::exportKeepsTheFile()
{
    QFETCH(bool, save);
    testsupport::MessageRecorder messages;
    testsupport::SaveFileRecorder saveAs;
    const QString target =
        m_out.filePath(save ? QStringLiteral("房间导出.xlsx") : QStringLiteral("不要.xlsx"));
    saveAs.answerNext(save ? target : QString());
    {
        auto w = std::make_unique<TForm_AA_Adr>();
        w->show();
        QVERIFY(w->ListView1->rowCount() >= 3);
        w->N8Click();
    }
    QCOMPARE(saveAs.count(), 1);
    const ui::SaveFileRequest asked = saveAs.requests().first();
    QCOMPARE(asked.objectName, QStringLiteral("ExportSaveDialog"));
    QCOMPARE(asked.suffix, QStringLiteral("xlsx"));
    const QFileInfo offered(asked.offeredPath);
    QCOMPARE(offered.fileName(),
             QStringLiteral("房间目录_%1.xlsx").arg(QDate::currentDate().toString("yyyyMMdd")));
    QCOMPARE(QDir::cleanPath(offered.absolutePath()),
             QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)));
    QVERIFY2(messages.count() == 0, qPrintable(messages.texts().join('|')));
    QCOMPARE(QFileInfo::exists(target), save);
    if (save) {
        QVERIFY(QFileInfo(target).size() > 0);
        // The progress window was the program's, and it is put away again.
        QVERIFY(!dynamic_cast<QWidget*>(common::exportProgress())->isVisible());
    }
}

QTEST_MAIN(TestExportToFile)
#include "tst_export_to_file.moc"
