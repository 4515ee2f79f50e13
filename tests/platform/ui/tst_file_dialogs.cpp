// The program's save dialog is Qt's own, in save mode, offering the given
// folder and name and adding the suffix to a bare name; a cancel gives no
// path. A test's handler replaces it entirely.

#include "platform/ui/file_dialogs.h"
#include "support/when_shown.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

using testsupport::whenShown;

// The dialog blocks its caller until it is closed, so the first test arranges beforehand what is
// to happen once it shows. The second installs a handler and opens no dialog.
class TestFileDialogs : public QObject
{
    Q_OBJECT
private slots:
    void realDialog_data();
    void realDialog();
    void handlerReplacesTheDialog();
};

void TestFileDialogs::realDialog_data()
{
    QTest::addColumn<QString>("typed"); // empty: cancelled
    QTest::addColumn<QString>("expected");
    QTest::newRow("offered name kept") << "房间目录_20261217.xlsx"
                                       << "房间目录_20261217.xlsx";
    QTest::newRow("bare name gets the suffix") << "别的名字"
                                               << "别的名字.xlsx";
    QTest::newRow("cancelled") << ""
                               << "";
}

// Everything about the dialog is copied into locals while it is open and compared after it has
// closed.
void TestFileDialogs::realDialog()
{
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    ui::SaveFileRequest request;
    request.caption = QStringLiteral("导出Excel");
    request.offeredPath = dir.filePath(QStringLiteral("房间目录_20261217.xlsx"));
    request.filter = QStringLiteral("Excel 工作簿 (*.xlsx)");
    request.suffix = QStringLiteral("xlsx");
    request.objectName = QStringLiteral("ExportSaveDialog");

    QObject watch;
    QString offered, folder, name;
    bool saveMode = false;
    // This must stand before AskSaveFileName, which returns only once the dialog is closed;
    // arranged later, nobody would answer it.
    whenShown<QFileDialog>(
        [&](QFileDialog* dialog) {
            name = dialog->objectName();
            saveMode = dialog->acceptMode() == QFileDialog::AcceptSave;
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            // Without the edit field the text stays empty, and the comparison below fails instead
            // of the test crashing.
            offered = edit ? edit->text() : QString();
            folder = dialog->directory().absolutePath();
            if (typed.isEmpty()) {
                dialog->reject();
                return;
            }
            if (edit)
                edit->setText(typed);
            // QFileDialog makes accept protected, so it is called by name. Queued, it runs after
            // this callback has returned.
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        },
        &watch);
    const QString chosen = ui::AskSaveFileName(request);
    QCOMPARE(name, QStringLiteral("ExportSaveDialog"));
    QVERIFY(saveMode);
    QCOMPARE(offered, QStringLiteral("房间目录_20261217.xlsx"));
    // Canonical paths resolve symbolic links, so a temporary folder reached through a link still
    // compares equal.
    QCOMPARE(QDir(folder).canonicalPath(), QDir(dir.path()).canonicalPath());
    // A cancel needs its own case: filePath of an empty name would give the folder, not an empty
    // path.
    QCOMPARE(chosen, expected.isEmpty() ? QString() : dir.filePath(expected));
}

void TestFileDialogs::handlerReplacesTheDialog()
{
    ui::SaveFileRequest seen;
    ui::SaveFileHandler previous = ui::setSaveFileHandler([&](const ui::SaveFileRequest& r) {
        seen = r;
        return QStringLiteral("/tmp/answer.xlsx");
    });
    ui::SaveFileRequest request;
    request.caption = QStringLiteral("导出Excel");
    request.offeredPath = QStringLiteral("/home/x/a.xlsx");
    QCOMPARE(ui::AskSaveFileName(request), QStringLiteral("/tmp/answer.xlsx"));
    QCOMPARE(seen.offeredPath, request.offeredPath);
    // Puts the earlier handler back, as the test's own refers to the local variable seen.
    ui::setSaveFileHandler(std::move(previous));
}

QTEST_MAIN(TestFileDialogs)
#include "tst_file_dialogs.moc"
