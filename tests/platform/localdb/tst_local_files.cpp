/*
 * Checks the local database files of an application directory: their creation from SQL seed
 * scripts, their tables, reading and writing through LocalQuery, and the ini settings. Tests that
 * touch files work in their own temporary directory, built with true when the seed scripts are
 * wanted. seededAppDir creates the databases there, and localFilePath turns the directory into the
 * path for setDatabaseFile. A query needs its file and SQL before Open or ExecSQL. Post and Delete
 * write to the file at once, which reopening confirms.
 */
#include "platform/localdb/config_ini.h"
#include "platform/localdb/local_files.h"
#include "platform/localdb/local_query.h"
#include "support/temp_app_dir.h"

#include <QFile>
#include <QtTest>

using localdb::LocalFile;
using localdb::LocalQuery;

class TestLocalFiles : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void seedsCreateEveryFile();
    void tablesAndColumns_data();
    void tablesAndColumns();
    void existingFileIsLeftAlone();
    void missingSeedFails();
    void brokenSeedLeavesNoFile();
    void splitStatements();
    void serverRowWrittenThrough();
    void printStylesOrderDefaultsFirst();
    void execWithBoundValues();
    void openFailsOnMissingFile();
    void configIni();
};

namespace {
// Returns the directory after trying to create the databases in it. A failure is only logged,
// since the Qt check macros return without a value and so don't fit a function with a result; the
// test then fails at its own Open.
QString seededAppDir(testsupport::TempAppDir& dir)
{
    QString error;
    if (!localdb::createMissingFromSeeds(dir.path(), &error))
        qWarning() << error;
    return dir.path();
}
} // namespace

void TestLocalFiles::seedsCreateEveryFile()
{
    testsupport::TempAppDir dir(true);
    // The seed scripts are there, but the four databases are not, so all of them count as missing.
    QCOMPARE(localdb::missingLocalFiles(dir.path()).size(), 4);
    QString error;
    QVERIFY2(localdb::createMissingFromSeeds(dir.path(), &error), qPrintable(error));
    QVERIFY(localdb::missingLocalFiles(dir.path()).isEmpty());
    // Looks at the disk as well, so the test doesn't rest on the answer of missingLocalFiles
    // alone.
    for (LocalFile f : localdb::allLocalFiles())
        QVERIFY(QFile::exists(dir.filePath(localdb::localFileName(f))));
    QCOMPARE(localdb::localFileName(LocalFile::Local), QString("local.db"));
    QCOMPARE(localdb::localFileName(LocalFile::Knows), QString("knows.db"));
}

void TestLocalFiles::tablesAndColumns_data()
{
    // Holds a LocalFile value as int; the test casts it back.
    QTest::addColumn<int>("file");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<int>("rows");
    QTest::newRow("local Server") << int(LocalFile::Local) << "select * from Server"
                                  << QStringList{"ConType", "ServerIP", "Port", "PWD"} << 0;
    // execWithBoundValues depends on this single row, since it expects its update to change
    // exactly one.
    QTest::newRow("local RemberPWD holds its one row")
        << int(LocalFile::Local) << "select * from RemberPWD" << QStringList{"PWD"} << 1;
    QTest::newRow("config g_config") << int(LocalFile::Config) << "select * from g_config"
                                     << QStringList{"recid",       "gridname",       "colname",
                                                    "colcaption",  "colwidth",       "alignment",
                                                    "colno",       "defaultcaption", "defaultwidth",
                                                    "defaultcolno"}
                                     << 310; // the factory layouts of every grid name
    QTest::newRow("print PrintConfig holds the two factory styles")
        << int(LocalFile::Print) << "select * from PrintConfig"
        << QStringList{"RecID", "stylename", "MydefineName", "PrintFile", "defaultstyle", "DefaultName",
                       "curno", "type",      "flag1",        "flag2",     "qty"}
        << 2;
    QTest::newRow("knows tips") << int(LocalFile::Knows) << "select * from knows"
                                << QStringList{"recid", "content"} << 42;
}

void TestLocalFiles::tablesAndColumns()
{
    QFETCH(int, file);
    QFETCH(QString, sql);
    QFETCH(QStringList, columns);
    QFETCH(int, rows);
    testsupport::TempAppDir dir(true);
    const QString appDir = seededAppDir(dir);
    LocalQuery q;
    q.setDatabaseFile(localdb::localFilePath(appDir, LocalFile(file)));
    q.setSQL(sql);
    q.Open();
    // Compares the names in order, so a moved or renamed column in a seed script fails here.
    QCOMPARE(q.FieldNames(), columns);
    QCOMPARE(q.RecordCount(), rows);
    // Server has a PWD column too but starts without rows, so the row count limits this check to
    // RemberPWD.
    if (rows > 0 && columns.contains(QStringLiteral("PWD")))
        QCOMPARE(q.FieldByName("PWD").AsString(), QString());
}

