// Column layouts against a real server: the factory rows of every grid name,
// the readers' choice between the server's rows and the local ones, and the
// layout dialog's checks, save, restore and failed save, a save whose
// reply is lost, a restore whose local reset fails and a failed read.
#include "client/common/globals.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_error.h"
#include "client/connection/server_methods_client.h"
#include "client/connection/share_dm.h"
#include "client/layout/column_layout.h"
#include "client/system/grid_config.h"
#include "client_support/client_session.h"
#include "client_support/session_test.h"
#include "support/message_recorder.h"

#include <QHash>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>
#include <memory>

using testsupport::ClientSession;
using testsupport::MessageRecorder;

namespace {

// Each name becomes one data row of everyGridNameHasFactoryRows, so a grid added here is checked
// against the local g_config without further code.
const QStringList kGridNames{"房间目录查询主表", "交款单位查询主表", "交费提醒查询主表", "退房提醒查询主表",
                             "生日提醒查询主表", "服务项目主表",     "单据查询主表",     "服务查询主表",
                             "服务录入明细",     "票据管理主表",     "票据管理明细",     "我的票据查询主表",
                             "单据明细",         "服务明细",         "单据汇总",         "服务汇总0",
                             "服务汇总1",        "服务汇总2",        "单据录入明细",     "单据录入打印明细"};

// QTableWidget returns a null item for a cell that was never filled, so a missing cell and an
// empty one both read as an empty string here.
QString cell(TForm_XT_GridConfig& d, int row, int column)
{
    return d.StringGrid1->item(row, column) ? d.StringGrid1->item(row, column)->text() : QString();
}

// Rows are found by the default caption in column 0, which an edit of caption, width or order
// leaves alone. A fixed row number would not do, because the rows move once an order is changed.
// Gives -1 when no row matches.
int rowOf(TForm_XT_GridConfig& d, const QString& defaultCaption)
{
    for (int r = 0; r < d.StringGrid1->rowCount(); ++r)
        if (cell(d, r, 0) == defaultCaption)
            return r;
    return -1;
}

// Columns 1, 2 and 3 are caption, width and order. The text goes straight into the item without
// opening the cell editor, so the editor's length limit does not apply. The caption must exist:
// rowOf's -1 would give a null item to write to.
void setCell(TForm_XT_GridConfig& d, const QString& defaultCaption, int column, const QString& text)
{
    d.StringGrid1->item(rowOf(d, defaultCaption), column)->setText(text);
}

} // namespace

class TestColumnLayout : public testsupport::SessionTest
{
    Q_OBJECT
private:
    // The field list is pasted into the statement while the grid name is bound as a parameter.
    // Rows come in display order, with recid deciding between equal colno values, so index 0 is
    // the leftmost column.
    QList<QStringList> localRows(const QString& grid, const QString& fields)
    {
        return m_session->localRows(
            QStringLiteral("select %1 from g_config where gridname=? order by colno asc,recid asc")
                .arg(fields),
            {grid});
    }

    // The grid name and title are set before show(), since the dialog reads its rows while
    // opening. The caller owns the dialog, so LayoutChanged can still be read after a successful
    // save has hidden it.
    std::unique_ptr<TForm_XT_GridConfig> openDialog(const QString& grid)
    {
        auto d = std::make_unique<TForm_XT_GridConfig>();
        d->GridName = grid;
        d->GridTitle = DefaultGridTitle(grid);
        d->show();
        return d;
    }

    // Each row holds default caption, caption, width and order, at indexes 0 to 3. Sorting by
    // lvcfgid and not by colno means two readings compare equal only when the same rows are stored
    // in the same sequence.
    QList<QStringList> serverLayout(const QString& grid)
    {
        return m_session->rows("xt_lvcfg", "defaultcaption,colcaption,colwidth,colno",
                               "gridname='" + grid + "'", "lvcfgid asc");
    }

    // Hidden columns count too. Zero means that the grid has no shared layout, which is the state
    // a restore leaves behind.
    int serverRowCount(const QString& grid)
    {
        return m_session->rows("xt_lvcfg", "lvcfgid", "gridname='" + grid + "'").size();
    }

private slots:
    void everyGridNameHasFactoryRows_data()
    {
        QTest::addColumn<QString>("grid");
        for (const QString& g : kGridNames)
            QTest::newRow(qPrintable(g)) << g;
    }

