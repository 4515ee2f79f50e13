// The staff editor's save (AA_MutliTB): a new staff member with a typed or
// generated code and its rights, a change with granted and revoked rights,
// the session of a changed member taking the new rights at once, the
// refusals and rights, and that a refused save changes nothing.

#include "server/server_fixture.h"

using namespace servertest;

namespace {

QString missing(const QString& operation)
{
    return QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->"
                          "员工目录中添加【") +
           operation + QStringLiteral("】权限！");
}

QJsonValue arrayOrNull(const std::optional<QStringList>& list)
{
    return list ? QJsonValue(QJsonArray::fromStringList(*list)) : QJsonValue(QJsonValue::Null);
}

// Five strings per right, the code as a quoted SQL literal: 0100202 gives tablecode, '0100202',
// authoritydetailid=0, an empty string and authoritydetailid. A code listed twice gives two
// groups, ten strings.
QStringList grantLines(const QStringList& codes)
{
    QStringList lines;
    for (const QString& c : codes)
        lines << "tablecode"
              << "'" + c + "'"
              << "authoritydetailid=0"
              << ""
              << "authoritydetailid";
    return lines;
}

// The eleven arrays of a new staff member.
QJsonArray newStaff(qint64 operatorId, const QString& fields, const QString& values, const QString& code,
                    const QStringList& rights = {})
{
    // A blank code asks the server to number the new member: the second array then starts with 1
    // instead of 0, and the values hold no code, though the fields still end with tablecode.
    const bool numbered = code.isEmpty();
    // The sixth array's count and the seventh's lines come from the same list, so they agree
    // unless a test overwrites one.
    return QJsonArray{arrayOrNull(QStringList{"0", "0", "1", "1"}),
                      arrayOrNull(QStringList{numbered ? "1" : "0", "3", QString::number(operatorId)}),
                      arrayOrNull(QStringList{"aa_staff", fields, values, "tablecode='" + code + "'", "编号",
                                              "staffid", "0"}),
                      QJsonValue(QJsonValue::Null),
                      arrayOrNull(QStringList{"xt_authoritydetail"}),
                      arrayOrNull(QStringList{QString::number(rights.size())}),
                      arrayOrNull(grantLines(rights)),
                      QJsonValue(QJsonValue::Null),
                      QJsonValue(QJsonValue::Null),
                      QJsonValue(QJsonValue::Null),
                      QJsonValue(QJsonValue::Null)};
}

// The eleven arrays of a change of staff member `id`.
QJsonArray changedStaff(qint64 operatorId, qint64 id, const QString& setList, const QStringList& granted = {},
                        const QStringList& revoked = {}, const QString& check = "staffid<0")
{
    // One condition per revoked right, naming both the member and the code, as in staffid=7 and
    // tablecode='0100202'.
    QStringList deletes;
    for (const QString& c : revoked)
        deletes << QStringLiteral("staffid=%1 and tablecode='%2'").arg(id).arg(c);
    const QString key = QString::number(id);
    // The second string of the first array tells whether the staff row changes: an empty set list
    // sends 0 and leaves only the rights to save. The default check, staffid<0, is for saves that
    // keep the code; changeStaffMember() passes tablecode='S2B' to have a new code compared with
    // the others.
    return QJsonArray{arrayOrNull(QStringList{"1", setList.isEmpty() ? "0" : "1", "1", "1"}),
                      arrayOrNull(QStringList{"0", "3", QString::number(operatorId)}),
                      QJsonValue(QJsonValue::Null),
                      arrayOrNull(QStringList{"aa_staff", setList, "staffid=" + key, check, "staffid=" + key,
                                              "staffid", key}),
                      arrayOrNull(QStringList{"xt_authoritydetail"}),
                      arrayOrNull(QStringList{QString::number(granted.size())}),
                      arrayOrNull(grantLines(granted)),
                      arrayOrNull(QStringList{"0"}),
                      arrayOrNull(QStringList{}),
                      arrayOrNull(QStringList{QString::number(revoked.size())}),
                      arrayOrNull(deletes)};
}

} // namespace

// S1 and S2 are made once per store and shared by the tests, so a test that takes something the
// later ones need puts it back: changeStaffMember() ends with the code S2, ownSessionReloads()
// returns 0100503 to the clerk, and refused() gives back both rights it took.
class TestStaffSave : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addStoreRows(); }
    void cleanupTestCase() { m_servers.stopAll(); }
    void init();

    void addStaffMembers();
    void changeStaffMember();
    void ownSessionReloads();
    void onlyAnAdministratorMakesAdministrators();
    void refused_data();
    void refused();
    void repeatOfOwnRightsChange_data();
    void repeatOfOwnRightsChange();