void TestLocalFiles::existingFileIsLeftAlone()
{
    testsupport::TempAppDir dir(true);
    const QString path = localdb::localFilePath(dir.path(), LocalFile::Knows);
    {
        // The inner scope closes the file, so its bytes are on disk before createFromSeed looks at
        // the path.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a database");
    }
    // An existing file counts as success even when it is no database, and its content stays byte
    // for byte.
    QVERIFY(localdb::createFromSeed(dir.path(), LocalFile::Knows));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("not a database"));
}

void TestLocalFiles::missingSeedFails()
{
    testsupport::TempAppDir dir(false);
    QString error;
    QVERIFY(!localdb::createFromSeed(dir.path(), LocalFile::Local, &error));
    // The message has to name the seed script that wasn't found, not the database it would have
    // built.
    QVERIFY2(error.contains("local.sql"), qPrintable(error));
    QVERIFY(!localdb::localFileExists(dir.path(), LocalFile::Local));
}

void TestLocalFiles::brokenSeedLeavesNoFile()
{
    testsupport::TempAppDir dir(false);
    // This directory was set up without seeds, and QFile doesn't create missing folders, so the
    // folder has to be made first.
    QDir().mkpath(dir.filePath("seed"));
    QFile seed(dir.filePath("seed/print.sql"));
    QVERIFY(seed.open(QIODevice::WriteOnly));
    // The first statement is valid and the second is not, so the failure comes when part of the
    // work is done.
    seed.write("CREATE TABLE PrintConfig (RecID INTEGER);\nCREATE TABLEX broken;\n");
    seed.close();
    QString error;
    QVERIFY(!localdb::createFromSeed(dir.path(), LocalFile::Print, &error));
    QVERIFY2(error.contains("print.db"), qPrintable(error));
    QVERIFY(!localdb::localFileExists(dir.path(), LocalFile::Print));
    // Neither the final file nor the one with the .new ending may remain. A leftover print.db
    // would count as existing at the next createFromSeed and be kept half built.
    QVERIFY(!QFile::exists(dir.filePath("print.db.new")));
}

void TestLocalFiles::splitStatements()
{
    // Three semicolons must not split: the one in the comment, the one in the quoted default and
    // the one after the doubled quote in 'it''s; fine'. The leading comment is dropped, and the
    // blank lines at the end add no third part.
    const QStringList parts =
        localdb::splitSqlStatements("-- a comment; with a semicolon\nCREATE TABLE t (a TEXT DEFAULT ';');\n"
                                    "INSERT INTO t VALUES ('it''s; fine');\n\n");
    QCOMPARE(parts.size(), 2);
    QVERIFY(parts[0].startsWith("CREATE TABLE t"));
    QCOMPARE(parts[1], QString("INSERT INTO t VALUES ('it''s; fine')"));
}

void TestLocalFiles::serverRowWrittenThrough()
{
    testsupport::TempAppDir dir(true);
    const QString file = localdb::localFilePath(seededAppDir(dir), LocalFile::Local);

    // The first successful connect appends the row, later ones edit it.
    LocalQuery q(QStringLiteral("ConfigQuery2"));
    q.setDatabaseFile(file);
    q.setSQL("select * from Server");
    q.Open();
    QVERIFY(q.IsEmpty());
    // The table is empty, so there is no row to edit yet. Post writes the new row to the file
    // straight away.
    q.Append();
    q.FieldByName("ConType").SetValue(0);
    q.FieldByName("ServerIP").SetAsString("192.168.1.20");
    q.FieldByName("Port").SetValue(8016);
    // The quote inside the value must come back unchanged, so Post can't simply paste it between
    // SQL quotes.
    q.FieldByName("PWD").SetAsString("protected'code");
    q.Post();

    // A second query on the same file sees what was really stored, not the rows q holds in memory.
    LocalQuery again;
    again.setDatabaseFile(file);
    again.setSQL("select * from Server");
    again.Open();
    QCOMPARE(again.RecordCount(), 1);
    QCOMPARE(again.FieldByName("ServerIP").AsString(), QString("192.168.1.20"));
    QCOMPARE(again.FieldByName("Port").AsInteger(), 8016);
    QCOMPARE(again.FieldByName("PWD").AsString(), QString("protected'code"));

    again.Edit();
    again.FieldByName("ServerIP").SetAsString("lishu.example");
    again.FieldByName("ConType").SetValue(1);
    again.Post();
    // Post has already written the row, so nothing is pending. A plain DataSet would count one
    // change here.
    QCOMPARE(again.ChangeCount(), 0);

    // Reopening reads the file again and brings in the edit made through the other query. Still
    // one row means that Post updated it and didn't add another.
    q.Open();
    QCOMPARE(q.RecordCount(), 1);
    QCOMPARE(q.FieldByName("ServerIP").AsString(), QString("lishu.example"));
    QCOMPARE(q.FieldByName("ConType").AsInteger(), 1);

    // Delete needs no Post; the reopened query finds the table empty.
    q.Delete();
    q.Open();
    QVERIFY(q.IsEmpty());
}