    void everyGridNameHasFactoryRows()
    {
        QFETCH(QString, grid);
        // Indexes used below: 0 colname, 1 colcaption, 2 colwidth, 3 defaultcaption, 4
        // defaultwidth, 5 colno, 6 defaultcolno.
        const QList<QStringList> rows =
            localRows(grid, "colname,colcaption,colwidth,defaultcaption,defaultwidth,colno,defaultcolno");
        QVERIFY(!rows.isEmpty());
        QSet<QString> defaults;
        bool anyShown = false;
        for (const QStringList& r : rows) {
            QVERIFY2(!r[0].isEmpty() && !r[1].isEmpty(), qPrintable(r.join(',')));
            QCOMPARE(r[1], r[3]); // factory state: caption = default caption
            QCOMPARE(r[2], r[4]);
            QCOMPARE(r[5], r[6]);
            // A factory width is positive or exactly -1 for hidden. A width of 0 fails, and so
            // does text that is no number, because toInt() turns it into 0.
            QVERIFY2(r[2].toInt() > 0 || r[2] == "-1", qPrintable(r.join(',')));
            anyShown = anyShown || r[2].toInt() > 0;
            // The default caption works as the key of a row within its grid: with a repeat, rowOf
            // would stop at the first match and the second row could not be reached.
            QVERIFY2(!defaults.contains(r[3]), qPrintable("repeated default caption " + r[3]));
            defaults.insert(r[3]);
        }
        QVERIFY(anyShown);
    }

    void entryGridsHoldWhatTheFramesLookUp()
    {
        QList<QStringList> entry = localRows("单据录入明细", "defaultcaption,colno,colwidth");
        QCOMPARE(entry.size(), 8);
        // The width is compared with itself, so this line fixes only the caption and the order of
        // the first row. The next line asks that the width be positive.
        QCOMPARE(entry[0], QStringList({"项目", "0", entry[0][2]}));
        QVERIFY(entry[0][2].toInt() > 0);
        QStringList captions;
        for (const QStringList& r : entry)
            captions << r[0];
        // Together with 项目 these seven captions account for the eight rows counted above, so an
        // extra or renamed row fails one of the checks.
        for (const char* c : {"上月计数", "本月计数", "电表倍率", "实用", "单价", "金额", "备注"})
            QVERIFY(captions.contains(QString::fromUtf8(c)));

        QStringList items;
        for (const QStringList& r : localRows("单据录入打印明细", "defaultcaption"))
            items << r[0];
        QCOMPARE(items.size(), 34);
        // The list has 34 different captions and the grid has 34 rows, so the two checks together
        // demand exactly this set, in whatever order.
        for (const char* c :
             {"房间地址",     "交款单位",    "交款人",          "联系电话",        "收款人",
              "收款方式",     "房间面积",    "公摊用户数",      "业务部门",        "备注",
              "wifi信息",     "押金",        "房租费",          "管理费",          "卫生费",
              "网络费",       "电视费",      "暖气费",          "停车包月费",      "厨房租赁费",
              "其它费用",     "电费1(度)",   "电费2(度)",       "水费1(吨)",       "水费2(吨)",
              "热水费1(吨)",  "热水费2(吨)", "燃气费1(立方米)", "燃气费2(立方米)", "公摊电费(度)",
              "公摊水费(吨)", "公摊电梯费",  "污水处理费",      "生活垃圾清理费"})
            QVERIFY2(items.contains(QString::fromUtf8(c)), c);

        QList<QStringList> service = localRows("服务录入明细", "defaultcaption,colno,colname");
        QCOMPARE(service[0], QStringList({"序", "0", "colno"}));
        QCOMPARE(service.size(), 10);
    }

    void localFallbackAndSkippedColnoRow()
    {
        ListColumnLayout layout;
        QVERIFY(ReadListColumns("房间目录查询主表", "adrid,tablecode,useflag", &layout));
        // The caller's own fields come first and the column names follow. Nothing is merged:
        // tablecode is in both parts and appears twice.
        QVERIFY(layout.fieldList.startsWith("adrid,tablecode,useflag,tablecode,name,"));
        QCOMPARE(layout.columns.value(0).colcaption, QString("房间编号"));
        for (const TListColumnCfg& c : layout.columns)
            QVERIFY(c.colwidth > 0);

        // The same layout object is passed again, so the call must replace the columns and field
        // list left from the first grid.
        QVERIFY(ReadListColumns("服务录入明细", "serviceid,servicedetailid", &layout));
        QVERIFY(!layout.fieldList.contains("colno"));
        // The first local row of this grid has the colname colno. The reader skips it, which makes
        // the second row, tablecode, the first column.
        QCOMPARE(layout.columns.value(0).colname, QString("tablecode"));
    }

