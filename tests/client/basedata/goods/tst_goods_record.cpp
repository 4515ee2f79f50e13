// The rules of a service item and of a service category without a window:
// the insert's lists with automatic numbering, the update's set text of the
// changed columns, the 助记码 rule, the checks of a save, the
// catalogue's search conditions, and the AA_Tree1 requests of the node editor.

#include "client/basedata/goods/category_record.h"
#include "client/basedata/goods/goods_conditions.h"
#include "client/basedata/goods/goods_record.h"

#include <QtTest>

// Compares the SQL fragments, messages and request lists built by the goods functions with exact
// expected texts, down to blanks and column order. Apart from nameCode and treeConditions, a slot
// ending in _data fills a table and its partner runs once for each row of it. Inserts start from
// item(); updates and change checks start from loadedItem(), which FieldsFromLoaded turns into
// editable fields, and each row alters a copy of those. The metatype declared here is what lets a
// GoodsFields value be stored in a table column and fetched again.
Q_DECLARE_METATYPE(goods::GoodsFields)

using goods::GoodsFields;
using goods::LoadedGoods;

namespace {

// The price is passed as text because the insert sends the digits as typed. Category 0 stands for
// no category. Fields not named here keep their defaults, and the insert leaves their columns out.
GoodsFields item(const QString& code, const QString& name, int category, const QString& price)
{
    GoodsFields f;
    f.tablecode = code;
    f.name = name;
    f.categoryId = category;
    f.price = price;
    return f;
}

// The stored row that the update and change checks compare against. The expected set texts list
// just the differences from these values, so changing one here changes which columns those rows
// expect. The price is a number here but text in GoodsFields.
LoadedGoods loadedItem()
{
    LoadedGoods l;
    l.tablecode = QStringLiteral("FW01");
    l.name = QStringLiteral("洗衣");
    l.namecode = QStringLiteral("XY");
    l.goodsmodal = QStringLiteral("大件");
    l.unit_name = QStringLiteral("件");
    l.price = 15;
    l.barcode = QStringLiteral("690");
    l.remark = QStringLiteral("上门");
    l.categoryId = 3;
    return l;
}

} // namespace