void TestLocalFiles::printStylesOrderDefaultsFirst()
{
    testsupport::TempAppDir dir(true);
    const QString file = localdb::localFilePath(seededAppDir(dir), LocalFile::Print);
    LocalQuery q(QStringLiteral("ConfigQuery3"));
    q.setDatabaseFile(file);
    // Removes the two factory styles, which would otherwise appear in the order checked below.
    q.setSQL("delete from PrintConfig");
    q.ExecSQL();
    q.setSQL("select * from PrintConfig");
    // Opened although no rows are left, because Append needs an open set that knows its columns.
    q.Open();
    // The default style is the second of three, so the order of insertion alone can't give the
    // expected list.
    const QList<std::pair<QString, bool>> styles{{"收据一", false}, {"收据二", true}, {"收据三", false}};
    for (const auto& [name, isDefault] : styles) {
        q.Append();
        q.FieldByName("stylename").SetAsString(name);
        q.FieldByName("defaultstyle").SetValue(isDefault);
        q.FieldByName("type").SetValue(0);
        q.Post();
        QVERIFY(q.FieldByName("RecID").AsInteger() > 0); // the key the file gave the row
    }
    // True is stored as -1 and false as 0, so ascending order puts the default first. RecID then
    // settles the tie between the other two.
    q.setSQL("select RecID,stylename from PrintConfig where type=0 order by defaultstyle asc,RecID asc");
    q.Open();
    QStringList order;
    for (q.First(); !q.Eof(); q.Next())
        order << q.FieldByName("stylename").AsString();
    QCOMPARE(order, (QStringList{"收据二", "收据一", "收据三"}));

    q.setSQL("select defaultstyle from PrintConfig where stylename=?", {QStringLiteral("收据二")});
    q.Open();
    QCOMPARE(q.FieldByName("defaultstyle").AsString(), QString("-1"));
    QVERIFY(q.FieldByName("defaultstyle").AsBoolean());
}

void TestLocalFiles::execWithBoundValues()
{
    testsupport::TempAppDir dir(true);
    const QString file = localdb::localFilePath(seededAppDir(dir), LocalFile::Local);
    LocalQuery q;
    q.setDatabaseFile(file);
    // A typed value stays a value: the quote and the statement text inside
    // it never become SQL.
    const QString typed = QStringLiteral("x'); delete from RemberPWD; --");
    q.setSQL("update RemberPWD set PWD=?", {typed});
    // The result is the number of rows changed, here the one row the seed script provides.
    QCOMPARE(q.ExecSQL(), 1);
    q.setSQL("select * from RemberPWD");
    q.Open();
    QCOMPARE(q.RecordCount(), 1);
    QCOMPARE(q.FieldByName("PWD").AsString(), typed);
}

void TestLocalFiles::openFailsOnMissingFile()
{
    testsupport::TempAppDir dir(false);
    LocalQuery q;
    q.setDatabaseFile(dir.filePath("local.db"));
    q.setSQL("select * from Server");
    QVERIFY_THROWS_EXCEPTION(dataset::DataSetError, q.Open());
    QVERIFY(!QFile::exists(dir.filePath("local.db"))); // no empty database made by the attempt
}

void TestLocalFiles::configIni()
{
    testsupport::TempAppDir dir(false);
    QCOMPARE(localdb::readConfigInt(dir.path(), "Cfg", "KnowsFlag", 1), 1); // no file: the default
    QVERIFY(localdb::writeConfigInt(dir.path(), "Cfg", "KnowsFlag", 0));
    // Goes into the same file under another section; the reads below show that KnowsFlag survives
    // this second write.
    QVERIFY(localdb::writeConfigInt(dir.path(), "Other", "myid", 7));
    // The stored 0 differs from the default 1, so the answer must come from the file.
    QCOMPARE(localdb::readConfigInt(dir.path(), "Cfg", "KnowsFlag", 1), 0);
    QCOMPARE(localdb::readConfigInt(dir.path(), "Other", "myid", 0), 7);
    // The section exists but the key doesn't, which also gives the default.
    QCOMPARE(localdb::readConfigInt(dir.path(), "Other", "dbid", 0), 0);

    QFile f(localdb::configIniPath(dir.path()));
    QVERIFY(f.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString text = QString::fromUtf8(f.readAll());
    QVERIFY2(text.contains("[Cfg]") && text.contains("KnowsFlag=0"), qPrintable(text));
    QVERIFY2(text.contains("[Other]") && text.contains("myid=7"), qPrintable(text));
    f.close();

    // Opening for writing alone truncates the file, so the earlier sections are gone.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Text));
    f.write("[Cfg]\nKnowsFlag=abc\n");
    f.close();
    // Text that is no number gives the caller's default of 1, where a plain conversion would yield
    // 0.
    QCOMPARE(localdb::readConfigInt(dir.path(), "Cfg", "KnowsFlag", 1), 1);
}

QTEST_GUILESS_MAIN(TestLocalFiles)
#include "tst_local_files.moc"