    void failedServerReadGivesNoColumns()
    {
        // The copy keeps the connection object while the global is empty. It is put back before
        // the first check, because a failing QVERIFY returns at once and would leave the following
        // tests without a server.
        auto proxy = ServerProxy;
        ServerProxy.reset();
        ListColumnLayout layout;
        const bool ok = ReadListColumns("房间目录查询主表", "adrid,tablecode,useflag", &layout);
        ServerProxy = proxy;
        QVERIFY(!ok);
        // A failed read is kept apart from a server without rows: the local rows are not used, and
        // the field list stays at what the caller passed in.
        QVERIFY(layout.columns.isEmpty());
        QCOMPARE(layout.fieldList, QString("adrid,tablecode,useflag"));
    }

    void dialogShowsTheLocalRows()
    {
        auto d = openDialog("服务汇总1");
        QCOMPARE(d->windowTitle(), QString("服务汇总表格列配置(如不显示某些字段可将宽度设置为-1)"));
        // No layout for this grid is on the server here, so the six rows come from g_config.
        QCOMPARE(d->StringGrid1->rowCount(), 6);
        QCOMPARE(cell(*d, 0, 0), QString("编号"));
        QCOMPARE(cell(*d, 0, 2), QString("90"));
        // Column 0 is the key by which rows are found, so the operator must not be able to edit
        // it.
        QVERIFY(!(d->StringGrid1->item(0, 0)->flags() & Qt::ItemIsEditable));
    }

    void saveRefusesBadRows_data()
    {
        QTest::addColumn<QString>("grid");
        QTest::addColumn<QString>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // 数量 is not the first row of the grid, so this case shows that the check goes on past the
        // first row.
        QTest::newRow("empty caption in a later row") << "服务汇总1"
                                                      << "数量" << 1 << ""
                                                      << "保存失败！列名(数量)不能为空！";
        QTest::newRow("width of letters") << "服务汇总1"
                                          << "单位" << 2 << "ab"
                                          << "保存失败！列名(单位)的列宽必须为整数！";
        // -1 is the lowest width accepted, and it means hidden. -2 is a whole number, so it passes
        // the integer check and is stopped by this separate rule.
        QTest::newRow("width below -1") << "服务汇总1"
                                        << "单位" << 2 << "-2"
                                        << "保存失败！列名(单位)若不显示其列宽必须等于”-1“！";
        QTest::newRow("order of letters") << "服务汇总1"
                                          << "单位" << 3 << "x"
                                          << "保存失败！列名(单位)的顺序必须为整数！";
        // A width of -1 is allowed for ordinary columns. In this grid the 项目 row has stricter
        // rules: it must stay visible and keep order 0.
        QTest::newRow("项目 hidden") << "单据录入明细"
                                     << "项目" << 2 << "-1"
                                     << "保存失败！列名(项目)的列宽必须大于“0”！";
        QTest::newRow("项目 moved") << "单据录入明细"
                                    << "项目" << 3 << "3"
                                    << "保存失败！列名(项目)的顺序必须为“0”！";
        // A width of 0 hides a column just as -1 does, so it is refused for a row that has to be
        // shown.
        QTest::newRow("序 hidden") << "服务录入明细"
                                   << "序" << 2 << "0"
                                   << "保存失败！列名(序)的列宽必须大于“0”！";
    }

    void saveRefusesBadRows()
    {
        QFETCH(QString, grid);
        QFETCH(QString, row);
        QFETCH(int, column);
        QFETCH(QString, text);
        QFETCH(QString, message);
        // All fields are captured, so a change to any of them by a refused save would show up in
        // the comparison at the end.
        const QList<QStringList> before = localRows(grid, "*");
        auto d = openDialog(grid);
        setCell(*d, row, column, text);
        QTest::mouseClick(d->BitBtn1, Qt::LeftButton);
        // The whole list is compared: a refused save gives one message and stops, without a second
        // one from a later check.
        QCOMPARE(m_messages->texts(), QStringList{message});
        QVERIFY(d->isVisible());
        QVERIFY(!d->LayoutChanged);
        QCOMPARE(serverRowCount(grid), 0);
        QCOMPARE(localRows(grid, "*"), before);
    }