private:
    // 0 when no member has the code, which init() and the Y01 check use as the sign for absent.
    qint64 staffId(const QString& code)
    {
        return scalar(m_servers.db(), "SELECT staffid FROM aa_staff WHERE tablecode = ?", {code})
            .toLongLong();
    }
    // Sorted, so that the result compares with a fixed list; a right stored twice would show up
    // twice.
    QStringList rightsOf(qint64 id)
    {
        QStringList codes;
        m_servers.db().read(1, [&](const QSqlDatabase& db) {
            QSqlQuery q = store::exec(
                db, "SELECT tablecode FROM xt_authoritydetail WHERE staffid = ? ORDER BY tablecode", {id});
            while (q.next())
                codes << q.value(0).toString();
        });
        return codes;
    }
    // Staff rows and rights as one text in a fixed order, so equal strings mean that these columns
    // are unchanged.
    QString snapshot()
    {
        QString s;
        m_servers.db().read(1, [&](const QSqlDatabase& db) {
            QSqlQuery q = store::exec(db, "SELECT staffid, tablecode, name, type, loginflag FROM aa_staff "
                                          "ORDER BY staffid");
            while (q.next())
                for (int i = 0; i < 5; ++i)
                    s += q.value(i).toString() + u'|';
            q = store::exec(db,
                            "SELECT staffid, tablecode FROM xt_authoritydetail ORDER BY staffid, tablecode");
            while (q.next())
                s += q.value(0).toString() + u':' + q.value(1).toString() + u'|';
        });
        return s;
    }
    RpcClient& clerk(); // S1: may open, add and change staff

    Servers m_servers;
    // Keeping the client keeps its session, which lets ownSessionReloads() see new rights arrive
    // without another login.
    std::map<QString, std::unique_ptr<RpcClient>> m_clerks;
};

void TestStaffSave::init()
{
    // Qt Test calls init() before each test function and data row, so the members are added only
    // when S1 is missing. As the tests use them, 0100503 is the right to add staff and 0100504 the
    // right to change them.
    if (staffId("S1") == 0) {
        addStaff(m_servers.db(), "S1", "人事", "会计", "pw", {"0100502", "0100503", "0100504"});
        addStaff(m_servers.db(), "S2", "收款员", "收款人", "pw", {"0100202"});
    }
}

RpcClient& TestStaffSave::clerk()
{
    auto& slot = m_clerks[m_servers.currentStore()];
    if (!slot)
        slot = loggedIn(m_servers.server(), staffId("S1"), "pw");
    return *slot;
}

void TestStaffSave::addStaffMembers()
{
    RpcClient& a = m_servers.adminClient();
    const qint64 me = a.operatorId();
    // A typed code, every optional field, both flags unticked, two rights
    // of which one is sent twice.
    RpcReply r = a.call("AA_MutliTB",
                        newStaff(me, "tablecode,name,namecode,departmentname,type,loginflag,loginflag_mobile",
                                 "'A01','测试员','CSY','财务部','收款人',0,0", "A01",
                                 {"0100202", "0100702", "0100202"}));
    // A save answers with three strings: the refusal text, empty on success, then the staff id and
    // the code.
    QCOMPARE(r.strings().size(), 3);
    QCOMPARE(r.at(0), QString());
    QCOMPARE(r.at(1).toLongLong(), staffId("A01"));
    QCOMPARE(r.at(2), QStringLiteral("A01"));
    // Three rights were sent and two rows result, so the repeated one is stored once.
    QCOMPARE(rightsOf(staffId("A01")), (QStringList{"0100202", "0100702"}));
    QCOMPARE(scalar(m_servers.db(), "SELECT loginflag FROM aa_staff WHERE tablecode = 'A01'").toBool(),
             false);
    QVERIFY(scalar(m_servers.db(), "SELECT pwdhash FROM aa_staff WHERE tablecode = 'A01'").isNull());

    // A blank code: the server numbers it and says which; flags default on.
    r = a.call("AA_MutliTB", newStaff(me, "name,type,tablecode", "'新人','服务人'", ""));
    QCOMPARE(r.at(0), QString());
    // Three field names went out with two values; the generated code takes the place of the third,
    // tablecode.
    const QString code = r.at(2);
    QCOMPARE(code.size(), 4);
    QCOMPARE(r.at(1).toLongLong(), staffId(code));
    QCOMPARE(scalar(m_servers.db(), "SELECT loginflag FROM aa_staff WHERE tablecode = ?", {code}).toBool(),
             true);
    QVERIFY(rightsOf(staffId(code)).isEmpty());
}

