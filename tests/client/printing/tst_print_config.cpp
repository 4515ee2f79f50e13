// The print-style window and its editor on the print.db of a real program
// folder, logged in to a real server: adding, renaming and deleting styles
// with the editor's refusals, importing and exporting templates, putting the
// factory template back (and keeping the old one when that copy fails), and
// the main window's command for administrators only.

#include "client/common/globals.h"
#include "client/mainwindow/main_commands.h"
#include "client/printing/bill_printing.h"
#include "client/printing/print_config.h"
#include "client/printing/print_folder.h"
#include "client/printing/print_style_commands.h"
#include "client_support/session_test.h"
#include "platform/localdb/local_files.h"
#include "platform/localdb/local_query.h"
#include "support/report_pdf.h"
#include "support/typing.h"
#include "support/when_shown.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QtTest>
#include <memory>

namespace {

// Opening with WriteOnly empties an existing file, so afterwards it holds `data` alone. A short
// write counts as failure, like a failed open. The file is closed when the function returns, so
// the caller can read or copy it at once.
bool writeAll(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// One PrintConfig row as the tests compare it. A recId of 0 marks a row that was not found. The
// type and the flags start at -1, because 0 is a real value for them and an unfilled row must not
// pass for a receipt style.
struct StyleRow
{
    int recId = 0;
    QString name, title, file, defaultName;
    bool isDefault = false;
    int curno = 0, type = -1, flag1 = -1, flag2 = -1, qty = 0;
};

} // namespace

// The tests click and type in the real windows, then check the outcome from three sides: the rows
// read back from print.db, the template files on disk and the messages collected in m_messages.
// They share one session and one print.db, and QtTest runs the slots in the order they are
// declared, so rows left by one test are there for the next. A test that changes global state or
// needs a certain row has to set it up and put it back itself.
class TestPrintConfig : public testsupport::SessionTest
{
    Q_OBJECT

private:
    QString printDb() const { return localdb::localFilePath(AppDir, localdb::LocalFile::Print); }

    // Reads the table through a query of its own, so the result shows what a window really stored
    // and not what its grid displays. `where` is pasted into the statement as it stands and must
    // bring its own "where" keyword. Ordering by RecID makes the result independent of the order
    // in the grid.
    QList<StyleRow> styles(const QString& where = QString())
    {
        localdb::LocalQuery q;
        q.setDatabaseFile(printDb());
        q.setSQL(QStringLiteral("select * from PrintConfig ") + where + QStringLiteral(" order by RecID"));
        q.Open();
        QList<StyleRow> rows;
        for (q.First(); !q.Eof(); q.Next()) {
            StyleRow r;
            r.recId = q.FieldByName("RecID").AsInteger();
            r.name = q.FieldByName("stylename").AsString();
            r.title = q.FieldByName("MydefineName").AsString();
            r.file = q.FieldByName("PrintFile").AsString();
            r.defaultName = q.FieldByName("DefaultName").AsString();
            r.isDefault = q.FieldByName("defaultstyle").AsBoolean();
            r.curno = q.FieldByName("curno").AsInteger();
            r.type = q.FieldByName("type").AsInteger();
            r.flag1 = q.FieldByName("flag1").AsInteger();
            r.flag2 = q.FieldByName("flag2").AsInteger();
            r.qty = q.FieldByName("qty").AsInteger();
            rows << r;
        }
        return rows;
    }

    // The comparison is exact, so "ALPHA STYLE" does not find "Alpha Style", and blanks count. If
    // two styles of different types share a name, the one with the lower RecID is returned.
    // Without a match the caller gets an empty row whose recId is 0, which the tests use as "no
    // such style".
    StyleRow style(const QString& name)
    {
        const QList<StyleRow> rows = styles();
        for (const StyleRow& r : rows) {
            if (r.name == name)
                return r;
        }
        return {};
    }

    // Changes print.db without going through a window. Rows that a window should list are
    // therefore written before that window is created. `params` fill the question marks in the
    // statement in order.
    void execSql(const QString& sql, const QVariantList& params = {})
    {
        localdb::LocalQuery q;
        q.setDatabaseFile(printDb());
        q.setSQL(sql, params);
        q.ExecSQL();
    }

    // Column 0 of the grid holds the style name, compared exactly. The result is -1 when the name
    // is not listed, which deletesStyles uses to see that a row has gone.
    int rowOf(TForm_PR_PrintConfig& w, const QString& name)
    {
        for (int r = 0; r < w.DBGrid1->rowCount(); ++r) {
            if (w.DBGrid1->item(r, 0)->text() == name)
                return r;
        }
        return -1;
    }

