// Takes the pictures of the operator's manual (resources/help/images) from
// the real windows, offscreen, against a real lishu-server with a small
// sample account set. Every window is opened the way the operator opens it
// (its menu item, its button), so that a picture shows what the menu gives.
// Run by scripts/help-screenshots, not by the build.
//
//   help-screenshots OUTPUT_FOLDER

#include "client/app/command_windows.h"
#include "client/basedata/goods/category_editor.h"
#include "client/common/globals.h"
#include "client/connection/connect_globals.h"
#include "client/dialogs/conncfg_dialog.h"
#include "client/dialogs/login_dialog.h"
#include "client/import/import_wizard.h"
#include "client/mainwindow/main_form.h"
#include "client/messaging/callboard_editor.h"
#include "client/messaging/sms_send1.h"
#include "client/receipts/books/receipt_issue_dialog.h"
#include "client/receipts/entry/receipt_entry_frame.h"
#include "client/receipts/entry/ss_sale_form.h"
#include "client/receipts/entry/ss_sale_showdetail_frame.h"
#include "client/widgets/paged_list.h"
#include "client_support/client_session.h"
#include "shared/pinyin.h"
#include "support/message_recorder.h"
#include "support/when_shown.h"
#include "tests/client/receipts/books/book_fixture.h"
#include "tests/client/receipts/lists/bill_list_fixture.h"
#include "tests/client/receipts/reports/report_fixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <cstdio>
#include <functional>

namespace {

// Set once by main from the command line before the first picture; shoot joins it with the
// picture's name and adds ".png".
QString g_output;
// fail only counts, so the run goes on after a failure and can report several at once; main turns
// a count above zero into exit code 1.
int g_failures = 0;

// Neither throws nor exits. A caller that cannot go on without the missing thing has to return by
// itself after calling this.
void fail(const QString& text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
    ++g_failures;
}

// Saves the widget as a small PNG: at most 256 colours, which keeps the
// flat colours and text of a window sharp at a fraction of the size.
void shoot(QWidget* widget, const QString& name)
{
    // Handles the events already queued, then keeps the event loop turning for 300 ms, so that
    // layout, painting and short timers started by the last step can finish before the grab.
    QApplication::processEvents();
    QTest::qWait(300);
    // Threshold dithering takes the nearest palette colour for each pixel. A diffusing dither
    // would scatter dots over flat areas, which looks rough and compresses badly.
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_Indexed8,
                                                                  Qt::ThresholdDither | Qt::AvoidDither);
    const QString path = QDir(g_output).filePath(name + QStringLiteral(".png"));
    // For PNG a quality of 0 asks Qt for the strongest compression. The format is lossless, so
    // this costs time but no sharpness.
    if (!image.save(path, "PNG", 0)) {
        fail(QStringLiteral("cannot write %1").arg(path));
        return;
    }
    std::printf("%s %dx%d\n", qPrintable(path), image.width(), image.height());
}

// text() returns a copy, so the button itself keeps its mnemonic. Only the ampersand goes:
// "保存(&S)" is compared as "保存(S)", while "&OK" becomes "OK".
QString caption(const QAbstractButton* button)
{
    return button->text().remove(QLatin1Char('&')).trimmed();
}

// The button of `window` that shows `text`, as the operator finds it.
QAbstractButton* button(QWidget* window, const QString& text)
{
    // The search goes through all levels of children and takes the first match. Hidden buttons are
    // skipped, so a window with the same caption on a page that is not in front gives the visible
    // one, and the window has to be shown before the call.
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        if (b->isVisible() && caption(b) == text)
            return b;
    fail(QStringLiteral("no button %1 in %2").arg(text, window->windowTitle()));
    // Callers test for null before they click; the failure is already counted here.
    return nullptr;
}

// A dialog run with exec() is ended through reject(), which makes exec() return to whoever opened
// it. Without that, the `open` call in shootModal would never come back.
void closeWindow(QWidget* window)
{
    if (auto* dialog = qobject_cast<QDialog*>(window))
        dialog->reject();
    else
        window->close();
}