class TestGoodsRecord : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void insertLists_data()
    {
        QTest::addColumn<GoodsFields>("fields");
        QTest::addColumn<QString>("fieldList");
        QTest::addColumn<QString>("valueList");
        QTest::addColumn<QString>("duplicate");

        // With no code typed, tablecode moves to the end of the field list and gets no value: four
        // names stand against three values. The missing last value is the number still to be
        // assigned, so the two lists must not be "repaired" to equal length.
        QTest::newRow("blank code is numbered by the server")
            << item(QString(), QStringLiteral("洗衣"), 3, QStringLiteral("15"))
            << "name,goodstypeid,price,tablecode"
            << "'洗衣',3,15"
            << "tablecode=''";
        // Trimming covers tabs as well as spaces, and the duplicate condition uses the same
        // trimmed code as the value list. Category 0 and price 0 leave their columns out
        // altogether.
        QTest::newRow("blanks around the code are dropped")
            << item(QStringLiteral("  FW9\t"), QStringLiteral("搬家"), 0, QStringLiteral("0"))
            << "tablecode,name"
            << "'FW9','搬家'"
            << "tablecode='FW9'";
        QTest::newRow("a code of blanks counts as blank")
            << item(QStringLiteral("   "), QStringLiteral("搬家"), 0, QStringLiteral("0")) << "name,tablecode"
            << "'搬家'"
            << "tablecode=''";
        // The price is judged by its text: as numbers 0 and 0.00 are equal, yet "0" drops the
        // column while "0.00" is written as typed.
        QTest::newRow("0.00 is sent, 0 is not")
            << item(QStringLiteral("A"), QStringLiteral("n"), 0, QStringLiteral("0.00"))
            << "tablecode,name,price"
            << "'A','n',0.00"
            << "tablecode='A'";
        QTest::newRow("price digits as typed")
            << item(QStringLiteral("A"), QStringLiteral("n"), 0, QStringLiteral("15.50"))
            << "tablecode,name,price"
            << "'A','n',15.50"
            << "tablecode='A'";
        // The price stands unquoted in the value list, so text that is not a number must not get
        // there. Its column name is dropped with it, which keeps names and values paired.
        QTest::newRow("a price that is no number is left out")
            << item(QStringLiteral("A"), QStringLiteral("n"), 0, QStringLiteral("1;drop")) << "tablecode,name"
            << "'A','n'"
            << "tablecode='A'";
        QTest::newRow("quotes doubled")
            << item(QStringLiteral("O'1"), QStringLiteral("O'Brien"), 0, QStringLiteral("0"))
            << "tablecode,name"
            << "'O''1','O''Brien'"
            << "tablecode='O''1'";
        // Fills every field to fix the full column order. The blank inside barcode "1 2" stays,
        // and remark comes last here, whereas the update writes it before price and barcode.
        GoodsFields full = item(QStringLiteral("F1"), QStringLiteral("维修"), 7, QStringLiteral("20"));
        full.namecode = QStringLiteral("WX");
        full.goodsmodal = QStringLiteral("M");
        full.unit_name = QStringLiteral("次");
        full.barcode = QStringLiteral("1 2");
        full.remark = QStringLiteral("r");
        QTest::newRow("every column, remark last")
            << full << "tablecode,name,namecode,goodstypeid,goodsmodal,unit_name,price,barcode,remark"
            << "'F1','维修','WX',7,'M','次',20,'1 2','r'"
            << "tablecode='F1'";
    }

    void insertLists()
    {
        QFETCH(GoodsFields, fields);
        const basedata::InsertTexts insert = goods::Insert(fields);
        QTEST(insert.fields, "fieldList");
        QTEST(insert.values, "valueList");
        QTEST(insert.duplicate, "duplicate");
        // The expected flag is derived from GoodsCode rather than from a table column, so the flag
        // has to agree with the trimmed code: "   " counts as numbered, "  FW9\t" does not.
        QCOMPARE(insert.numbered, goods::GoodsCode(fields).isEmpty());
    }

    void updateSetText_data()
    {
        QTest::addColumn<GoodsFields>("fields");
        QTest::addColumn<QString>("setText");
        QTest::addColumn<QString>("duplicate");

        // Loaded values turned into fields and compared with their own source must give an empty
        // set text. The duplicate condition is then goodsid<0 instead of one on tablecode, as the
        // code is not changing.
        const GoodsFields same = goods::FieldsFromLoaded(loadedItem());
        QTest::newRow("nothing changed") << same << QString() << "goodsid<0";
        // The copy is reset to the loaded values before each further row, so that edits do not add
        // up from one row to the next.
        GoodsFields f = same;
        f.price = QStringLiteral("15.00");
        QTest::newRow("15 and 15.00 are one price") << f << QString() << "goodsid<0";
        f = same;
        f.tablecode = QStringLiteral(" FW02 ");
        QTest::newRow("code alone, trimmed") << f << "tablecode='FW02'"
                                             << "tablecode='FW02'";
        f = same;
        // Removing a category has to be written out as NULL. An insert can simply omit the column,
        // but an update that omitted it would keep the old category.
        f.categoryId = 0;
        QTest::newRow("category taken away") << f << "goodstypeid=NULL"
                                             << "goodsid<0";
        f = same;
        // The fields are set in a different order from the expected text, which shows that the
        // order is fixed by UpdateSetText and not by the edits. An emptied barcode is written as
        // '' rather than NULL.
        f.categoryId = 9;
        f.remark = QStringLiteral("r'");
        f.price = QStringLiteral("16.5");
        f.barcode = QString();
        QTest::newRow("remark before price and barcode")
            << f << "goodstypeid=9,remark='r''',price=16.5,barcode=''"
            << "goodsid<0";
        f = same;
        f.name = QStringLiteral("熨烫");
        f.namecode = QStringLiteral("YT");
        f.goodsmodal = QString();
        f.unit_name = QStringLiteral("套");
        QTest::newRow("name, code, model, unit")
            << f << "name='熨烫',namecode='YT',goodsmodal='',unit_name='套'"
            << "goodsid<0";
    }

    void updateSetText()
    {
        QFETCH(GoodsFields, fields);
        QTEST(goods::UpdateSetText(fields, loadedItem()), "setText");
        QTEST(goods::UpdateDuplicateCheck(fields, loadedItem()), "duplicate");
    }

    void fieldsChanged_data()
    {
        QTest::addColumn<GoodsFields>("fields");
        QTest::addColumn<bool>("changed");
        const GoodsFields same = goods::FieldsFromLoaded(loadedItem());
        QTest::newRow("as loaded") << same << false;
        GoodsFields f = same;
        // Prices are compared by value, so "15.000" against the loaded 15 is no change.
        f.price = QStringLiteral("15.000");
        QTest::newRow("price as a number") << f << false;
        f = same;
        // A trailing blank counts as a change here, although UpdateSetText trims the code before
        // writing it. The two functions therefore do not answer the same question.
        f.tablecode = QStringLiteral("FW01 ");
        QTest::newRow("the code as typed") << f << true;
        f = same;
        f.categoryId = 4;
        QTest::newRow("category") << f << true;
        f = same;
        f.remark = QStringLiteral("上门 ");
        QTest::newRow("blanks count") << f << true;
    }

    void fieldsChanged()
    {
        QFETCH(GoodsFields, fields);
        QTEST(goods::FieldsChanged(fields, loadedItem()), "changed");
    }

    // Mode 0 is an insert and mode 1 a change; an empty message means the save may go on. A blank
    // code passes on insert, where a number is assigned, but not on change. The name is tested
    // untrimmed, so two blanks are enough.
    void saveChecks_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("message");
        QTest::newRow("blank code on insert") << " "
                                              << "n" << 0 << "";
        QTest::newRow("blank code on change") << " "
                                              << "n" << 1 << "编号不能为空！";
        QTest::newRow("empty name") << "A"
                                    << "" << 0 << "名称不能为空！";
        QTest::newRow("a name of blanks passes") << "A"
                                                 << "  " << 1 << "";
    }

    void saveChecks()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(int, mode);
        QTEST(goods::CheckSave(item(code, name, 0, QStringLiteral("0")), mode).message, "message");
    }

    // The second argument is both read and written: a code is derived from the name's pinyin
    // initials only while it is empty, so 洗衣服务 gives XYFW and a typed "mine" survives. An empty
    // name leaves the code empty.
    void nameCode()
    {
        QString code;
        goods::NameCodeLeft(QStringLiteral("洗衣服务"), code);
        QCOMPARE(code, QStringLiteral("XYFW"));
        code = QStringLiteral("mine");
        goods::NameCodeLeft(QStringLiteral("洗衣"), code);
        QCOMPARE(code, QStringLiteral("mine"));
        code.clear();
        goods::NameCodeLeft(QString(), code);
        QCOMPARE(code, QString());
    }

    // The modes are 0 code, 1 name or 助记码, 2 model, 3 unit, 4 bar code, 5 fuzzy and 6 显示全部.
    // Leading and trailing blanks in the conditions are compared too.
    void searchConditions_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("levelcode");
        QTest::addColumn<bool>("searches");
        QTest::addColumn<QString>("condition");
        QTest::newRow("empty keyword under the root") << 3 << ""
                                                      << "" << true << " 1=1";
        // The always true 1=1 gives the category part something to follow with "and". The level
        // code is matched as a prefix, so 001002 also takes in longer codes that begin with it.
        QTest::newRow("empty keyword in a category")
            << 0 << ""
            << "001002" << true << " 1=1 and a.levelcode like '001002%'";
        QTest::newRow("code") << 0 << "F'1"
                              << "" << true << " a.tablecode like '%F''1%'";
        QTest::newRow("name or 助记码") << 1 << "洗"
                                        << "" << true << " (a.name like '%洗%' or a.namecode like '%洗%')";
        QTest::newRow("model") << 2 << "大"
                               << "" << true << " a.goodsmodal like '%大%'";
        QTest::newRow("unit") << 3 << "件"
                              << "" << true << " (a.unit_name like '%件%')";
        QTest::newRow("bar code ends in a blank") << 4 << "69"
                                                  << "" << true << " a.barcode like '%69%' ";
        QTest::newRow("fuzzy leaves the model out")
            << 5 << "x"
            << "001" << true
            << " (a.tablecode like '%x%' or  (a.name like '%x%' or a.namecode like '%x%') or a.unit_name "
               "like "
               "'%x%' or a.barcode like '%x%') and a.levelcode like '001%'";
        QTest::newRow("blanks are searched for") << 0 << "  "
                                                 << "" << true << " a.tablecode like '%  %'";
        // A false result must also leave the caller's condition empty, since the partner slot
        // passes in a fresh string and compares it afterwards.
        QTest::newRow("显示全部 with a keyword does nothing") << 6 << "x"
                                                              << "" << false << QString();
    }

    void searchConditions()
    {
        QFETCH(int, mode);
        QFETCH(QString, keyword);
        QFETCH(QString, levelcode);
        QString condition;
        QTEST(goods::SearchCondition(mode, keyword, levelcode, &condition), "searches");
        QTEST(condition, "condition");
    }

    void treeConditions()
    {
        // With the flag true the level code is ignored: "-1" does not appear in the result.
        QCOMPARE(goods::TreeCondition(true, QStringLiteral("-1")), QStringLiteral("goodsid>0"));
        QCOMPARE(goods::TreeCondition(false, QStringLiteral("001")),
                 QStringLiteral(" (levelcode like '001%')"));
        QCOMPARE(goods::ShowAllCondition(QString()), QString());
        QCOMPARE(goods::ShowAllCondition(QStringLiteral("002")), QStringLiteral("levelcode like '002%'"));
    }

    void treeRequests_data()
    {
        QTest::addColumn<QStringList>("request");
        QTest::addColumn<QStringList>("expected");
        // The 助记码 WX is derived from the name 维修. A blank code puts the fixed text zvk2016 into
        // the code condition, while the last entry carries the code as typed, here empty.
        QTest::newRow("new child, blank code")
            << goods::TreeInsertRequest("aa_goodstype", "goodstypeid", "维修", "", 12).values()
            << QStringList{"aa_goodstype", "'维修','WX',12", "tablecode='zvk2016'", "goodstypeid", "12", ""};
        // Latin letters pass through the 助记码 unchanged, so the name appears twice, each time with
        // its quote doubled. A parent of -1 makes a top node.
        QTest::newRow("new top node, typed code with a quote")
            << goods::TreeInsertRequest("aa_goodstype", "goodstypeid", "O'Neil", "0'1", -1).values()
            << QStringList{"aa_goodstype", "'O''Neil','O''Neil',-1", "tablecode='0''1'", "goodstypeid", "-1",
                           "0''1"};
        // The arguments are new name and code, then old name and code, then the node's id 15 and
        // its parent 12. The set text holds only what changed, and the last entry holds the old
        // values of those columns.
        QTest::newRow("rename, code untouched")
            << goods::TreeUpdateRequest("aa_goodstype", "goodstypeid", "家电维修", "0102", "维修", "0102", 15,
                                        12)
                   .values()
            << QStringList{"0",         "aa_goodstype", "name='家电维修',namecode='JDWX'",
                           "'zvk2016'", "goodstypeid",  "15",
                           "12",        "name='维修'"};
        QTest::newRow("new code alone")
            << goods::TreeUpdateRequest("aa_goodstype", "goodstypeid", "维修", "0109", "维修", "0102", 15, -1)
                   .values()
            << QStringList{"0",  "aa_goodstype", "tablecode='0109'", "'0109'", "goodstypeid",
                           "15", "-1",           "tablecode='0102'"};
        // Old values are joined by commas like the new ones. The 助记码 is rewritten along with the
        // name but is not listed among the old values.
        QTest::newRow("both, with quotes")
            << goods::TreeUpdateRequest("aa_goodstype", "goodstypeid", "O'Neil", "0'2", "O'Ne", "0'1", 15, -1)
                   .values()
            << QStringList{"0",
                           "aa_goodstype",
                           "name='O''Neil',namecode='O''Neil',tablecode='0''2'",
                           "'0''2'",
                           "goodstypeid",
                           "15",
                           "-1",
                           "name='O''Ne',tablecode='0''1'"};
        QTest::newRow("delete one") << goods::TreeDeleteRequest("aa_goodstype", "goodstypeid", 7).values()
                                    << QStringList{"aa_goodstype", "goodstypeid=7"};
        QTest::newRow("delete all") << goods::TreeDeleteAllRequest("aa_goodstype").values()
                                    << QStringList{"aa_goodstype"};
    }

    void treeRequests()
    {
        QFETCH(QStringList, request);
        QFETCH(QStringList, expected);
        QCOMPARE(request, expected);
    }
};

// No application object is created, so the functions called above must work without one; a case
// that opens a widget would need a different main macro.
QTEST_APPLESS_MAIN(TestGoodsRecord)
#include "tst_goods_record.moc"
