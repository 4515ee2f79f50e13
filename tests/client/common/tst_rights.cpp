/*
 * Checks how an operator's role and list of right codes decide whether an action is granted, and
 * what text a refusal shows. The decision reads two globals, OperatorRole and OperatorRights, so
 * hasRight() sets both before it calls HasRight(). The remaining tests pin the code format, the
 * ends of the name lists and the exact wording of the refusals, none of which needs an operator to
 * be set here.
 */
#include "client/common/globals.h"
#include "client/common/rights.h"

#include <QtTest>

class TestRights : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void hasRight_data();
    void hasRight();
    void rightCode();
    void refusedTexts();
};

// Qt Test calls this after every test function and every data row, so no role or rights leak from
// one row into the next.
void TestRights::cleanup()
{
    OperatorRole.clear();
    OperatorRights.clear();
}

void TestRights::hasRight_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("rights");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("granted");
    QTest::newRow("administrator passes any code") << "管理员"
                                                   << ""
                                                   << "0100202" << true;
    QTest::newRow("administrator passes the empty code") << "管理员"
                                                         << ""
                                                         << "" << true;
    // The role holds two names joined by a slash, so comparing the whole text with the
    // administrator's name would fail this row.
    QTest::newRow("combined role with administrator") << "收款人/管理员"
                                                      << ""
                                                      << "0102511" << true;
    // For an administrator the answer is true even though the rights are empty, so true does not
    // prove that the code is listed in OperatorRights.
    QTest::newRow("administrator passes a restriction") << "管理员"
                                                        << ""
                                                        << "0101202" << true;
    QTest::newRow("granted code") << "收款人"
                                  << "0100202"
                                  << "0100202" << true;
    QTest::newRow("neighbouring code not granted") << "收款人"
                                                   << "0100202"
                                                   << "0100203" << false;
    QTest::newRow("code among several") << "会计"
                                        << "0100202,0100203,0100702"
                                        << "0100203" << true;
    QTest::newRow("last code of several") << "会计"
                                          << "0100202,0100203,0100702"
                                          << "0100702" << true;
    // Without the comma the list reads 01001020100202, which contains 0102010 from its fourth
    // character on. The row fails if the codes are ever joined without a separator.
    QTest::newRow("two codes do not grant the code straddling them") << "会计"
                                                                     << "0100102,0100202"
                                                                     << "0102010" << false;
    // 01002 is the start of 0100202, so a bare substring search would grant it.
    QTest::newRow("part of a code is no code") << "会计"
                                               << "0100202"
                                               << "01002" << false;
    // QString::contains() is true for an empty text, so the empty code needs its own refusal for
    // anyone but an administrator.
    QTest::newRow("empty code fails for an operator") << "会计"
                                                      << "0100202"
                                                      << "" << false;
    QTest::newRow("empty rights fail every code") << "会计"
                                                  << ""
                                                  << "0100202" << false;
    QTest::newRow("not logged in") << ""
                                   << ""
                                   << "0100202" << false;
}

void TestRights::hasRight()
{
    QFETCH(QString, role);
    QFETCH(QString, rights);
    QFETCH(QString, code);
    QFETCH(bool, granted);
    OperatorRole = role;
    OperatorRights = rights;
    QCOMPARE(HasRight(code), granted);
}

void TestRights::rightCode()
{
    // The last four digits are the module and the operation, two digits each and padded with zero:
    // 25 and 10 end in 2510, 2 and 2 in 0202.
    QCOMPARE(RightCode(2, 2), QString("0100202"));
    QCOMPARE(RightCode(6, 11), QString("0100611"));
    QCOMPARE(RightCode(25, 10), QString("0102510"));
    QCOMPARE(RightModuleNames.front(), QString("系统字典"));
    QCOMPARE(RightModuleNames.back(), QString("服务明细"));
    // This first name goes with operation number 2, as refusedTexts() expects for 0100202, so a
    // list index is not simply the number less one.
    QCOMPARE(RightOperationNames.front(), QString("浏览"));
    QCOMPARE(RightOperationNames.back(), QString("打印"));
}

void TestRights::refusedTexts()
{
    const QString rooms = QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础"
                                         "数据->员工资料->房间目录中添加【浏览】权限！");
    QCOMPARE(RightRefusedText(QStringLiteral("房间目录"), QStringLiteral("浏览")), rooms);
    // The overload that takes a code must split it and look up both names, giving the same text as
    // the call with the names themselves.
    QCOMPARE(RightRefusedText(QStringLiteral("0100202")), rooms);
    QCOMPARE(
        RightRefusedText(QStringLiteral("0100611")),
        QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->"
                       "单据录入中添加【打印】权限！"));
    QCOMPARE(AdminRefusedText, QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请在基础数据->"
                                              "员工目录->员工资料中增加管理员权限！"));
}

QTEST_GUILESS_MAIN(TestRights)
#include "tst_rights.moc"