// Runs `open`; the first modal window it shows is photographed once
// `steps` have run on it, then `after` runs (a save, say) and the window
// is closed.
void shootModal(const QString& name, const std::function<void()>& open,
                const std::function<void(QWidget*)>& steps = {},
                const std::function<void(QWidget*)>& after = {})
{
    // Tells "the window came" from "open() returned without one", which look the same to the code
    // after open().
    bool seen = false;
    // Owns the timer of the watch. When this function returns, the timer goes with it, so a watch
    // that found nothing cannot fire later and touch `seen`, `name` or `steps`, which the lambda
    // holds by reference.
    QObject context;
    // The watch must be set before open() is called, because open() blocks inside the dialog's
    // exec(). The timer then fires from that inner event loop, and everything in the lambda runs
    // while open() is still on the stack.
    testsupport::whenModal<QWidget>(
        [&](QWidget* window) {
            seen = true;
            // A window that is not exposed in time counts as a failure, but the steps and the
            // picture still follow.
            if (!QTest::qWaitForWindowExposed(window))
                fail(QStringLiteral("%1: not shown").arg(name));
            if (steps)
                steps(window);
            shoot(window, name);
            if (after)
                after(window);
            // `after` may have closed the window already, as a save button does. It may hide the
            // window but must not delete it, since the pointer is used again here.
            if (window->isVisible())
                closeWindow(window);
        },
        &context);
    // Returns only once the lambda above has closed the window, provided that `open` runs it with
    // exec(). A window that is merely shown would leave the watch no event loop to fire in, and
    // `seen` would stay false.
    open();
    if (!seen)
        fail(QStringLiteral("%1: no window showed").arg(name));
}

// The right-click menu of `window` that holds `action`, opened over it.
void shootMenu(QWidget* window, const QString& action, const QString& name)
{
    // Only menus that are children of the window are found. The text is compared as it stands,
    // with any mnemonic ampersand, unlike the captions in button().
    for (QMenu* menu : window->findChildren<QMenu*>()) {
        for (QAction* a : menu->actions()) {
            if (a->text() != action)
                continue;
            // popup() returns at once, where exec() would block until the menu closed, so the
            // picture can be taken in the next lines without a watch.
            menu->popup(window->mapToGlobal(window->rect().center()));
            if (!QTest::qWaitForWindowExposed(menu))
                fail(QStringLiteral("%1: not shown").arg(name));
            shoot(menu, name);
            menu->hide();
            return;
        }
    }
    fail(QStringLiteral("no menu with %1 in %2").arg(action, window->windowTitle()));
}

// Looks for a menu item first and a toolbar button second, so "N25" and "ToolButton4" go through
// the same call. If the item runs a dialog with exec(), this does not return until the dialog
// closes; such items are passed to shootModal as `open`.
void trigger(TForm_main& main, const char* item)
{
    const QString name = QString::fromLatin1(item);
    if (QAction* action = main.menuItem(name))
        action->trigger();
    else if (QToolButton* b = main.toolButton(name))
        b->click();
    else
        fail(QStringLiteral("no menu item %1").arg(name));
}

// The window of the tab in front.
QWidget* frontWindow(TForm_main& main)
{
    // Takes whichever tab is active at the moment, so call it right after the trigger that opened
    // the tab. It gives null when no tab is open.
    QMdiSubWindow* child = main.MdiClient->currentSubWindow();
    return child ? child->widget() : nullptr;
}

// Opens the tab window of `item` and photographs it.
QWidget* shootTab(TForm_main& main, const char* item, const QString& name)
{
    trigger(main, item);
    QWidget* window = frontWindow(main);
    if (!window) {
        fail(QStringLiteral("%1: no window").arg(name));
        return nullptr;
    }
    shoot(window, name);
    // Handed back so that the caller can open a menu or an editor from the same window; null means
    // the failure is already counted.
    return window;
}

// Opens the window of its own that `item` opens (a reminder list), shoots
// and closes it.
void shootSeparate(TForm_main& main, const char* item, const QString& name)
{
    trigger(main, item);
    const QList<QWidget*> windows = main.separateWindows();
    if (windows.isEmpty()) {
        fail(QStringLiteral("%1: no window").arg(name));
        return;
    }
    // The last window of the list is taken to be the one that the trigger has just opened.
    QWidget* window = windows.last();
    // Leaves a maximised or minimised state first, so that the fixed size set next takes effect.
    window->showNormal();
    window->resize(900, 480);
    shoot(window, name);
    window->close();
}