    void saveCopiesTheLayoutToTheServer()
    {
        const QString grid = "服务汇总2";
        auto d = openDialog(grid);
        // The apostrophe must reach both databases as plain text, which would fail if it ended a
        // quoted value in a statement.
        setCell(*d, "服务人", 1, "师傅's");
        setCell(*d, "单据数", 2, "0");
        // A negative order is accepted and sorts first: with orders -4, 1 and 2 the row that was
        // last by default becomes the leftmost column.
        setCell(*d, "总金额", 3, "-4");
        QTest::mouseClick(d->BitBtn1, Qt::LeftButton);
        QCOMPARE(m_messages->count(), 0);
        QVERIFY(d->LayoutChanged);
        QVERIFY(!d->isVisible());

        const QList<QStringList> server = m_session->rows(
            "xt_lvcfg",
            "colname,colcaption,colwidth,alignment,colno,defaultcaption,defaultwidth,defaultcolno",
            "gridname='" + grid + "'", "colno asc,lvcfgid asc");
        QCOMPARE(server.size(), 3);
        // Only the order differs from the default here: -4 is stored beside the default 3, and the
        // default stays as it was so that a restore has something to go back to.
        QCOMPARE(server[0], QStringList({"totalamt", "总金额", "100", "1", "-4", "总金额", "100", "3"}));
        QCOMPARE(server[1], QStringList({"fwrname", "师傅's", "120", "0", "1", "服务人", "120", "1"}));
        QCOMPARE(server[2], QStringList({"billqty", "单据数", "0", "1", "2", "单据数", "80", "2"}));
        // The local rows are sorted by colno as well, so 总金额 with -4 takes index 0 and the renamed
        // row is found at index 1.
        QCOMPARE(localRows(grid, "colcaption,colwidth,colno").value(1), QStringList({"师傅's", "120", "1"}));

        // Every reader now takes the server's rows: the hidden one is left out.
        ListColumnLayout layout;
        QVERIFY(ReadListColumns(grid, "", &layout));
        // Three rows are stored but 单据数 has width 0, which leaves two columns, totalamt first.
        QCOMPARE(layout.columns.size(), 2);
        QCOMPARE(layout.columns[0].colname, QString("totalamt"));
        QVector<ColumnLayoutRow> all;
        QVERIFY(ReadColumnLayoutRows(grid, &all));
        // This lookup goes from the default caption to the one in use, so code can keep asking for
        // 服务人 after an operator has renamed it.
        QCOMPARE(LayoutCaption(all, "服务人"), QString("师傅's"));

        // The dialog shows the server's rows next time; restoring brings the factory layout back.
        auto again = openDialog(grid);
        QCOMPARE(cell(*again, 0, 0), QString("总金额"));
        QTest::mouseClick(again->BitBtn2, Qt::LeftButton);
        QCOMPARE(m_messages->lastText(), QString("恢复成功！"));
        QVERIFY(again->isVisible());
        QVERIFY(again->LayoutChanged);
        QCOMPARE(serverRowCount(grid), 0);
        // The open dialog reloads after a restore: its first row changes from 总金额 back to 服务人
        // without being reopened.
        QCOMPARE(cell(*again, 0, 0), QString("服务人"));
        QCOMPARE(cell(*again, 0, 1), QString("服务人"));
        QCOMPARE(localRows(grid, "colcaption,colwidth,colno"),
                 QList<QStringList>({{"服务人", "120", "1"}, {"单据数", "80", "2"}, {"总金额", "100", "3"}}));
    }

    // Two administrators on one grid: B's dialog was read before A saved.
    // B's save, a whole copy from that reading, would undo A's caption: it
    // is refused and B's dialog shows the layout as stored; saved from
    // that, B's change goes beside A's.
    void saveFromAnOldReadingIsRefused()
    {
        const QString grid = "服务汇总2";
        // Each call reads the server again, so the checks before and after B's second save see the
        // rows stored at that moment.
        auto captions = [&] {
            QHash<QString, QString> byDefault;
            for (const QStringList& row : serverLayout(grid))
                byDefault.insert(row.value(0), row.value(1));
            return byDefault;
        };
        // Both dialogs must be open before either saves, so that they start from the same reading.
        auto b = openDialog(grid);
        auto a = openDialog(grid);
        setCell(*a, "服务人", 1, "甲的服务人");
        QTest::mouseClick(a->BitBtn1, Qt::LeftButton);
        QVERIFY(a->LayoutChanged);

        setCell(*b, "单据数", 1, "乙的单据数");
        QTest::mouseClick(b->BitBtn1, Qt::LeftButton);
        QCOMPARE(m_messages->texts(), QStringList{"表格列配置已被其他操作员修改，请重新读取后再改！"});
        QVERIFY(b->isVisible());
        QVERIFY(!b->LayoutChanged);
        QCOMPARE(captions().value("服务人"), QString("甲的服务人"));
        QCOMPARE(captions().value("单据数"), QString("单据数"));
        QCOMPARE(cell(*b, rowOf(*b, "服务人"), 1), QString("甲的服务人"));
        // The refusal reloads B's grid and drops the edit B had made, so the caption has to be
        // entered again below.
        QCOMPARE(cell(*b, rowOf(*b, "单据数"), 1), QString("单据数"));

        setCell(*b, "单据数", 1, "乙的单据数");
        QTest::mouseClick(b->BitBtn1, Qt::LeftButton);
        QVERIFY(b->LayoutChanged);
        QCOMPARE(captions().value("服务人"), QString("甲的服务人"));
        QCOMPARE(captions().value("单据数"), QString("乙的单据数"));
        // Still the one message of the refusal: the second save went through without a word.
        QCOMPARE(m_messages->count(), 1);

        auto restore = openDialog(grid);
        QTest::mouseClick(restore->BitBtn2, Qt::LeftButton);
        QCOMPARE(serverRowCount(grid), 0);
    }