void TestStaffSave::changeStaffMember()
{
    RpcClient& a = m_servers.adminClient();
    const qint64 id = staffId("S2");
    RpcReply r = a.call("AA_MutliTB", changedStaff(a.operatorId(), id, "name='收款员乙',loginflag_mobile=0",
                                                   {"0100702", "0100703"}, {"0100202"}));
    QCOMPARE(r.strings(), (QStringList{"", QString::number(id), "S2"}));
    QCOMPARE(scalar(m_servers.db(), "SELECT name FROM aa_staff WHERE staffid = ?", {id}).toString(),
             QStringLiteral("收款员乙"));
    QCOMPARE(rightsOf(id), (QStringList{"0100702", "0100703"}));

    // Rights only: the set list is empty, the staff row stays.
    r = a.call("AA_MutliTB", changedStaff(a.operatorId(), id, "", {"0100202"}, {"0100703"}));
    QCOMPARE(r.at(0), QString());
    // From 0100702 and 0100703, the save adds 0100202 and drops 0100703.
    QCOMPARE(rightsOf(id), (QStringList{"0100202", "0100702"}));

    // A new code, checked against the others.
    r = a.call("AA_MutliTB", changedStaff(a.operatorId(), id, "tablecode='S2B'", {}, {}, "tablecode='S2B'"));
    QCOMPARE(r.strings(), (QStringList{"", QString::number(id), "S2B"}));
    // Back to S2, the code by which later tests look this member up.
    r = a.call("AA_MutliTB", changedStaff(a.operatorId(), id, "tablecode='S2'", {}, {}, "tablecode='S2'"));
    QCOMPARE(r.at(0), QString());
}

void TestStaffSave::ownSessionReloads()
{
    RpcClient& c = clerk();
    const qint64 me = c.operatorId();
    // The clerk takes away his own right to add staff members.
    RpcReply r = c.call("AA_MutliTB", changedStaff(me, me, "name='人事甲'", {}, {"0100503"}));
    // Accepted, since 0100504 is what a change is checked against and he still has it.
    QCOMPARE(r.at(0), QString());
    // Same session, no new login: the refusal shows that the session already goes by the rights
    // just saved.
    r = c.call("AA_MutliTB", newStaff(me, "tablecode,name", "'X01','某人'", "X01"));
    QCOMPARE(r.at(0), missing("新增"));
    // The administrator gives it back; the clerk's session sees it too.
    RpcClient& a = m_servers.adminClient();
    QCOMPARE(a.call("AA_MutliTB", changedStaff(a.operatorId(), me, "name='人事'", {"0100503"})).at(0),
             QString());
    r = c.call("AA_MutliTB", newStaff(me, "tablecode,name", "'X01','某人'", "X01"));
    QCOMPARE(r.at(0), QString());
    // Deleted through the administrator, because the clerk has not been given the right to delete.
    QCOMPARE(a.callArray("AA_Delete1", {"aa_staff", "staffid=" + r.at(1)}).at(0), QString());
}

void TestStaffSave::onlyAnAdministratorMakesAdministrators()
{
    // The clerk may keep the staff list, yet giving the 管理员 type, or
    // changing or deleting an administrator, is the administrator's.
    RpcClient& c = clerk();
    const qint64 me = c.operatorId();
    RpcClient& a = m_servers.adminClient();
    // With the right to delete in hand, the clerk's refusal further down cannot come from lacking
    // it; it has to come from the rule on administrators.
    QCOMPARE(a.call("AA_MutliTB", changedStaff(a.operatorId(), me, "", {"0100505"})).at(0), QString());
    const QString refusal =
        QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请在基础数据->员工目录->"
                       "员工资料中增加管理员权限！");
    // Types can be joined with a slash, and 管理员 as one part is enough to be refused.
    QCOMPARE(
        c.call("AA_MutliTB", newStaff(me, "tablecode,name,type", "'Y01','某','会计/管理员'", "Y01")).at(0),
        refusal);
    QCOMPARE(c.call("AA_MutliTB", changedStaff(me, me, "type='管理员'")).at(0), refusal);
    QCOMPARE(c.call("AA_MutliTB", changedStaff(me, a.operatorId(), "", {}, {"0100102"})).at(0), refusal);
    // A second administrator, so that the refused deletion is not the rule about keeping at least
    // one. He is gone again by the end, which the last-administrator rows of refused() depend on.
    const qint64 second = addStaff(m_servers.db(), "Y02", "副管", "管理员", "pw", {});
    QCOMPARE(c.callArray("AA_Delete1", {"aa_staff", "staffid=" + QString::number(second)}).at(0), refusal);
    QCOMPARE(staffId("Y01"), 0);
    // What is no administrator's stays his to change.
    QCOMPARE(c.call("AA_MutliTB", changedStaff(me, staffId("S2"), "type='收款人/会计'")).at(0), QString());
    QCOMPARE(c.call("AA_MutliTB", changedStaff(me, staffId("S2"), "type='收款人'")).at(0), QString());
    // An administrator who cannot log in does not count as the last one.
    QCOMPARE(a.call("AA_MutliTB", changedStaff(a.operatorId(), second, "loginflag=0")).at(0), QString());
    QCOMPARE(a.callArray("AA_Delete1", {"aa_staff", "staffid=" + QString::number(second)}).at(0), QString());
    QCOMPARE(a.call("AA_MutliTB", changedStaff(a.operatorId(), me, "", {}, {"0100505"})).at(0), QString());
}