// Counts calendar days from the current date: on 2024-03-01, today(-1) gives "2024-02-29" and
// today(7) gives "2024-03-08".
QString today(int days = 0)
{
    return QDate::currentDate().addDays(days).toString(QStringLiteral("yyyy-MM-dd"));
}

// A name of the system dictionary or a department, as their editors add it.
void addNamed(const QString& table, const QString& key, const QString& caption, const QString& fields,
              const QString& values)
{
    // `fields` and `values` must match in number and order, and text values bring their own
    // quotes. With the key "unitid" the fourth element reads "unitid<0". An empty first element in
    // the reply means success; otherwise it holds the message.
    const connection::JsonArray reply = ServerProxy->AA_Insert1(
        connection::JsonArray{table, fields, values, key + QStringLiteral("<0"), caption, key});
    if (!reply.text(0).isEmpty())
        fail(QStringLiteral("sample %1 not saved: %2").arg(table, reply.text(0)));
}

// Needs a session that is ready, and runs before the first window opens. The order matters to a
// reader of the data: receipts and bills further down name rooms, units and staff entered before
// them.
void addSamples(testsupport::ClientSession& session)
{
    // The room-import template holds 1号楼101: the sample rooms are others.
    const char* rooms[][4] = {
        {"0101", "A栋101", "800", "35"}, {"0102", "A栋102", "850", "38"}, {"0201", "B栋201", "1200", "60"}};
    // The first row becomes code 0101, name A栋101, its pinyin initials in lower case, fz_amt 800
    // and acreage 35; the other five values are the same for each room. fillReceipt later types a
    // reading of 1350, which is 150 above the d_curqty of 1200 stored here.
    for (const auto& room : rooms)
        session.insertNumbered(
            QStringLiteral("aa_adr"), QStringLiteral("adrid"), QStringLiteral("1"),
            QStringLiteral("tablecode,name,namecode,fz_amt,acreage,gl_amt,d_curqty,d_price,s_curqty,s_price"),
            QStringLiteral("'%1','%2','%3',%4,%5,50,1200,0.8,300,3.5")
                .arg(QString::fromUtf8(room[0]), QString::fromUtf8(room[1]),
                     common::GetPinyinInitials(QString::fromUtf8(room[1])).toLower(),
                     QString::fromUtf8(room[2]), QString::fromUtf8(room[3])));
    // Each unit is due for one reminder: a payment, a birthday, a move-out.
    const QString birthday =
        QDate::currentDate().addDays(2).addYears(-40).toString(QStringLiteral("yyyy-MM-dd"));
    // The last field is a finished assignment for the update below. On 2024-05-10 the three read
    // nextdate='2024-05-09', birthday='1984-05-12' and outdate='2024-05-10'.
    const QString units[][5] = {
        {"0001", "张三", "13800000001", "A栋101", "nextdate='" + today(-1) + "'"},
        {"0002", "李四商贸有限公司", "13800000002", "A栋102", "birthday='" + birthday + "'"},
        {"0003", "王五", "13800000003", "B栋201", "outdate='" + today() + "'"}};
    for (const auto& unit : units) {
        int id = 0;
        // %2 stands twice in the pattern, so the unit's name is also its contact person. The new
        // row's number comes back in `id`, which the update needs to find the row.
        session.insertNumbered(
            QStringLiteral("aa_company"), QStringLiteral("companyid"), QStringLiteral("2"),
            QStringLiteral("tablecode,name,linkman,phone,adr,useflag"),
            QStringLiteral("'%1','%2','%2','%3','%4',0").arg(unit[0], unit[1], unit[2], unit[3]), &id);
        // The date is set in a second step, since each unit fills a different column. An empty
        // answer means that the update went through.
        const QString refused =
            session.update(QStringLiteral("aa_company"), unit[4], QStringLiteral("companyid"), id);
        if (!refused.isEmpty())
            fail(QStringLiteral("sample unit %1: %2").arg(unit[1], refused));
    }
    session.insertNumbered(QStringLiteral("aa_goods"), QStringLiteral("goodsid"), QStringLiteral("6"),
                           QStringLiteral("tablecode,name,namecode,unit_name,price"),
                           QStringLiteral("'0001','上门维修','smwx','次',50"));
    session.insertNumbered(QStringLiteral("aa_goods"), QStringLiteral("goodsid"), QStringLiteral("6"),
                           QStringLiteral("tablecode,name,namecode,unit_name,price"),
                           QStringLiteral("'0002','桶装水','tzs','桶',18"));
    // The same two names that the goods above carry as unit_name.
    for (const char* unit : {"次", "桶"})
        addNamed(QStringLiteral("aa_unit"), QStringLiteral("unitid"), QStringLiteral("单位"),
                 QStringLiteral("name,namecode,defaultflag"),
                 QStringLiteral("'%1','',0").arg(QString::fromUtf8(unit)));
    addNamed(QStringLiteral("aa_chargetype"), QStringLiteral("chargetypeid"), QStringLiteral("方式"),
             QStringLiteral("name,namecode,defaultflag"), QStringLiteral("'现金','xj',1"));
    addNamed(QStringLiteral("aa_chargetype"), QStringLiteral("chargetypeid"), QStringLiteral("方式"),
             QStringLiteral("name,namecode,defaultflag"), QStringLiteral("'微信','wx',0"));
    addNamed(QStringLiteral("aa_remark"), QStringLiteral("remarkid"), QStringLiteral("备注"),
             QStringLiteral("name,namecode,defaultflag"), QStringLiteral("'月底结清','ydjq',0"));
    addNamed(QStringLiteral("aa_department"), QStringLiteral("departmentid"), QStringLiteral("部门"),
             QStringLiteral("name,namecode"), QStringLiteral("'财务部','cwb'"));

    // 收款员甲 may enter receipts and browse the receipt list.
    booktest::addStaff(QStringLiteral("C01"), QStringLiteral("收款员甲"), QStringLiteral("收款人"),
                       {QStringLiteral("0100603"), QStringLiteral("0100702")});

    // Today's receipts: two audited, one waiting for audit, one voided.
    using reporttest::Line;
    using reporttest::Receipt;
    // Fills Receipt by position, so the values have to follow the order of its fields. The const
    // char* arguments are read as UTF-8.
    const auto receipt = [](const char* room, const char* collector, const QList<Line>& lines, int state) {
        return Receipt{QString(),
                       QDate::currentDate(),
                       QString::fromUtf8(room),
                       QString::fromUtf8(collector),
                       QStringLiteral("财务部"),
                       false,
                       lines,
                       state};
    };
    // The last number is the state: 1 audited, 0 waiting, 2 voided. The lines add up to 850, 870,
    // 1260 and 20, so the audited receipts alone come to 1720.
    const QList<Receipt> receipts{
        receipt("A栋101", "管理员", {{QStringLiteral("房租费"), 800}, {QStringLiteral("管理费"), 50}}, 1),
        receipt("A栋102", "收款员甲", {{QStringLiteral("房租费"), 850}, {QStringLiteral("卫生费"), 20}}, 1),
        receipt("B栋201", "管理员", {{QStringLiteral("房租费"), 1200}, {QStringLiteral("网络费"), 60}}, 0),
        receipt("A栋101", "管理员", {{QStringLiteral("卫生费"), 20}}, 2),
    };
    // A result of 0 means not saved. The loop goes on, so each receipt that fails is counted.
    for (const Receipt& r : receipts)
        if (reporttest::saveReceipt(r) == 0)
            fail(QStringLiteral("sample receipt not saved"));

    // Two service bills of today: one audited, one waiting for audit.
    listtest::Bill repair;
    repair.room = QStringLiteral("A栋101");
    repair.company = repair.linkman = QStringLiteral("张三");
    repair.collector = QStringLiteral("管理员");
    repair.servicePerson = QStringLiteral("管理员");
    repair.lineNames = {QStringLiteral("上门维修")};
    repair.total = 50;
    // Copied once `repair` is filled in, so the second bill keeps the collector and service person
    // and only changes what is set below.
    listtest::Bill water = repair;
    water.room = QStringLiteral("B栋201");
    water.company = water.linkman = QStringLiteral("王五");
    water.lineNames = {QStringLiteral("桶装水")};
    water.total = 36;
    // The number is kept because the audit below has to name this bill; the second bill is never
    // audited and stays waiting.
    const int repairId = listtest::saveServiceBill(repair);
    // The conditions run from left to right and stop at the first failure, so the audit is tried
    // only when both bills were saved. billOp answers with an empty text on success.
    if (repairId == 0 || listtest::saveServiceBill(water) == 0 || !listtest::billOp(1, 2, repairId).isEmpty())
        fail(QStringLiteral("sample service bills not saved"));

    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // The period runs from 08:00 yesterday to 20:00 a week from now, so the notice is in force
    // whatever the hour of the run.
    const connection::JsonArray notice = ServerProxy->AA_BigFld(connection::JsonArray{
        "0", "2", "title,content,opdate,opname,startdate,enddate,updatetime,updateopname",
        messaging::NoticeValueList({QStringLiteral("周六停水通知"), today(-1) + QStringLiteral(" 08:00:00"),
                                    today(7) + QStringLiteral(" 20:00:00"),
                                    QStringLiteral("本周六8:00至12:00停水检修，请提前储水。")},
                                   now, OperatorName),
        "0"});
    if (!notice.text(0).isEmpty())
        fail(QStringLiteral("sample notice not saved: %1").arg(notice.text(0)));
}