    void serverRowsAllHiddenFallBackToLocal()
    {
        const QString grid = "服务汇总0";
        auto d = openDialog(grid);
        // Every row gets -1, which the checks on saving accept for this grid, so a layout without
        // a visible column can be stored.
        for (int r = 0; r < d->StringGrid1->rowCount(); ++r)
            d->StringGrid1->item(r, 2)->setText("-1");
        QTest::mouseClick(d->BitBtn1, Qt::LeftButton);
        QCOMPARE(serverRowCount(grid), 3);
        // Locally hidden too: no columns anywhere...
        ListColumnLayout layout;
        QVERIFY(ReadListColumns(grid, "k", &layout));
        QCOMPARE(layout.columns.size(), 0);
        // ...until the local rows show again while the server's stay hidden.
        m_session->execLocal("update g_config set colwidth=defaultwidth where gridname=?", {grid});
        // The server still holds its three rows, all hidden. A layout with nothing to show counts
        // as none, so the reader turns to the local rows, whose widths are positive again.
        QVERIFY(ReadListColumns(grid, "k", &layout));
        QCOMPARE(layout.columns.size(), 3);
        QCOMPARE(layout.fieldList, QString("k,adrname,billqty,totalamt"));
        auto restore = openDialog(grid);
        QTest::mouseClick(restore->BitBtn2, Qt::LeftButton);
        QCOMPARE(serverRowCount(grid), 0);
    }

    void failedSaveLeavesNoPartialLayout()
    {
        const QString grid = "票据管理明细";
        // A shared layout exists first.
        auto first = openDialog(grid);
        // Saving without an edit still copies the whole layout, so the server now has all six
        // rows.
        QTest::mouseClick(first->BitBtn1, Qt::LeftButton);
        QCOMPARE(serverRowCount(grid), 6);
        const QList<QStringList> sharedBefore = serverLayout(grid);
        const QList<QStringList> before = localRows(grid, "*");

        auto d = openDialog(grid);
        // Set directly on the item, since typing into the cell would be cut at 50 characters and
        // the server would never see the 60.
        setCell(*d, "使用日期", 1, QString(60, QChar(0x5B57))); // longer than the server keeps
        // A second edit that is valid by itself: it must not be stored either when another row is
        // refused.
        setCell(*d, "票据号", 1, "号码");
        QTest::mouseClick(d->BitBtn1, Qt::LeftButton);
        // The server's reason, with the row it is about.
        QCOMPARE(m_messages->lastText(), QString("保存失败！列名(使用日期)colcaption内容太长！"));
        QVERIFY(d->isVisible());
        QVERIFY(!d->LayoutChanged);
        // Neither a partial copy on the server nor a changed local layout:
        // every client keeps the layout shared before.
        QCOMPARE(serverLayout(grid), sharedBefore);
        QCOMPARE(localRows(grid, "*"), before);
        // The shared request and reply buffers must be empty after the failure, so that nothing of
        // this save is left for the next call.
        QVERIFY(RequestArray.isNull() && ReplyArray.isNull());
    }