    // Selects the way a user does, with a click in the middle of the name cell. visualItemRect
    // gives viewport coordinates, so the click goes to the viewport and not to the table itself.
    // The window must be shown first. A failed check in here returns from this helper, not from
    // the test that called it.
    void selectRow(TForm_PR_PrintConfig& w, const QString& name)
    {
        const int row = rowOf(w, name);
        QVERIFY2(row >= 0, qPrintable(name));
        QTest::mouseClick(w.DBGrid1->viewport(), Qt::LeftButton, {},
                          w.DBGrid1->visualItemRect(w.DBGrid1->item(row, 0)).center());
        QCOMPARE(w.DBGrid1->currentRow(), row);
    }

    // Runs the editor that `button` opens: types the name (after what the
    // editor shows), picks the type with the keyboard when `serviceBill`,
    // saves, and cancels when the save was refused. The editor's state
    // as it was shown goes to *shown.
    struct EditorState
    {
        QString name, title, file;
        int type = -1;
        // stayedOpen is read after the click on save, the other fields before anything is typed.
        bool typeEnabled = true, isDefault = false, stayedOpen = false;
    };
    // The handler has to be registered before the button is clicked, because the click opens a
    // modal editor and comes back after that has closed. `defaultFlag` leaves the check box alone
    // at -1, clears it at 0 and ticks it at 1.
    EditorState runEditor(QPushButton* button, const QString& typed, bool clearName, bool serviceBill,
                          int defaultFlag = -1)
    {
        EditorState state;
        bool ran = false;
        testsupport::whenModal<TForm_PR_PrintConfig_Edit1>(
            [&](TForm_PR_PrintConfig_Edit1* e) {
                ran = true;
                state.name = e->Edit1->text();
                state.title = e->Edit2->text();
                state.file = e->Edit3->text();
                state.type = e->ComboBox1->currentData().toInt();
                state.typeEnabled = e->ComboBox1->isEnabled();
                state.isDefault = e->CheckBox1->isChecked();
                // One press of the Down key moves from the type the editor opens with, 0 for a
                // receipt, to 1 for a service bill.
                if (serviceBill) {
                    e->ComboBox1->setFocus();
                    QTest::keyClick(e->ComboBox1, Qt::Key_Down);
                }
                // Without the clearing, `typed` is added to the name the editor proposes. An empty
                // `typed` with no clearing therefore saves the proposed name as it is, which the
                // import test relies on.
                if (clearName)
                    e->Edit1->clear();
                testsupport::typeText(e->Edit1, typed);
                if (defaultFlag >= 0)
                    e->CheckBox1->setChecked(defaultFlag == 1);
                QTest::mouseClick(e->BitBtn2, Qt::LeftButton);
                // An accepted save closes the editor, so one that is still visible has refused. It
                // must then be cancelled, or its modal loop would go on and the click that opened
                // it would not return.
                state.stayedOpen = e->isVisible();
                if (state.stayedOpen)
                    QTest::mouseClick(e->BitBtn3, Qt::LeftButton);
            },
            this);
        QTest::mouseClick(button, Qt::LeftButton);
        // Without this warning a button that opens nothing would give back the default state with
        // no hint of the reason.
        if (!ran)
            qWarning("the editor did not open");
        return state;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!startSession())
            return;
        // Later tests need the prepared folder: they compare templates with the factory copies and
        // expect the receipt style to use ss_sale1.fr3.
        QVERIFY(printing::PreparePrintFolder(AppDir));
        QVERIFY(QFileInfo::exists(printing::StyleTemplatePath(AppDir, QStringLiteral("ss_sale1.fr3"))));
    }