// The column of `grid` headed `caption`; -1 when none is.
int columnOf(QTableWidget* grid, const QString& caption)
{
    // A column without a header item gives null here, so the pointer is tested before its text is
    // read. With equal captions the leftmost column wins.
    for (int c = 0; c < grid->columnCount(); ++c)
        if (grid->horizontalHeaderItem(c) && grid->horizontalHeaderItem(c)->text() == caption)
            return c;
    return -1;
}

// 单据录入 with a room picked and its electricity meter read, as after the
// first steps of a receipt.
void fillReceipt(QWidget* window)
{
    auto* form = qobject_cast<TForm_SS_Sale*>(window);
    if (!form) {
        fail(QStringLiteral("单据录入 is not in front"));
        return;
    }
    ReceiptEntryFrame* frame = form->shownFrame();
    frame->BoxAdr->setFocus();
    // Types the code of the sample room A栋101. The waits before and after Return let the event
    // loop handle what the typing and the choice set off, before the grid is read below.
    QTest::keyClicks(frame->BoxAdr, QStringLiteral("0101"));
    QTest::qWait(300);
    QTest::keyClick(frame->BoxAdr, Qt::Key_Return);
    QTest::qWait(300);
    // Found by its heading, so the entry grid may change its column order without breaking this
    // step.
    const int reading = columnOf(frame->StringGrid1, QStringLiteral("本月计数"));
    if (reading < 0 || !frame->StringGrid1->item(0, reading)) {
        fail(QStringLiteral("单据录入 has no column 本月计数"));
        return;
    }
    // The cell is made current first, as when the operator moves to it. setText then emits the
    // table's change signals, from which a form can recalculate, and the wait below leaves time
    // for that.
    frame->StringGrid1->setCurrentCell(0, reading);
    frame->StringGrid1->item(0, reading)->setText(QStringLiteral("1350"));
    QTest::qWait(200);
}

