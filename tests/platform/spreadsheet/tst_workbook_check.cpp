// The read-back check of a written workbook: a whole one passes; one that
// the library closed with its temporary disk full (a sheet cut short, the
// library reporting success), one cut short on disk and a file that is no
// zip at all do not.

#include "platform/spreadsheet/workbook_check.h"
#include "support/file_size_limit.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <xlsxwriter.h>

using namespace spreadsheet;

namespace {

enum class Damage
{
    None,
    TemporaryDiskFull,
    FileCutShort,
    NotAZip,
};

// A workbook of `rows` rows written by the library as the export writes it.
void writeWorkbook(const QString& path, int rows)
{
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    const QByteArray name = QFile::encodeName(path);
    lxw_workbook* workbook = workbook_new_opt(name.constData(), &options);
    QVERIFY(workbook);
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "数据表1");
    for (int r = 0; r < rows; ++r) {
        const QByteArray text = QStringLiteral("一号楼%1室").arg(r).toUtf8();
        worksheet_write_string(sheet, lxw_row_t(r), 0, text.constData(), nullptr);
        worksheet_write_number(sheet, lxw_row_t(r), 1, r * 1.5, nullptr);
    }
    // With the temporary disk full this still reports no error.
    workbook_close(workbook);
}

} // namespace

Q_DECLARE_METATYPE(Damage)

class TestWorkbookCheck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void damagedWorkbooks_data()
    {
        QTest::addColumn<Damage>("damage");
        QTest::addColumn<bool>("complete");
        QTest::newRow("whole") << Damage::None << true;
        QTest::newRow("temporary disk full") << Damage::TemporaryDiskFull << false;
        QTest::newRow("file cut short") << Damage::FileCutShort << false;
        QTest::newRow("not a zip") << Damage::NotAZip << false;
    }

    void damagedWorkbooks()
    {
        QFETCH(Damage, damage);
        QFETCH(bool, complete);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("导出数据.xlsx"));
        // The sheet takes far more than the limit in its temporary file;
        // the packed workbook stays below it.
        const int rows = 5000;
        if (damage == Damage::TemporaryDiskFull) {
            testsupport::FileSizeLimit full(128 * 1024);
            writeWorkbook(path, rows);
        } else {
            writeWorkbook(path, rows);
        }
        QVERIFY(QFileInfo::exists(path));
        QFile file(path);
        if (damage == Damage::FileCutShort)
            QVERIFY(file.resize(file.size() / 2));
        if (damage == Damage::NotAZip) {
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("not a workbook");
            file.close();
        }
        QCOMPARE(isCompleteWorkbook(path), complete);
    }
};

QTEST_MAIN(TestWorkbookCheck)
#include "tst_workbook_check.moc"
