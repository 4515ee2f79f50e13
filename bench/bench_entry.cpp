// Receipt entry as an operator feels it, on an account set that already
// holds many receipts: from typing a room's code to the filled receipt
// (room search, room fill, payer look-up, row and total calculation), and
// from the save click to the handled reply (AA_EditBill with numbering,
// lines and log).
//
//   bench_entry [--receipts 100000] [--rooms 2000] [--rounds 50]
//
// The client is the real entry window, offscreen, logged in to a real
// lishu-server on a free loopback port (SQLite). The receipts are written
// straight into the account set's database before the measurement. Both
// entry frames are measured: the part grid and the all-fees grid.
// Targets: pick and save under 50 ms each on loopback; the worst single
// keystroke of the room search under 16 ms at 2,000 rooms and under 50 ms
// at 20,000.

#include "client/common/globals.h"
#include "client/receipts/entry/ss_sale_form.h"
#include "client/receipts/entry/ss_sale_hidedetail_frame.h"
#include "client/receipts/entry/ss_sale_showdetail_frame.h"
#include "client_support/client_session.h"
#include "support/message_recorder.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTextStream>
#include <algorithm>

namespace {

QTextStream out(stdout);

bool seed(const QString& dbFile, int receipts, int rooms)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench_seed"));
    db.setDatabaseName(dbFile);
    if (!db.open()) {
        out << "cannot open " << dbFile << ": " << db.lastError().text() << "\n";
        return false;
    }
    QSqlQuery q(db);
    q.exec(QStringLiteral("PRAGMA busy_timeout=10000"));
    db.transaction();
    q.prepare(
        QStringLiteral("insert into aa_adr (tablecode,name,namecode,fz_amt,d_curqty,d_rate,d_price,s_curqty,"
                       "s_price) values (?,?,?,500,1000,1,0.8,200,3.5)"));
    for (int i = 1; i <= rooms; ++i) {
        q.addBindValue(QStringLiteral("R%1").arg(i, 5, 10, QChar('0')));
        q.addBindValue(QStringLiteral("%1栋%2").arg(QChar(u'A' + i % 20)).arg(i));
        q.addBindValue(QStringLiteral("r%1").arg(i));
        if (!q.exec()) {
            out << "room insert failed: " << q.lastError().text() << "\n";
            return false;
        }
    }
    QSqlQuery sale(db);
    sale.prepare(
        QStringLiteral("insert into ss_sale (billtype,billdate,billcode,opname,adrname,fz_amt,df_amt1,"
                       "df_amt,totalamt,cnamt,f1,j1,y1,shareuserqty) values "
                       "(0,?,?,'管理员',?,500,80,80,580,'伍佰捌拾元整','0','0','0',1)"));
    QSqlQuery line(db);
    line.prepare(
        QStringLiteral("insert into ss_saledetail (saleid,defaultname,name,lastqty,curqty,rate,qty,price,amt,"
                       "flag1,printno) values (?,?,?,0,0,0,0,0,?,?,?)"));
    for (int i = 1; i <= receipts; ++i) {
        sale.addBindValue(QStringLiteral("2025-%1-%2 00:00:00")
                              .arg(1 + i % 12, 2, 10, QChar('0'))
                              .arg(1 + i % 28, 2, 10, QChar('0')));
        sale.addBindValue(QStringLiteral("OLD-%1").arg(i, 7, 10, QChar('0')));
        sale.addBindValue(QStringLiteral("A栋%1").arg(1 + i % rooms));
        if (!sale.exec()) {
            out << "receipt insert failed: " << sale.lastError().text() << "\n";
            return false;
        }
        const qlonglong id = sale.lastInsertId().toLongLong();
        const struct
        {
            const char* name;
            int amt;
            int flag1;
            int printno;
        } lines[] = {
            {"电费1(度)", 80, 1, 21}, {"水费1(吨)", 0, 1, 23}, {"房租费", 500, 0, 12}, {"押金", 0, 1, 11}};
        for (const auto& l : lines) {
            line.addBindValue(id);
            line.addBindValue(QString::fromUtf8(l.name));
            line.addBindValue(QString::fromUtf8(l.name));
            line.addBindValue(l.amt);
            line.addBindValue(l.flag1);
            line.addBindValue(l.printno);
            if (!line.exec()) {
                out << "line insert failed: " << line.lastError().text() << "\n";
                return false;
            }
        }
    }
    db.commit();
    db.close();
    return true;
}