// Two categories, added in 服务分类 with 新增同级 as the operator adds them.
void addCategories(QWidget* window)
{
    // Each name gets a watch and a context of its own. The context dies at the end of the pass, so
    // a watch left over from the first name cannot catch the editor of the second.
    for (const char* name : {"维修服务", "生活用品"}) {
        bool saved = false;
        QObject context;
        // This runs while 服务分类 is itself the active modal window. The watch asks for the editor's
        // type, so it passes over that window and waits for the editor on top of it; a watch for
        // QWidget would catch 服务分类 at once.
        testsupport::whenModal<TForm_AA_Tree_Edit1>(
            [&](TForm_AA_Tree_Edit1* editor) {
                editor->Edit1->setText(QString::fromUtf8(name));
                editor->BitBtn2->click(); // 保存退出
                saved = true;
            },
            &context);
        if (QAbstractButton* add = button(window, QStringLiteral("新增同级")))
            add->click();
        // Reached after click() has returned, that is, after the editor has closed.
        if (!saved)
            fail(QStringLiteral("服务分类: %1 not added").arg(QString::fromUtf8(name)));
    }
}

// The sheet of a template, as the operator picks it in an import wizard.
QString templateFile(const QString& name)
{
    // An installed template under AppDir comes first. Otherwise the path points into the source
    // tree, whose location was fixed at compile time, and that second path is returned without a
    // check that the file exists.
    const QString installed = QDir(AppDir).filePath(QStringLiteral("Template/") + name);
    return QFileInfo::exists(installed) ? installed
                                        : QStringLiteral(LISHU_SOURCE_DIR "/resources/Template/") + name;
}

