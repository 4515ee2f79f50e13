// The where texts of the room list's search and tree, and of the room
// picker's search and result.
#include "client/basedata/rooms/room_conditions.h"

#include <QtTest>

using namespace rooms;

// Checks the room builders against exact texts, one data table for each builder. Search, tree and
// picker take a node that may add a useflag test, and the name filter turns a list of chosen rooms
// into a clause to be appended. A null search result means that no search is to run, which the
// tests keep apart from an empty condition. Neither a server nor a widget is involved.
class TestRoomConditions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void search_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<int>("node");
        QTest::addColumn<QString>("expected"); // "<null>" for no search

        QTest::newRow("quote in a code is doubled")
            << int(ByCode) << "a'b" << int(NoNode) << " a.tablecode like '%a''b%'";
        QTest::newRow("code among rooms not rented")
            << int(ByCode) << "101" << int(NotRented) << " a.tablecode like '%101%' and useflag=0";
        // One mode covers two columns, so the pair is bracketed; in the next row this keeps "and
        // useflag=1" applying to both halves of the "or".
        QTest::newRow("address searches name and mnemonic")
            << int(ByAddress) << "A栋" << int(AllRooms)
            << " (a.name like '%A栋%' or a.namecode like '%A栋%')";
        QTest::newRow("quote in an address")
            << int(ByAddress) << "O'Neil" << int(Rented)
            << " (a.name like '%O''Neil%' or a.namecode like '%O''Neil%') and useflag=1";
        QTest::newRow("remark") << int(ByRemark) << "x" << int(NoNode) << " a.remark like '%x%'";
        QTest::newRow("fuzzy has two blanks before the bracket")
            << int(Fuzzy) << "x" << int(NoNode)
            << " (a.tablecode like '%x%' or  (a.name like '%x%' or a.namecode like '%x%') or a.remark like "
               "'%x%')";
        // Without a keyword the mode no longer matters: 1=1 takes the place of the column test and
        // gives the node's condition something to follow.
        QTest::newRow("empty keyword among rented rooms")
            << int(ByRemark) << "" << int(Rented) << " 1=1 and useflag=1";
        QTest::newRow("empty keyword in show all") << int(ShowAll) << "" << int(NoNode) << " 1=1";
        // The one combination that gives null: show all has no column in which to look for "x".
        QTest::newRow("keyword in show all does nothing") << int(ShowAll) << "x" << int(NoNode) << "<null>";
        // The keyword is not trimmed, so the blank becomes part of the pattern and "101" at the
        // very start of a code does not match.
        QTest::newRow("leading blank is kept")
            << int(ByCode) << " 101" << int(NoNode) << " a.tablecode like '% 101%'";
        // Only quotes are altered. A typed percent sign lands between the two added ones, and
        // '%%%' matches any code that is not NULL.
        QTest::newRow("percent stays a wildcard")
            << int(ByCode) << "%" << int(NoNode) << " a.tablecode like '%%%'";
    }

    void search()
    {
        QFETCH(int, mode);
        QFETCH(QString, keyword);
        QFETCH(int, node);
        QFETCH(QString, expected);
        const QString condition = RoomSearchCondition(mode, keyword, node);
        // QCOMPARE treats a null and an empty QString as equal, so null is turned into a visible
        // marker before comparing.
        QCOMPARE(condition.isNull() ? QStringLiteral("<null>") : condition, expected);
    }

    void tree_data()
    {
        QTest::addColumn<int>("node");
        QTest::addColumn<QString>("click");
        QTest::addColumn<QString>("showAll");
        // The click gives a condition that is true for positive ids, show all an empty text; for
        // the two useflag nodes both builders agree.
        QTest::newRow("全部") << int(AllRooms) << "adrid>0"
                              << "";
        QTest::newRow("未出租") << int(NotRented) << "useflag=0"
                                << "useflag=0";
        QTest::newRow("已出租") << int(Rented) << "useflag=1"
                                << "useflag=1";
        QTest::newRow("no node") << int(NoNode) << QString() << "";
    }

    void tree()
    {
        QFETCH(int, node);
        QFETCH(QString, click);
        QFETCH(QString, showAll);
        QCOMPARE(RoomTreeCondition(node), click);
        QCOMPARE(RoomShowAllCondition(node), showAll);
        // The comparison above would accept null for the empty text, so this separately demands a
        // real, if empty, string.
        QVERIFY(!RoomShowAllCondition(node).isNull());
    }

    void picker_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<int>("node");
        QTest::addColumn<QString>("expected");
        // The picker's text has no leading blank and no "a." alias, and it tests the columns side
        // by side in one bracket.
        QTest::newRow("keyword in four columns") << "k" << int(NoNode)
                                                 << "1=1 and (tablecode like '%k%' or name like '%k%' or "
                                                    "namecode like '%k%' or remark like '%k%')";
        QTest::newRow("quote doubled everywhere, not rented")
            << "a'b" << int(NotRented)
            << "1=1 and (tablecode like '%a''b%' or name like '%a''b%' or namecode like '%a''b%' or remark "
               "like "
               "'%a''b%') and useflag=0";
        // Here an empty keyword is not replaced by 1=1 as in the list's search. The '%%' patterns
        // remain, and they match a row as soon as one of the four columns is not NULL.
        QTest::newRow("empty keyword still tests the columns")
            << "" << int(AllRooms)
            << "1=1 and (tablecode like '%%' or name like '%%' or namecode like '%%' or remark like '%%')";
    }

    void picker()
    {
        QFETCH(QString, keyword);
        QFETCH(int, node);
        QFETCH(QString, expected);
        QCOMPARE(PickerSearchCondition(keyword, node), expected);
    }

    void nameFilter_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("byAdrName");
        QTest::addColumn<QString>("expected");
        // With no names the filter is empty, not an empty bracket, so it can be appended to a
        // query as it is.
        QTest::newRow("nothing chosen") << QStringList{} << true << "";
        // The clause brings its own leading " and ", and the brackets hold the alternatives
        // together behind whatever condition precedes it. The flag picks the column: adrname when
        // true, name when false.
        QTest::newRow("two rooms of a detail report")
            << QStringList{"A", "B"} << true << " and (adrname='A' or adrname='B')";
        QTest::newRow("one room of a summary") << QStringList{"A"} << false << " and (name='A')";
        // Names are compared with "=" and not "like", but a quote still has to be doubled or it
        // would end the literal early.
        QTest::newRow("quote in a name") << QStringList{"O'Neil"} << false << " and (name='O''Neil')";
    }

    void nameFilter()
    {
        QFETCH(QStringList, names);
        QFETCH(bool, byAdrName);
        QFETCH(QString, expected);
        QCOMPARE(RoomNameFilter(names, byAdrName), expected);
    }
};

QTEST_GUILESS_MAIN(TestRoomConditions)
#include "tst_room_conditions.moc"