    void lostReplyLeavesAWholeLayout()
    {
        // The server stores the new layout and dies before it answers: every
        // client then reads the whole new layout, never none or a part.
        const QString grid = "票据管理主表";
        auto first = openDialog(grid);
        QTest::mouseClick(first->BitBtn1, Qt::LeftButton);
        const QList<QStringList> old = serverLayout(grid);
        QVERIFY(old.size() > 2);

        // The shorter window is set before the reply is lost. The click below then returns with
        // the outcome unknown, while the kept write is settled later.
        ShareDM1->ShareConn.setResendWindowMs(1500);
        auto d = openDialog(grid);
        for (int r = 0; r < d->StringGrid1->rowCount(); ++r)
            d->StringGrid1->item(r, 1)->setText(QStringLiteral("新%1").arg(r));
        // The server is restarted only after the dialog has read its rows, so the write that meets
        // the fault is the save.
        restartServer("write-after-commit");
        QTest::mouseClick(d->BitBtn1, Qt::LeftButton);
        // The faulty server must have exited before a new one is started in its place.
        QTRY_VERIFY(!m_session->server().isRunning());
        restartServer(QByteArray());
        QVERIFY(d->isVisible());
        QVERIFY(!d->LayoutChanged);
        QCOMPARE(m_messages->texts(), QStringList{connection::kOutcomeUnknownText});

        const QList<QStringList> now = serverLayout(grid);
        // The same number of rows, together with a new caption in every one, shows that the layout
        // was stored whole.
        QCOMPARE(now.size(), old.size());
        for (int r = 0; r < now.size(); ++r)
            QVERIFY2(now[r][1].startsWith(QStringLiteral("新")), qPrintable(now[r].join(',')));
        // The client settles the kept write and tells its outcome once.
        QTRY_VERIFY_WITH_TIMEOUT((serverAnswered(), m_messages->texts().size() == 2), 20000);
        QCOMPARE(
            m_messages->lastText(),
            QStringLiteral("服务器已核对此前未能确认结果的操作：表格列配置“%1”的保存已经完成。").arg(grid));
        QCOMPARE(serverLayout(grid), now);
        // Settled as done, the save writes this workstation's rows too: they
        // say what every other client now shows.
        QTRY_VERIFY_WITH_TIMEOUT(
            localRows(grid, "colcaption").value(0).value(0).startsWith(QStringLiteral("新")), 20000);
        for (const QStringList& row : localRows(grid, "colcaption"))
            QVERIFY2(row.value(0).startsWith(QStringLiteral("新")), qPrintable(row.join(',')));
    }

    // 恢复默认 removes the server's rows and its answer is lost: once the
    // client settles it as done, this workstation's rows are put back to
    // their factory values too.
    void lostRestoreResetsTheLocalRowsWhenSettled()
    {
        const QString grid = "服务明细";
        auto first = openDialog(grid);
        // Changed captions are saved first, so that the local rows differ from their defaults and
        // a later reset can be seen.
        for (int r = 0; r < first->StringGrid1->rowCount(); ++r)
            first->StringGrid1->item(r, 1)->setText(QStringLiteral("旧%1").arg(r));
        QTest::mouseClick(first->BitBtn1, Qt::LeftButton);
        QVERIFY(serverRowCount(grid) > 0);
        QVERIFY(localRows(grid, "colcaption").value(0).value(0).startsWith(QStringLiteral("旧")));

        ShareDM1->ShareConn.setResendWindowMs(1500);
        auto d = openDialog(grid);
        restartServer("write-after-commit");
        QTest::mouseClick(d->BitBtn2, Qt::LeftButton);
        QTRY_VERIFY(!m_session->server().isRunning());
        restartServer(QByteArray());
        QCOMPARE(m_messages->texts(), QStringList{connection::kOutcomeUnknownText});
        // The server's rows are already gone, yet the dialog reports no change, because at this
        // point the client does not know whether the removal took place.
        QVERIFY(!d->LayoutChanged);
        QCOMPARE(serverRowCount(grid), 0);

        QTRY_VERIFY_WITH_TIMEOUT((serverAnswered(), m_messages->texts().size() == 2), 20000);
        QCOMPARE(
            m_messages->lastText(),
            QStringLiteral("服务器已核对此前未能确认结果的操作：表格列配置“%1”的清除已经完成。").arg(grid));
        // Waiting for the first row to lose its 旧 prefix shows that the reset has begun to take
        // effect. The loop below then checks that every row has its default caption.
        QTRY_VERIFY_WITH_TIMEOUT(
            !localRows(grid, "colcaption").value(0).value(0).startsWith(QStringLiteral("旧")), 20000);
        for (const QStringList& row : localRows(grid, "colcaption,defaultcaption"))
            QCOMPARE(row.value(0), row.value(1));
    }

    // A caption cell takes no more than xt_lvcfg.colcaption holds.
    void captionCellTakesAtMostItsColumn()
    {
        auto d = openDialog("服务汇总1");
        QTableWidgetItem* item = d->StringGrid1->item(rowOf(*d, "数量"), 1);
        d->StringGrid1->setCurrentItem(item);
        // The editor exists only while a cell is being edited, so it has to be opened before the
        // QLineEdit can be found among the table's children.
        d->StringGrid1->editItem(item);
        auto* line = d->StringGrid1->findChild<QLineEdit*>();
        QVERIFY(line);
        // With the old caption selected the typed text replaces it. Of the 60 letters typed, the
        // first 50 stay.
        line->selectAll();
        QTest::keyClicks(line, QString(60, QLatin1Char('a')));
        QCOMPARE(line->text().size(), 50);
    }