// 数据导入 through its three steps with the room template: the file chosen,
// the fields matched, the rows imported.
void runRoomImport(QWidget* window)
{
    // Passed to shootModal as `steps`: it takes the first two pictures of the wizard itself and
    // leaves the result page in front for the third, which shootModal takes.
    auto* wizard = qobject_cast<importing::ImportWizard*>(window);
    if (!wizard) {
        fail(QStringLiteral("数据导入 is no import wizard"));
        return;
    }
    wizard->Edit1->setText(templateFile(QStringLiteral("房间资料导入模板.xls")));
    // setText does not move the focus, so the handler for leaving the field is called by hand.
    wizard->Edit1Exit();
    shoot(wizard, QStringLiteral("data-import"));
    wizard->BitBtn2Click();
    shoot(wizard, QStringLiteral("data-import-fields"));
    // The same handler serves both steps: the first call leads from the file to the fields, this
    // one starts the import.
    wizard->BitBtn2Click();
    QElapsedTimer clock;
    clock.start();
    // qWait keeps the event loop turning, so the import can proceed and the window can repaint.
    // The limit of 60 seconds keeps a stuck import from hanging the whole run.
    while (wizard->importRunning() && clock.elapsed() < 60000)
        QTest::qWait(100);
    if (wizard->importRunning())
        fail(QStringLiteral("the room import did not end"));
}

} // namespace