    void listsTheStylesDefaultsFirst()
    {
        // Inserted before the window is created so that its list includes the row. With
        // defaultstyle 0 it has to come after the two styles already there.
        execSql(QStringLiteral(
            "insert into PrintConfig (stylename,MydefineName,PrintFile,defaultstyle,type,curno) "
            "values ('旧样式','旧','old.fr3',0,0,0)"));
        TForm_PR_PrintConfig w;
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("打印配置"));
        QStringList names;
        for (int r = 0; r < w.DBGrid1->rowCount(); ++r)
            names << w.DBGrid1->item(r, 0)->text();
        QCOMPARE(names.mid(0, 3), (QStringList{"收据", "服务收费单", "旧样式"}));
        QCOMPARE(w.DBGrid1->item(0, 2)->text(), QStringLiteral("ss_sale1.fr3"));
        // Column 3 shows 是 for a default style and stays empty for any other, as the old style in
        // row 2 confirms.
        QCOMPARE(w.DBGrid1->item(0, 3)->text(), QStringLiteral("是"));
        QCOMPARE(w.DBGrid1->item(2, 3)->text(), QString());
        // Removed again so that the later tests do not find an extra style in the shared table.
        execSql(QStringLiteral("delete from PrintConfig where stylename='旧样式'"));
    }

    void addsStyles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("serviceBill");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("defaultName");
        QTest::addColumn<QString>("factory");
        QTest::addRow("receipt with only a name") << "前台收据" << false << "收据"
                                                  << "收据"
                                                  << "Sample_sale.fr3";
        QTest::addRow("service bill chosen by key") << "维修单" << true << "服务收费单"
                                                    << "服务收费单"
                                                    << "Sample_service.fr3";
        // The two leading blanks and the trailing one must reach the table unchanged, since the
        // row is looked up by the exact text. The apostrophe would end the string early in a
        // statement that pasted the name between quotes.
        QTest::addRow("name of blanks and an apostrophe") << "  O'Neil " << false << "收据"
                                                          << "收据"
                                                          << "Sample_sale.fr3";
    }

    void addsStyles()
    {
        QFETCH(QString, name);
        QFETCH(bool, serviceBill);
        QFETCH(QString, title);
        QFETCH(QString, defaultName);
        QFETCH(QString, factory);
        const int type = serviceBill ? 1 : 0;
        // The next number is one above the highest curno of the same type, and at least 1. With
        // receipts numbered 1 and 3 the new one gets 4 and the file ss_sale4.fr3, so a gap lower
        // down is not filled. It is worked out before the window adds its row, which would
        // otherwise be counted too.
        int expectedNumber = 1;
        for (const StyleRow& r : styles())
            if (r.type == type)
                expectedNumber = qMax(expectedNumber, r.curno + 1);

        TForm_PR_PrintConfig w;
        w.show();
        const int rowsBefore = w.DBGrid1->rowCount();
        const EditorState shown = runEditor(w.BitBtn2, name, false, serviceBill);
        QVERIFY(!shown.stayedOpen);
        QCOMPARE(m_messages->count(), 0);
        // The state was taken before any typing: a new style starts without a name, as a receipt,
        // and with the type free to choose.
        QCOMPARE(shown.name, QString());
        QCOMPARE(shown.title, QStringLiteral("收据"));
        QCOMPARE(shown.type, 0);
        QVERIFY(shown.typeEnabled);

        const StyleRow added = style(name);
        // Tells a stored row from the empty one that style() returns when nothing matches. The
        // comparisons after it would mean little without a row.
        QVERIFY(added.recId > 0);
        const QString file =
            (serviceBill ? QStringLiteral("ss_service%1.fr3") : QStringLiteral("ss_sale%1.fr3"))
                .arg(expectedNumber);
        QCOMPARE(added.file, file);
        QCOMPARE(added.curno, expectedNumber);
        QCOMPARE(added.type, type);
        QCOMPARE(added.title, title);
        QCOMPARE(added.defaultName, defaultName);
        QCOMPARE(added.isDefault, false);
        QCOMPARE(added.flag1, 0);
        // flag2 follows the type, 0 for a receipt and 1 for a service bill, while flag1 is 0 for
        // both.
        QCOMPARE(added.flag2, type);
        QCOMPARE(added.qty, 2);
        // A new style starts with a byte-for-byte copy of the factory template for its type,
        // stored under its own numbered name.
        QCOMPARE(reportpdf::readFile(printing::StyleTemplatePath(AppDir, file)),
                 reportpdf::readFile(QDir(AppDir).filePath(QStringLiteral("Print_bak/") + factory)));
        // The new row shows at the end of the list, selected.
        QCOMPARE(w.DBGrid1->rowCount(), rowsBefore + 1);
        // Rows count from 0, so the former row count is the index of the row just added.
        QCOMPARE(w.DBGrid1->item(rowsBefore, 0)->text(), name);
        QCOMPARE(w.DBGrid1->currentRow(), rowsBefore);
    }

    void refusesNames_data()
    {
        QTest::addColumn<QString>("existing"); // a receipt style made first
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("serviceBill");
        QTest::addColumn<QString>("message");
        QTest::addRow("empty name") << ""
                                    << "" << false << "样式名称不能为空！";
        // The data rows use different names because the styles made here stay in print.db. A
        // second row that used Counter A would be refused while still preparing its existing
        // style.
        QTest::addRow("same name, same type") << "Counter A"
                                              << "Counter A" << false << "样式名称重复！";
        QTest::addRow("case variant, same type") << "Counter B"
                                                 << "counter b" << false << "样式名称重复！";
        QTest::addRow("apostrophe counted") << "Lee's"
                                            << "LEE'S" << false << "样式名称重复！";
        // The check on adding looks at styles of the same type, so a receipt and a service bill
        // may share a name. The empty message marks a name that has to be accepted.
        QTest::addRow("same name, other type is fine") << "Counter C"
                                                       << "Counter C" << true << "";
    }

    void refusesNames()
    {
        QFETCH(QString, existing);
        QFETCH(QString, typed);
        QFETCH(bool, serviceBill);
        QFETCH(QString, message);
        TForm_PR_PrintConfig w;
        w.show();
        // The style to collide with is made through the editor itself, as a receipt. The case with
        // the empty name needs none and skips this.
        if (!existing.isEmpty()) {
            QVERIFY(!runEditor(w.BitBtn2, existing, false, false).stayedOpen);
            QCOMPARE(m_messages->count(), 0);
        }
        // Counted after the existing style was made, so the difference shows the second attempt
        // alone.
        const int before = styles().size();
        const EditorState state = runEditor(w.BitBtn2, typed, false, serviceBill);
        if (message.isEmpty()) {
            QVERIFY(!state.stayedOpen);
            QCOMPARE(styles().size(), before + 1);
            QCOMPARE(m_messages->count(), 0);
        } else {
            QVERIFY(state.stayedOpen);
            // The whole list is compared, so a second message after the refusal would fail the
            // test too.
            QCOMPARE(m_messages->texts(), QStringList{message});
            QCOMPARE(m_messages->messages().first().caption, QStringLiteral("提示"));
            QCOMPARE(styles().size(), before);
        }
    }

    void renamesStyles_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        // A style may take another spelling of its own name, so the duplicate check has to leave
        // out the row being edited.
        QTest::addRow("case variant of its own name") << "ALPHA STYLE"
                                                      << "";
        QTest::addRow("unchanged name, new title") << "Alpha Style"
                                                   << "";
        // Renaming is stricter than adding. Beta Style is a service bill and Alpha Style a
        // receipt, yet the name is refused, while Counter C could be added once for each type in
        // refusesNames.
        QTest::addRow("name of a style of the other type") << "beta style"
                                                           << "样式名称重复！";
        QTest::addRow("empty") << ""
                               << "样式名称不能为空！";
    }

    void renamesStyles()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        // Every data row starts from the same two styles. The first one leaves its style under the
        // name ALPHA STYLE, so that spelling has to be removed as well, or the next rename would
        // meet a leftover.
        execSql(QStringLiteral(
            "delete from PrintConfig where stylename in ('Alpha Style','ALPHA STYLE','Beta Style')"));
        // Number 90 and alpha.fr3 are values the editor would not give out itself here, so the
        // checks at the end can tell that they were left alone. The test creates no template of
        // that name, as a rename needs the row and not the file.
        execSql(QStringLiteral(
            "insert into PrintConfig (stylename,MydefineName,PrintFile,defaultstyle,DefaultName,"
            "curno,type,flag1,flag2,qty) values ('Alpha Style','甲','alpha.fr3',0,'收据',90,0,0,0,2)"));
        execSql(QStringLiteral(
            "insert into PrintConfig (stylename,MydefineName,PrintFile,defaultstyle,DefaultName,"
            "curno,type,flag1,flag2,qty) values ('Beta Style','乙','beta.fr3',0,'服务收费单',90,1,0,1,2)"));
        // Keeps the RecID, to show later that the rename updated this row instead of deleting it
        // and inserting another.
        const StyleRow before = style(QStringLiteral("Alpha Style"));

        TForm_PR_PrintConfig w;
        w.show();
        selectRow(w, QStringLiteral("Alpha Style"));
        bool ran = false;
        bool stayedOpen = false;
        // Does by hand what runEditor does, because this test also follows the Enter key and types
        // a new title.
        testsupport::whenModal<TForm_PR_PrintConfig_Edit1>(
            [&](TForm_PR_PrintConfig_Edit1* e) {
                ran = true;
                QCOMPARE(e->Edit1->text(), QStringLiteral("Alpha Style"));
                QCOMPARE(e->Edit2->text(), QStringLiteral("甲"));
                QCOMPARE(e->Edit3->text(), QStringLiteral("alpha.fr3"));
                // The type is fixed once a style exists. Its number and file name were given out
                // for that type.
                QVERIFY(!e->ComboBox1->isEnabled());
                QCOMPARE(e->ComboBox1->currentText(), QStringLiteral("收据"));
                e->Edit1->clear();
                testsupport::typeText(e->Edit1, typed);
                // Enter moves on from the name to the title. The dialog's
                // own focus child is asked, not the application's: on a busy
                // machine the dialog may not have become the active window yet.
                QTest::keyClick(e->Edit1, Qt::Key_Return);
                QCOMPARE(e->focusWidget(), e->Edit2);
                e->Edit2->clear();
                testsupport::typeText(e->Edit2, QStringLiteral("新抬头"));
                // Changed together with the name and the title, so that a refused save can be seen
                // to have stored none of the three.
                e->CheckBox1->setChecked(true);
                QTest::mouseClick(e->BitBtn2, Qt::LeftButton);
                stayedOpen = e->isVisible();
                if (stayedOpen)
                    QTest::mouseClick(e->BitBtn3, Qt::LeftButton);
            },
            this);
        QTest::mouseClick(w.BitBtn8, Qt::LeftButton);
        QVERIFY(ran);
        // An accepted rename is found under the new name, a refused one under the old. In both
        // cases the RecID must be the one from before.
        const StyleRow after = style(message.isEmpty() ? typed : QStringLiteral("Alpha Style"));
        QCOMPARE(after.recId, before.recId);
        if (message.isEmpty()) {
            QVERIFY(!stayedOpen);
            QCOMPARE(m_messages->count(), 0);
            QCOMPARE(after.title, QStringLiteral("新抬头"));
            QVERIFY(after.isDefault);
            // After the save the renamed style must still be the selected row, even though its new
            // name or default mark may have moved it in the list.
            QCOMPARE(w.DBGrid1->item(w.DBGrid1->currentRow(), 0)->text(), typed);
        } else {
            QVERIFY(stayedOpen);
            QCOMPARE(m_messages->texts(), QStringList{message});
            QCOMPARE(after.title, QStringLiteral("甲"));
            QVERIFY(!after.isDefault);
        }
        // A change never moves the style to the other kind or touches its file.
        QCOMPARE(after.type, 0);
        // Holds for accepted and refused changes alike, so these checks stand outside the two
        // branches.
        QCOMPARE(after.file, QStringLiteral("alpha.fr3"));
        QCOMPARE(after.curno, 90);
    }

    void deletesStyles_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("locked"); // print.db refuses the delete
        QTest::addColumn<bool>("gone");
        QTest::addRow("yes") << true << false << true;
        QTest::addRow("no") << false << false << false;
        // The user says yes here, but the database refuses. Row, template and list entry must then
        // all stay.
        QTest::addRow("row cannot be deleted") << true << true << false;
    }

    // A style whose row cannot be deleted keeps its template: it stays
    // listed, and printing with it goes on.
    void deletesStyles()
    {
        QFETCH(bool, yes);
        const ui::Answer answer = yes ? ui::Answer::Yes : ui::Answer::No;
        QFETCH(bool, locked);
        QFETCH(bool, gone);
        TForm_PR_PrintConfig w;
        w.show();
        const QString name = QStringLiteral("待删除");
        // Created only when missing. The "yes" case adds the style again at its end and the other
        // two keep it, so a later data row normally finds it, and a data row run alone still
        // works.
        if (style(name).recId == 0)
            QVERIFY(!runEditor(w.BitBtn2, name, false, false).stayedOpen);
        const StyleRow row = style(name);
        const QString file = printing::StyleTemplatePath(AppDir, row.file);
        QVERIFY(QFileInfo::exists(file));
        // The trigger makes a delete on this table fail while reading and other writes go on
        // working, so the window can still list its styles and ask its question.
        if (locked)
            execSql(QStringLiteral("create trigger keep_styles before delete on PrintConfig "
                                   "begin select raise(abort, 'print.db is read-only'); end"));
        // Runs on each way out, also when a check below fails and returns early. With the trigger
        // left in place, the deletes in later tests would fail as well.
        const auto unlock = qScopeGuard([&] {
            if (locked)
                execSql(QStringLiteral("drop trigger keep_styles"));
        });
        selectRow(w, name);
        // The answer has to be waiting before the click, because the question is asked and
        // answered while the click is being handled.
        m_messages->answerNext(answer);
        QTest::mouseClick(w.BitBtn7, Qt::LeftButton);
        QCOMPARE(m_messages->texts().value(0), QStringLiteral("是否确定删除？"));
        QCOMPARE(m_messages->messages().first().caption, QStringLiteral("询问"));
        // One message for the question, and a second for the failure when the table is locked.
        QCOMPARE(m_messages->texts().size(), locked ? 2 : 1);
        if (locked)
            QVERIFY2(m_messages->texts().at(1).startsWith(QStringLiteral("删除样式失败：")),
                     qPrintable(m_messages->texts().at(1)));
        // The row, the template file and the grid entry have to agree. A template removed before
        // the failed delete would show up in the second comparison.
        QCOMPARE(style(name).recId == 0, gone);
        QCOMPARE(!QFileInfo::exists(file), gone);
        QCOMPARE(rowOf(w, name) < 0, gone);
        if (gone) {
            // The number freed at the top is given again.
            m_messages->clear();
            QVERIFY(!runEditor(w.BitBtn2, name, false, false).stayedOpen);
            // In a full run renamesStyles has left a receipt numbered 90, so this style got 91 and
            // ss_sale91.fr3. Deleting it makes 90 the highest again, and the new style gets 91
            // once more.
            QCOMPARE(style(name).file, row.file);
        }
    }

    void emptyListOffersOnlyAddAndImport()
    {
        const QList<StyleRow> saved = styles();
        // Keeps the rows in a second table of the same database, so they can be put back with
        // their RecIDs after the real table was emptied.
        execSql(QStringLiteral("create table keep as select * from PrintConfig"));
        execSql(QStringLiteral("delete from PrintConfig"));
        {
            // The inner block destroys the window before the table is filled again.
            TForm_PR_PrintConfig w;
            w.show();
            QCOMPARE(w.DBGrid1->rowCount(), 0);
            // With no row selected these five buttons must do nothing, not even show a message.
            for (QPushButton* b : {w.BitBtn1, w.BitBtn8, w.BitBtn4, w.BitBtn9, w.BitBtn7})
                QTest::mouseClick(b, Qt::LeftButton);
            QCOMPARE(m_messages->count(), 0);
            QVERIFY(!runEditor(w.BitBtn2, QStringLiteral("第一张"), false, false).stayedOpen);
            // With no receipt in the table the numbering starts at 1 again. That is the file name
            // of the first receipt style too, so its template is overwritten here.
            QCOMPARE(style(QStringLiteral("第一张")).file, QStringLiteral("ss_sale1.fr3"));
        }
        // Removes the style just added before the saved rows come back, since it would otherwise
        // remain as an extra one and could hold a RecID they need.
        execSql(QStringLiteral("delete from PrintConfig"));
        execSql(QStringLiteral("insert into PrintConfig select * from keep"));
        execSql(QStringLiteral("drop table keep"));
        QCOMPARE(styles().size(), saved.size());
        // The first receipt style's template was replaced by the factory copy; put
        // the factory one back as it was.
        QVERIFY(QFile::remove(printing::StyleTemplatePath(AppDir, QStringLiteral("ss_sale1.fr3"))));
        QVERIFY(QFile::copy(printing::FactoryTemplatePath(AppDir, 0),
                            printing::StyleTemplatePath(AppDir, QStringLiteral("ss_sale1.fr3"))));
    }

    void exportAndImportRoundTrip()
    {
        TForm_PR_PrintConfig w;
        w.show();
        // A template of the office's own, different from the factory one.
        const StyleRow receipt = style(QStringLiteral("收据"));
        const QString styleFile = printing::StyleTemplatePath(AppDir, receipt.file);
        QByteArray own = reportpdf::readFile(styleFile);
        // With the heading changed, the office's template can be told from the factory one. An
        // export or import that took the factory file by mistake would fail the comparisons below.
        own.replace("收款收据", "本所收据");
        QVERIFY(writeAll(styleFile, own));

        QTemporaryDir out;
        const QString exported = out.filePath(QStringLiteral("导出的样式.fr3"));
        // The target exists already with other contents, so the export has to replace it and not
        // stop at a file that is there.
        QVERIFY(writeAll(exported, "old contents"));
        QString proposed;
        // Takes the place of the file dialog: it notes the name the window proposes, which is the
        // style name with .fr3 added, and returns the path to write to.
        w.chooseExportFile = [&](const QString& name) {
            proposed = name;
            return exported;
        };
        selectRow(w, QStringLiteral("收据"));
        QTest::mouseClick(w.BitBtn4, Qt::LeftButton);
        QCOMPARE(proposed, QStringLiteral("收据.fr3"));
        QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("导出成功！")});
        QCOMPARE(reportpdf::readFile(exported), own);

        // Imported as a service-bill style: the editor proposes the file's name,
        // the kind is fixed, the file is copied and stays where it was.
        m_messages->clear();
        w.chooseImportFile = [&] { return exported; };
        // Same rule as in addsStyles, here for service bills. In a full run Beta Style holds 90,
        // so the import gets 91 and the file ss_service91.fr3.
        int expected = 1;
        for (const StyleRow& r : styles())
            if (r.type == 1)
                expected = qMax(expected, r.curno + 1);
        // Types nothing and clears nothing, so the style is saved under the proposed name, which
        // is the file name without its ending.
        const EditorState state = runEditor(w.BitBtn5, QString(), false, false);
        QVERIFY(!state.stayedOpen);
        QCOMPARE(state.name, QStringLiteral("导出的样式"));
        QCOMPARE(state.title, QStringLiteral("服务收费单"));
        QCOMPARE(state.type, 1);
        QVERIFY(!state.typeEnabled);
        const StyleRow imported = style(QStringLiteral("导出的样式"));
        QCOMPARE(imported.type, 1);
        QCOMPARE(imported.flag2, 1);
        QCOMPARE(imported.file, QStringLiteral("ss_service%1.fr3").arg(expected));
        // The imported style must carry the exported bytes and not the factory template that a
        // newly added style gets.
        QCOMPARE(reportpdf::readFile(printing::StyleTemplatePath(AppDir, imported.file)), own);
        QVERIFY(QFileInfo::exists(exported));

        // A cancelled file dialog does nothing.
        m_messages->clear();
        const int before = styles().size();
        // An empty path stands for a cancelled dialog.
        w.chooseImportFile = [] { return QString(); };
        QTest::mouseClick(w.BitBtn10, Qt::LeftButton);
        QCOMPARE(styles().size(), before);

        // An import whose file went missing meanwhile is refused before the name test.
        w.chooseImportFile = [&] { return out.filePath(QStringLiteral("gone.fr3")); };
        // The typed name belongs to an existing style, so the save has two reasons to be refused.
        // The message about the missing file shows which one is tested first. The proposed name is
        // cleared so that exactly 收据 is tried.
        const EditorState missing = runEditor(w.BitBtn10, QStringLiteral("收据"), true, false);
        QVERIFY(missing.stayedOpen);
        QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("模板报表文件不存在或丢失！")});
    }

    void restoresTheFactoryTemplate_data()
    {
        QTest::addColumn<QString>("factoryState"); // "ok", "missing", "unreadable"
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("restored");
        // Each expected list starts with this question, and answering no must leave it as the only
        // message.
        const QString ask = QStringLiteral("是否确定恢复默认样式？");
        QTest::addRow("restored") << "ok" << true << QStringList{ask, "恢复成功！"} << true;
        QTest::addRow("answered no") << "ok" << false << QStringList{ask} << false;
        QTest::addRow("factory template missing")
            << "missing" << true << QStringList{ask, "报表文件不存在或丢失！"} << false;
        QTest::addRow("copy fails, old template kept")
            << "unreadable" << true << QStringList{ask, "恢复失败！"} << false;
    }

    void restoresTheFactoryTemplate()
    {
        QFETCH(QString, factoryState);
        QFETCH(bool, yes);
        const ui::Answer answer = yes ? ui::Answer::Yes : ui::Answer::No;
        QFETCH(QStringList, messages);
        QFETCH(bool, restored);
        const StyleRow service = style(QStringLiteral("服务收费单"));
        const QString styleFile = printing::StyleTemplatePath(AppDir, service.file);
        const QString factory = printing::FactoryTemplatePath(AppDir, 1);
        const QByteArray factoryBytes = reportpdf::readFile(factory);
        QVERIFY(!factoryBytes.isEmpty());
        // The added XML comment makes the style's template differ from the factory one, so the
        // bytes at the end show whether it was replaced or kept.
        const QByteArray own = factoryBytes + "\n<!-- 本所修改 -->\n";
        QVERIFY(writeAll(styleFile, own));
        const QString aside = factory + QStringLiteral(".aside");
        // Both failure cases move the factory template aside. For "unreadable" a folder then takes
        // its name, so a test for existence passes and the copy itself fails.
        if (factoryState != QLatin1String("ok"))
            QVERIFY(QFile::rename(factory, aside));
        // A folder where the factory file should be: it exists, but no copy can be read from it.
        if (factoryState == QLatin1String("unreadable"))
            QVERIFY(QDir().mkdir(factory));

        TForm_PR_PrintConfig w;
        w.show();
        selectRow(w, QStringLiteral("服务收费单"));
        m_messages->answerNext(answer);
        QTest::mouseClick(w.BitBtn9, Qt::LeftButton);

        // The factory template is put back before the first comparison, because a failed
        // comparison ends the test and later ones would miss the file. The folder has to go first,
        // as it occupies the name the file returns to.
        if (factoryState == QLatin1String("unreadable"))
            QVERIFY(QDir().rmdir(factory));
        if (factoryState != QLatin1String("ok"))
            QVERIFY(QFile::rename(aside, factory));
        QCOMPARE(m_messages->texts(), messages);
        // A failed copy must leave the office's own template whole, not empty or half written.
        QCOMPARE(reportpdf::readFile(styleFile), restored ? factoryBytes : own);
        // Nothing left behind in the Print folder but the templates.
        const QStringList leftovers = QDir(QFileInfo(styleFile).absolutePath())
                                          .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString& f : leftovers)
            QVERIFY2(f.endsWith(QLatin1String(".fr3")), qPrintable(f));
        QCOMPARE(style(QStringLiteral("服务收费单")).file, service.file);
    }

    void designNeedsTheTemplateFile_data()
    {
        QTest::addColumn<QString>("printFile");
        QTest::addColumn<QString>("message");
        QTest::addRow("no file name") << ""
                                      << "请选择您要编辑的报表！";
        QTest::addRow("file missing") << "nowhere.fr3"
                                      << "报表文件不存在或丢失！";
        // Gets the same refusal as a missing file: a stored name that leads out of the Print
        // folder must not open in the designer.
        QTest::addRow("file outside the Print folder") << "../print.db"
                                                       << "报表文件不存在或丢失！";
    }

    void designNeedsTheTemplateFile()
    {
        QFETCH(QString, printFile);
        QFETCH(QString, message);
        // The file name goes in as a parameter. Columns not named here keep their defaults.
        execSql(QStringLiteral("insert into PrintConfig (stylename,PrintFile,type) values ('无文件',?,0)"),
                {printFile});
        int designed = 0;
        // The output settings are shared by the whole program, so the current ones are kept and
        // put back after the window has gone.
        printing::BillOutput saved = printing::billOutput();
        printing::BillOutput out;
        // Counts the calls instead of opening a designer. The count has to stay 0, since each case
        // must be refused before that point.
        out.designer = [&](report::Report&) { ++designed; };
        printing::setBillOutput(out);
        {
            TForm_PR_PrintConfig w;
            w.show();
            selectRow(w, QStringLiteral("无文件"));
            QTest::mouseClick(w.BitBtn1, Qt::LeftButton);
            // Nor can it be restored or exported.
            if (printFile.isEmpty()) {
                // Restoring asks its question first and refuses the empty file name afterwards, so
                // an answer must be waiting.
                m_messages->answerNext(ui::Answer::Yes);
                QTest::mouseClick(w.BitBtn9, Qt::LeftButton);
            }
        }
        // Put back before the comparisons. A failed one would otherwise return with a designer
        // installed that refers to a local variable of this test.
        printing::setBillOutput(saved);
        execSql(QStringLiteral("delete from PrintConfig where stylename='无文件'"));
        QCOMPARE(designed, 0);
        QCOMPARE(m_messages->texts().value(0), message);
        // Index 0 is the refusal to design, 1 the question about restoring and 2 the refusal to
        // restore.
        if (printFile.isEmpty())
            QCOMPARE(m_messages->texts().value(2), QStringLiteral("请选择您要恢复的报表！"));
    }

    void designOpensTheDesignerOnTheStyle()
    {
        QString designedFile;
        printing::BillOutput saved = printing::billOutput();
        printing::BillOutput out;
        // Notes which template the report was loaded from and returns at once, so no designer
        // window opens.
        out.designer = [&](report::Report& report) { designedFile = report.fileName(); };
        printing::setBillOutput(out);
        {
            TForm_PR_PrintConfig w;
            w.show();
            selectRow(w, QStringLiteral("收据"));
            QTest::mouseClick(w.BitBtn1, Qt::LeftButton);
        }
        printing::setBillOutput(saved);
        QCOMPARE(m_messages->count(), 0);
        QCOMPARE(QFileInfo(designedFile).fileName(), QStringLiteral("ss_sale1.fr3"));
    }

    void commandIsForAdministratorsOnly_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("allowed");
        QTest::addRow("administrator") << "系统管理员" << true;
        QTest::addRow("collector") << "收费员" << false;
    }

    void commandIsForAdministratorsOnly()
    {
        QFETCH(QString, role);
        QFETCH(bool, allowed);
        // Has to run before the window factory is asked for below. It also installs the designer
        // that the last check looks for.
        RegisterPrintStyleWindows();
        const mainwindow::MainCommand* command = mainwindow::FindCommand(QStringLiteral("N160"));
        QVERIFY(command);
        const QString saved = OperatorRole;
        // The role is global, so it is changed for this one call and put back before any check can
        // end the test.
        OperatorRole = role;
        const QString refusal = mainwindow::GateRefusal(*command);
        OperatorRole = saved;
        // An empty refusal text means the command is allowed.
        QCOMPARE(refusal.isEmpty(), allowed);
        if (!allowed)
            QVERIFY(refusal.contains(QStringLiteral("操作被阻止")));
        const mainwindow::WindowFactory factory = mainwindow::CommandWindowFactory(QStringLiteral("N160"));
        QVERIFY(factory);
        // Created without a parent, so the unique_ptr owns the window and deletes it. The saved
        // role is back by now: this checks which window the command opens, not who may open it.
        std::unique_ptr<QWidget> window(factory(nullptr));
        QVERIFY(qobject_cast<TForm_PR_PrintConfig*>(window.get()));
        // Design mode of the print routines now opens the designer.
        QVERIFY(printing::billOutput().designer);
    }

    void escapeAndExitClose()
    {
        TForm_PR_PrintConfig w;
        w.show();
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(!w.isVisible());
        // Closing has only hidden the window, which lives on the stack, so the same one can be
        // shown again to try the exit button.
        w.show();
        QTest::mouseClick(w.BitBtn3, Qt::LeftButton);
        QVERIFY(!w.isVisible());
    }
};

QTEST_MAIN(TestPrintConfig)
#include "tst_print_config.moc"