void report(const QString& what, QVector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    const double p90 = ms[std::min<int>(ms.size() - 1, ms.size() * 9 / 10)];
    out << QStringLiteral("%1: median %2 ms, p90 %3 ms, worst %4 ms (%5 runs)\n")
               .arg(what)
               .arg(median, 0, 'f', 1)
               .arg(p90, 0, 'f', 1)
               .arg(ms.last(), 0, 'f', 1)
               .arg(ms.size());
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int receipts = 100000;
    int rounds = 50;
    int rooms = 2000;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--receipts"))
            receipts = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--rooms"))
            rooms = qMax(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--rounds"))
            rounds = args[i + 1].toInt();
    }

    testsupport::TestServer::Options options;
    options.store = testsupport::TestServer::Options::Store::SQLite;
    testsupport::ClientSession session(options);
    if (!session.isReady()) {
        out << "server or login failed: " << session.errorString() << "\n";
        return 1;
    }
    testsupport::MessageRecorder messages;
    QElapsedTimer seedTime;
    seedTime.start();
    if (!seed(session.server().dataDir() + QStringLiteral("/accountset-1.db"), receipts, rooms))
        return 1;
    out << "seeded " << receipts << " receipts and " << rooms << " rooms in " << seedTime.elapsed()
        << " ms\n";

    SaleAmountFormula = QStringLiteral("实用*单价");
    AmtPoint = 2;
    DefaultPrint = false;
    TForm_SS_Sale form;
    form.resize(1200, 800);
    form.show();
    MjFzf = true; // the all-fees grid prices the rent by the room area

    auto measure = [&](ReceiptEntryFrame* frame, const QString& name) {
        QVector<double> keystroke, pick, save;
        QElapsedTimer t;
        for (int i = 0; i < rounds; ++i) {
            frame->BitBtn4Click();
            const QString code = QStringLiteral("R%1").arg(1 + (i * 37) % rooms, 5, 10, QChar('0'));
            frame->BoxAdr->setFocus();
            // Each keystroke alone: the first one ("R") matches every room.
            for (const QChar ch : code) {
                t.start();
                QTest::keyClicks(frame->BoxAdr, QString(ch));
                keystroke << t.nsecsElapsed() / 1e6;
            }
            t.start();
            QTest::keyClick(frame->BoxAdr, Qt::Key_Return);
            pick << t.nsecsElapsed() / 1e6;
            if (frame->BoxAdr->currentText().isEmpty()) {
                out << "room " << code << " was not picked\n";
                return false;
            }
            t.start();
            frame->BitBtn1Click();
            save << t.nsecsElapsed() / 1e6;
            if (frame->BillId <= 0) {
                out << "save failed: " << messages.texts().join(QLatin1Char('|')) << "\n";
                return false;
            }
        }
        report(
            QStringLiteral("%1: room search, one keystroke of the room code (%2 rooms)").arg(name).arg(rooms),
            keystroke);
        report(QStringLiteral("%1: room pick (Enter) to filled receipt").arg(name), pick);
        report(QStringLiteral("%1: save click to handled reply").arg(name), save);
        return true;
    };
    if (!measure(form.ShowDetailFrame, QStringLiteral("part grid")))
        return 1;
    form.SpeedButton1Click(); // to the all-fees grid
    if (!measure(form.HideDetailFrame, QStringLiteral("all-fees grid")))
        return 1;
    return 0;
}