int main(int argc, char* argv[])
{
    // Must be set before QApplication is constructed, since Qt chooses its platform plugin there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The windows never hand a file or a page to a desktop here.
    qputenv("LISHU_NO_DESKTOP_OPEN", "1");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: help-screenshots OUTPUT_FOLDER\n");
        // Exit code 2 is for wrong usage; 1 means no session or at least one failure, and 0 that
        // none was counted.
        return 2;
    }
    g_output = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_output);
    // Set before any window is made, so that they all inherit it. A size in pixels keeps the text
    // the same size whatever resolution the screen reports.
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(12);
    QApplication::setFont(font);

    testsupport::ClientSession session;
    if (!session.isReady()) {
        std::fprintf(stderr, "%s\n", qPrintable(session.errorString()));
        return 1;
    }
    // The texts it collects are printed at the end for whoever runs the tool; they do not count as
    // failures.
    testsupport::MessageRecorder messages;
    addSamples(session);
    RegisterCommandWindows();

    {
        TFrm_Clt_ConCfg settings;
        settings.ConnectMode = 2;
        settings.show();
        // An office's server, not the sample server of this run.
        settings.Edit1->setText(QStringLiteral("192.168.1.10"));
        // Both fields are written after show(), so that values the window fills in while it is
        // being shown do not replace them.
        settings.Edit2->setText(QString::number(DefaultServerPort));
        shoot(&settings, QStringLiteral("server-settings"));
    }
    {
        TForm_XT_UserLogin login;
        login.LoginMode = 1;
        // Shown with show() and not exec(), so the code runs straight on to the picture; nobody
        // logs in through this window.
        login.show();
        shoot(&login, QStringLiteral("login"));
    }

    TForm_main main;
    main.resize(1024, 640);
    main.show();
    if (!QTest::qWaitForWindowExposed(&main))
        fail(QStringLiteral("the main window is not shown"));
    // 每日一贴 opens beside the main window at its first showing.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("TForm_XT_Knows") && w->isVisible()) {
            // Matched by class name, so no header of that class is needed. If no such window is
            // open, the picture is left out without a failure.
            shoot(w, QStringLiteral("tips"));
            w->close();
        }
    // Past its first showing the window takes the size it is given: the
    // pictures show it, and the tab windows it opens, at a common desktop's size.
    main.setWindowState(Qt::WindowNoState);
    main.setGeometry(0, 0, 1024, 720);
    QTest::qWait(200);
    shoot(&main, QStringLiteral("main-window"));

    // 系统
    shootModal(QStringLiteral("system-settings"), [&] { trigger(main, "N3"); });
    shootModal(
        QStringLiteral("data-import-result"), [&] { trigger(main, "N30"); }, runRoomImport);
    shootTab(main, "N8", QStringLiteral("system-log"));
    shootModal(QStringLiteral("change-password"), [&] { trigger(main, "N13"); });

    // 基础数据
    shootModal(QStringLiteral("dictionary"), [&] { trigger(main, "N24"); });
    // The categories are added as `steps`, before the picture, so that it can show them; as
    // `after` they would come too late.
    shootModal(
        QStringLiteral("service-categories"), [&] { trigger(main, "N21"); }, addCategories);
    shootTab(main, "N43", QStringLiteral("service-items"));
    if (QWidget* rooms = shootTab(main, "N25", QStringLiteral("rooms"))) {
        shootMenu(rooms, QStringLiteral("标记已出租"), QStringLiteral("rooms-menu"));
        if (QAbstractButton* add = button(rooms, QStringLiteral("新增")))
            shootModal(QStringLiteral("room-editor"), [add] { add->click(); });
    }
    if (QWidget* units = shootTab(main, "N31", QStringLiteral("paying-units"))) {
        if (QAbstractButton* add = button(units, QStringLiteral("新增")))
            shootModal(QStringLiteral("paying-unit-editor"), [add] { add->click(); });
    }
    shootModal(QStringLiteral("departments"), [&] { trigger(main, "N34"); });
    if (QWidget* staff = shootTab(main, "N32", QStringLiteral("staff"))) {
        // 收款员甲, with the rights he was given.
        auto* list = staff->findChild<widgets::TPagedListView*>();
        QAbstractButton* edit = button(staff, QStringLiteral("修改"));
        // The second row is taken to be 收款员甲 and is not looked up by name, so the number and order
        // of the sample staff matter here.
        if (list && list->rowCount() > 1 && edit) {
            // The row is made current before the click, because 修改 works on the selected entry.
            list->setCurrentItem(list->row(1));
            shootModal(QStringLiteral("staff-editor"), [edit] { edit->click(); });
        } else {
            fail(QStringLiteral("员工目录 does not list 收款员甲"));
        }
    }

    // 业务
    trigger(main, "N19");
    if (QWidget* entry = frontWindow(main)) {
        fillReceipt(entry);
        shoot(entry, QStringLiteral("receipt-entry"));
        auto* form = qobject_cast<TForm_SS_Sale*>(entry);
        if (form && form->SpeedButton3)
            shootModal(QStringLiteral("receipt-import"), [form] { form->SpeedButton3->click(); });
        if (form) {
            form->shownFrame()->BitBtn4->click(); // 新单: the receipt above is not saved
            QTest::qWait(200);
        }
    }
    if (QWidget* bills = shootTab(main, "N20", QStringLiteral("receipt-query")))
        shootMenu(bills, QStringLiteral("审核"), QStringLiteral("receipt-query-menu"));
    shootTab(main, "N22", QStringLiteral("receipt-totals"));
    shootTab(main, "N23", QStringLiteral("receipt-details"));
    // No picture yet: the tab is photographed at the end of the block, once the issue has been
    // saved.
    trigger(main, "N40");
    if (QWidget* books = frontWindow(main)) {
        // Ten numbers for 管理员, typed twice as the dialog asks.
        if (QAbstractButton* issue = button(books, QStringLiteral("领用")))
            shootModal(
                QStringLiteral("receipt-book-issue"), [issue] { issue->click(); },
                [](QWidget* window) {
                    auto* d = qobject_cast<TForm_SS_Receipt_Edit1*>(window);
                    if (!d)
                        return;
                    // The fields go in pairs that must hold the same value. The count of 10 has to
                    // agree with the range below, since 0001 to 0010 are ten numbers.
                    for (QLineEdit* e : {d->Edit2, d->Edit3})
                        e->setText(QStringLiteral("10"));
                    for (QLineEdit* e : {d->Edit15, d->Edit4})
                        e->setText(QStringLiteral("0001"));
                    for (QLineEdit* e : {d->Edit7, d->Edit5})
                        e->setText(QStringLiteral("0010"));
                    d->BoxSKR1->setEditText(OperatorName);
                    d->BoxSKR2->setEditText(OperatorName);
                },
                [](QWidget* window) {
                    // Runs after the picture, so the dialog is shown filled in and then confirmed.
                    // shootModal closes it only if it is still open.
                    if (auto* d = qobject_cast<TForm_SS_Receipt_Edit1*>(window))
                        d->BitBtn1->click();
                });
        QTest::qWait(300);
        shoot(books, QStringLiteral("receipt-books"));
    }
    shootTab(main, "N41", QStringLiteral("my-receipts"));
    shootTab(main, "N45", QStringLiteral("service-entry"));
    shootTab(main, "N46", QStringLiteral("service-query"));
    shootTab(main, "N49", QStringLiteral("service-totals"));
    shootTab(main, "N50", QStringLiteral("service-details"));

    // 工具
    shootModal(QStringLiteral("my-settings"), [&] { trigger(main, "N120"); });
    shootModal(QStringLiteral("print-config"), [&] { trigger(main, "N160"); });
    shootModal(QStringLiteral("entry-columns"), [&] { trigger(main, "N42"); });
    shootModal(QStringLiteral("entry-fees"), [&] { trigger(main, "N29"); });
    shootModal(QStringLiteral("sms-settings"), [&] { trigger(main, "N4"); });
    // A message to 张三, put in the queue that 短信查询 shows.
    shootModal(
        QStringLiteral("sms-send"), [&] { trigger(main, "N11"); },
        [](QWidget* window) {
            if (auto* d = qobject_cast<TForm_SM_Send1*>(window)) {
                // One recipient is written as the phone number, a comma and the name.
                d->RichEdit1->setPlainText(QStringLiteral("13800000001,张三"));
                d->RichEdit2->setPlainText(QStringLiteral("张三您好，本月房租800元请于月底前交清。"));
            }
        },
        [](QWidget* window) {
            // Clicked after the picture, so that the window is shown with its message; the query
            // tab opened next can then list it.
            if (auto* d = qobject_cast<TForm_SM_Send1*>(window))
                d->BitBtn4->click();
        });
    shootTab(main, "N26", QStringLiteral("sms-query"));
    shootTab(main, "N28", QStringLiteral("notices"));

    // The toolbar's reminders.
    shootSeparate(main, "ToolButton6", QStringLiteral("birthdays"));
    // The sample units supply these lists: 李四商贸有限公司 has the birthday, 张三 a payment date of
    // yesterday and 王五 a move-out date of today.
    shootSeparate(main, "ToolButton14", QStringLiteral("payment-reminders"));
    shootSeparate(main, "ToolButton15", QStringLiteral("move-out-reminders"));
    // Uses shootTab because this reminder opens as a tab of the main window, not as a window of
    // its own.
    shootTab(main, "ToolButton4", QStringLiteral("notice-reminders"));

    // 帮助
    shootModal(
        QStringLiteral("online-update"), [&] { trigger(main, "N181"); },
        [](QWidget*) { QTest::qWait(1500); });
    shootModal(QStringLiteral("about"), [&] { trigger(main, "N151"); });

    for (const QString& text : messages.texts())
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    // The pictures that did succeed stay in the folder even when the exit code is 1.
    return g_failures ? 1 : 0;
}