void TestStaffSave::refused_data()
{
    QTest::addColumn<bool>("asClerk");
    QTest::addColumn<QJsonArray>("args");
    QTest::addColumn<QString>("message");
    // Built in refused(): %ME is the caller, %S2 and %ADMIN the staff ids.
    const qint64 me = -1, s2 = -2, adm = -3;
    // The administrator here is the one left who can log in, so losing the type and losing the
    // login both trip the same rule.
    QTest::newRow("the last administrator")
        << false << changedStaff(me, adm, "type='会计'") << "至少保留一名管理员！";
    QTest::newRow("the last administrator may not log in")
        << false << changedStaff(me, adm, "loginflag=0") << "至少保留一名管理员！";
    QTest::newRow("a typed code in use")
        << false << newStaff(me, "tablecode,name", "'S2','重名'", "S2") << "编号已存在，请重新输入！";
    QTest::newRow("a changed code in use")
        << false << changedStaff(me, s2, "tablecode='S1'", {}, {}, "tablecode='S1'")
        << "编号已存在，请重新输入！";
    QTest::newRow("empty name") << false << newStaff(me, "tablecode,name", "'Z1',''", "Z1")
                                << "姓名不能为空！";
    QTest::newRow("empty code on change")
        << false << changedStaff(me, s2, "tablecode=''") << "编号不能为空！";
    // The save is for S2, but its one delete condition names staffid=1. That text has no minus
    // sign, so refused() leaves it as it stands.
    QTest::newRow("a right of another staff member revoked") << false << [&] {
        QJsonArray args = changedStaff(me, s2, "name='乙'");
        args[9] = QJsonArray{"1"};
        args[10] = QJsonArray{"staffid=1 and tablecode='0100202'"};
        return args;
    }() << "请求参数错误！";
    QTest::newRow("not a right code") << false << changedStaff(me, s2, "", {"0200101"}) << "请求参数错误！";
    QTest::newRow("a password in the field list")
        << false << newStaff(me, "tablecode,name,pwdhash", "'Z2','乙','x'", "Z2") << "查询条件不合法！";
    QTest::newRow("idle minutes in the set list")
        << false << changedStaff(me, s2, "idlemin=5") << "请求参数错误！";
    QTest::newRow("count and lines differ") << false << [&] {
        QJsonArray args = changedStaff(me, s2, "", {"0100202"});
        args[5] = QJsonArray{"2"};
        return args;
    }() << "请求格式错误！";
    // Not one of the negative ids, so 99999 reaches the server as sent and differs from the
    // caller's.
    QTest::newRow("another operator's id")
        << false << changedStaff(99999, s2, "name='乙'") << "操作员与登录信息不符！";
    QTest::newRow("a deleted staff member")
        << false << changedStaff(me, 999999, "name='乙'") << "数据不存在或已被删除！";
    QTest::newRow("new without the right")
        << true << newStaff(me, "tablecode,name", "'Z3','丙'", "Z3") << missing("新增");
    // Nothing in the staff row changes here, yet granting a right still takes the right to change
    // staff.
    QTest::newRow("a rights change is a change")
        << true << changedStaff(me, s2, "", {"0100102"}) << missing("修改");
}