    // The server takes the new layout and this workstation's rows cannot be
    // written: the operator is told which half did not apply, and the list
    // reads its layout again (every client, this one too, reads the server's).
    void saveWithALocalFailureNamesTheHalf()
    {
        const QString grid = "单据汇总";
        auto d = openDialog(grid);
        for (int r = 0; r < d->StringGrid1->rowCount(); ++r)
            d->StringGrid1->item(r, 1)->setText(QStringLiteral("改%1").arg(r));
        // The trigger aborts each update of this grid's local rows and leaves reads and other
        // grids alone. It is dropped right after the click, before the checks, so that a failing
        // check cannot leave the local rows locked.
        m_session->execLocal("create trigger lock_layout before update on g_config "
                             "when old.gridname='单据汇总' begin select raise(abort,'配置文件只读'); end");
        QTest::mouseClick(d->BitBtn1, Qt::LeftButton);
        m_session->execLocal("drop trigger lock_layout");
        QCOMPARE(m_messages->count(), 1);
        QVERIFY2(m_messages->lastText().startsWith(QStringLiteral("新的表格列配置已保存到服务器")),
                 qPrintable(m_messages->lastText()));
        // The trigger's own text has to be in the message, so the operator sees the cause as well
        // as the half that failed.
        QVERIFY2(m_messages->lastText().contains("配置文件只读"), qPrintable(m_messages->lastText()));
        // True although the save was only half applied: readers prefer the server's rows, and
        // those did change.
        QVERIFY(d->LayoutChanged);
        const QList<QStringList> server = serverLayout(grid);
        QVERIFY(!server.isEmpty());
        for (const QStringList& row : server)
            QVERIFY2(row[1].startsWith(QStringLiteral("改")), qPrintable(row.join(',')));
        auto restore = openDialog(grid);
        QTest::mouseClick(restore->BitBtn2, Qt::LeftButton);
        QCOMPARE(serverRowCount(grid), 0);
    }

    void restoreWithALocalFailureStillChangesTheLayout()
    {
        // This workstation's rows cannot be written, the server's are gone:
        // the list that opened the dialog must read its layout again.
        const QString grid = "我的票据查询主表";
        auto first = openDialog(grid);
        QTest::mouseClick(first->BitBtn1, Qt::LeftButton);
        QVERIFY(serverRowCount(grid) > 0);
        m_session->execLocal(
            "create trigger lock_layout before update on g_config "
            "when old.gridname='我的票据查询主表' begin select raise(abort,'配置文件只读'); end");
        // The trigger blocks updates only, so the dialog still opens normally and the restore is
        // the step that fails.
        auto d = openDialog(grid);
        QTest::mouseClick(d->BitBtn2, Qt::LeftButton);
        m_session->execLocal("drop trigger lock_layout");
        QCOMPARE(serverRowCount(grid), 0);
        QVERIFY(d->LayoutChanged);
        QCOMPARE(m_messages->count(), 1);
        QVERIFY2(m_messages->lastText().contains("配置文件只读"), qPrintable(m_messages->lastText()));
        // The dialog stays open after a restore, here with a failed local half just as after a
        // complete one.
        QVERIFY(d->isVisible());
    }

    void failedReadOffersNoSave()
    {
        const QString grid = "服务汇总1";
        auto proxy = ServerProxy;
        ServerProxy.reset();
        // The connection is missing only while the dialog opens, so its first read is what fails.
        auto d = openDialog(grid);
        ServerProxy = proxy;
        QCOMPARE(m_messages->texts(), QStringList{"查询失败！"});
        // No rows of this workstation stand in for the office's layout.
        QCOMPARE(d->StringGrid1->rowCount(), 0);
        QVERIFY(!d->BitBtn1->isEnabled());
        // Clicking a disabled button does nothing, so the count below also confirms that no write
        // reached the server.
        QTest::mouseClick(d->BitBtn1, Qt::LeftButton);
        QCOMPARE(serverRowCount(grid), 0);
        QVERIFY(!d->LayoutChanged);
        // A read that works offers 保存 again.
        d->LoadGridConfig();
        QVERIFY(d->BitBtn1->isEnabled());
        QCOMPARE(d->StringGrid1->rowCount(), 6);
    }