void TestStaffSave::refused()
{
    QFETCH(bool, asClerk);
    QFETCH(QJsonArray, args);
    QFETCH(QString, message);
    // For the rows run as the clerk, he loses both save rights first.
    RpcClient& a = m_servers.adminClient();
    RpcClient& c = asClerk ? clerk() : a;
    if (asClerk)
        QCOMPARE(
            a.call("AA_MutliTB", changedStaff(a.operatorId(), staffId("S1"), "", {}, {"0100503", "0100504"}))
                .at(0),
            QString());
    // Put the real ids in.
    const auto fix = [&](QJsonValue v) -> QJsonValue {
        // Null arrays have to stay null; the others hold strings alone, so rebuilding them from
        // toString() loses nothing.
        if (!v.isArray())
            return v;
        QJsonArray out;
        for (const QJsonValue& e : v.toArray()) {
            QString s = e.toString();
            // Ids occur inside conditions, where staffid=-2 is replaced as part of a longer text,
            // and as whole strings, handled below by exact match.
            s.replace("staffid=-1", "staffid=" + QString::number(c.operatorId()));
            s.replace("staffid=-2", "staffid=" + QString::number(staffId("S2")));
            s.replace("staffid=-3", "staffid=" + QString::number(a.operatorId()));
            if (s == "-1")
                s = QString::number(c.operatorId());
            else if (s == "-2")
                s = QString::number(staffId("S2"));
            else if (s == "-3")
                s = QString::number(a.operatorId());
            out << s;
        }
        return out;
    };
    for (int i = 0; i < args.size(); ++i)
        args[i] = fix(args[i]);

    // Taken after the clerk lost his rights, and the second one before he gets them back, so the
    // two texts enclose just the refused call.
    const QString before = snapshot();
    const RpcReply r = c.call("AA_MutliTB", args);
    const QString after = snapshot();
    // Given back ahead of the final checks: a failed QCOMPARE returns at once and would leave the
    // clerk without rights for the rows that follow.
    if (asClerk)
        QCOMPARE(a.call("AA_MutliTB", changedStaff(a.operatorId(), staffId("S1"), "", {"0100503", "0100504"}))
                     .at(0),
                 QString());
    // A refusal keeps the three-string shape, with 0 and an empty code after the message.
    QCOMPARE(r.strings(), (QStringList{message, "0", ""}));
    QCOMPARE(after, before);
}

void TestStaffSave::repeatOfOwnRightsChange_data()
{
    QTest::addColumn<QByteArray>("failpoint"); // empty: the reply arrived
    QTest::newRow("sent again") << QByteArray();
    // The save is committed but its reply does not arrive, so the repeat brings the first answer.
    QTest::newRow("reply lost in a crash") << QByteArray("write-after-commit");
}

// A staff member who takes away his own right to change staff, sending
// the save again under its key (his reply was lost): the save is answered
// from its record, though the right it would be checked against is gone.
void TestStaffSave::repeatOfOwnRightsChange()
{
    QFETCH(QByteArray, failpoint);
    TestServer& s = m_servers.server();
    // A member for each row, since the save takes 0100504 away for good.
    const QString code = failpoint.isEmpty() ? QStringLiteral("R1") : QStringLiteral("R2");
    const qint64 me = addStaff(m_servers.db(), code, "自改", "会计", "pw", {"0100502", "0100504"});
    auto c = loggedIn(s, me, "pw");
    const QByteArray body =
        QJsonDocument(changedStaff(me, me, "name='自改员'", {}, {"0100504"})).toJson(QJsonDocument::Compact);
    // The code goes into the key as hex, R1 as 5231 and R2 as 5232, so the two rows do not share a
    // record.
    const QList<QPair<QByteArray, QByteArray>> key{
        {protocol::HeaderRequestKey, "\"5a5a5a5a6b6b6b6b7c7c7c7c" + code.toLatin1().toHex() + "00\""}};
    const QStringList saved{"", QString::number(me), code};
    if (failpoint.isEmpty()) {
        QCOMPARE(c->post("AA_MutliTB", body, key).strings(), saved);
    } else {
        const QString crash = lostInACrash(s, failpoint, [&] { return c->post("AA_MutliTB", body, key); });
        QVERIFY2(crash.isEmpty(), qPrintable(crash));
    }
    // The right is gone before the repeat, so a fresh check would refuse it with missing("修改").
    QCOMPARE(rightsOf(me), QStringList{"0100502"});

    QCOMPARE(c->post("AA_MutliTB", body, key).strings(), saved);
    // One log line for two posts: the repeat saved nothing again.
    QCOMPARE(scalar(m_servers.db(), "SELECT COUNT(*) FROM xt_log WHERE opcontent = ?", {"修改员工：" + code})
                 .toInt(),
             1);
    // Anything else he sends is checked against his rights as they are now.
    const QByteArray other =
        QJsonDocument(changedStaff(me, me, "name='自改'")).toJson(QJsonDocument::Compact);
    // No key and another body, so no record answers it, and 0100504 is gone.
    QCOMPARE(c->post("AA_MutliTB", other).at(0), missing("修改"));
}

QTEST_GUILESS_MAIN(TestStaffSave)
#include "tst_staff_save.moc"