    void saveRefusesACopyThisWorkstationCannotBuild_data()
    {
        QTest::addColumn<QString>("local"); // what this workstation's rows are made
        QTest::addColumn<QString>("told");
        // The rows are renamed and not deleted: a lookup by grid name finds none, and the test can
        // still put them back.
        QTest::newRow("no rows of the grid")
            << "update g_config set gridname='生日提醒查询主表_aside' where gridname='生日提醒查询主表'"
            << "保存失败！\r\n原因：本机的配置文件中没有“生日提醒查询主表”的表格列配置！";
        // Only the row with the lowest recid gets the prefix, so one caption on the server has no
        // local partner. The %1 is filled in by the test, which reads that caption before changing
        // it.
        QTest::newRow("another default caption")
            << "update g_config set defaultcaption='旧'||defaultcaption where gridname='生日提醒查询主表' "
               "and recid=(select min(recid) from g_config where gridname='生日提醒查询主表')"
            << "保存失败！\r\n原因：本机的配置文件中没有列名(%1)，其修改无法保存！";
    }

    // The office's layout is on the server; this workstation's rows lack
    // the grid, or name a row otherwise. 保存 would replace the office's
    // rows with an empty or an unedited copy: it refuses and says why, the
    // server keeps its rows and the dialog stays open.
    void saveRefusesACopyThisWorkstationCannotBuild()
    {
        QFETCH(QString, local);
        QFETCH(QString, told);
        const QString grid = "生日提醒查询主表";
        auto first = openDialog(grid);
        QTest::mouseClick(first->BitBtn1, Qt::LeftButton);
        const QList<QStringList> shared = serverLayout(grid);
        QVERIFY(!shared.isEmpty());
        const QList<QStringList> factory = localRows(grid, "*");
        // Ordered by recid and not by colno, so that it picks the same row as min(recid) in the
        // data.
        const QString firstCaption =
            m_session
                ->localRows("select defaultcaption from g_config where gridname=? order by recid asc limit 1",
                            {grid})
                .value(0)
                .value(0);

        m_session->execLocal(local);
        auto d = openDialog(grid);
        // The rows come from the server, so the dialog looks complete even when the local grid is
        // missing. The mismatch is met only on saving.
        QCOMPARE(d->StringGrid1->rowCount(), shared.size());
        for (int r = 0; r < d->StringGrid1->rowCount(); ++r)
            d->StringGrid1->item(r, 1)->setText(QStringLiteral("改%1").arg(r));
        m_messages->clear();
        QTest::mouseClick(d->BitBtn1, Qt::LeftButton);
        // Results are collected first and compared at the end, so that the local rows and the
        // server are put back even when one of them is wrong.
        const QStringList texts = m_messages->texts();
        const QList<QStringList> server = serverLayout(grid);
        const bool visible = d->isVisible();
        const bool changed = d->LayoutChanged;
        // Both repairs run for both cases, and the one that does not apply matches no row. The
        // second cuts the one-character prefix, since substr(…,2) starts at the second character.
        m_session->execLocal("update g_config set gridname='生日提醒查询主表' "
                             "where gridname='生日提醒查询主表_aside'");
        m_session->execLocal("update g_config set defaultcaption=substr(defaultcaption,2) "
                             "where gridname='生日提醒查询主表' and defaultcaption like '旧%'");
        QCOMPARE(localRows(grid, "*"), factory);
        auto restore = openDialog(grid);
        QTest::mouseClick(restore->BitBtn2, Qt::LeftButton);
        QCOMPARE(serverRowCount(grid), 0);

        // Only the second case has a placeholder. Calling arg() on a text without one would make
        // Qt print a warning.
        QCOMPARE(texts, QStringList{told.contains("%1") ? told.arg(firstCaption) : told});
        QCOMPARE(server, shared);
        QVERIFY(visible);
        QVERIFY(!changed);
    }

    void lostConnectionAtRestore()
    {
        // Opened while the connection still works, so that the restore alone meets the missing
        // server.
        auto d = openDialog("服务汇总1");
        auto proxy = ServerProxy;
        ServerProxy.reset();
        QTest::mouseClick(d->BitBtn2, Qt::LeftButton);
        ServerProxy = proxy;
        // Nothing was sent: the operator is told why.
        QCOMPARE(m_messages->lastText(), QString("恢复失败！\r\n未连接服务器"));
        QVERIFY(!d->LayoutChanged);
    }

    void nonAdministratorIsRefused()
    {
        // The role is a global, so it is put back before the checks: a failing one would otherwise
        // leave later tests without administrator rights.
        const QString role = OperatorRole;
        OperatorRole = "收款人";
        const bool changed = RunGridConfigDialog(nullptr, "房间目录查询主表");
        OperatorRole = role;
        QVERIFY(!changed);
        QVERIFY(m_messages->lastText().startsWith("操作被阻止！"));
    }
};

// Supplies main() with a QApplication, which the widgets need, and runs the private slots in the
// order they are declared, calling a slot once for each row of its _data function.
QTEST_MAIN(TestColumnLayout)
#include "tst_column_layout.moc"
