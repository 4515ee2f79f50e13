// Login, operator change, unlock, logout and passwords: the reply layout the
// login dialog reads, every refusal with its status and text, the lock after
// repeated wrong passwords, the operation-log entries, and that no reply
// ever carries a password hash.

#include "server/server_fixture.h"

using namespace servertest;

namespace {

// Builds the six texts XT_LoginUser takes. The modes used here are "1" for a login, "2" for a
// change of operator, "3" for an unlock and "-1" for a logout. The last text is c's own session
// id, so the request must be sent through that same client: one naming another session is refused,
// as a row of loginRefused shows.
QStringList loginRequest(const QString& mode, qint64 current, qint64 selected, const QString& password,
                         const RpcClient& c, const QString& accountSet = "1")
{
    return {mode, QString::number(current), QString::number(selected), password, accountSet, c.sessionId()};
}

// A client in phase 3 (account set bound), ready for XT_LoginUser.
std::unique_ptr<RpcClient> atLoginDialog(TestServer& s)
{
    // The replies of both calls go unchecked, so a failure in either first shows in the login that
    // the caller tries next.
    auto c = std::make_unique<RpcClient>(s);
    c->call("XT_CheckSrvState", QJsonArray{""});
    // Binds account set 1, the same one loginRequest names unless told otherwise.
    c->call("XT_LoginAccout", QJsonArray{1});
    return c;
}

// Counts the log entries with exactly this text and operator name that belong to no bill. Entries
// of earlier cases stay in the store, so a case that expects an exact count needs a staff name no
// other case uses.
qint64 logRows(store::Store& db, const QString& content, const QString& name)
{
    return scalar(db,
                  "SELECT COUNT(*) FROM xt_log WHERE opcontent = ? AND opname = ? AND logflag = 0 AND billid "
                  "= 0",
                  {content, name})
        .toLongLong();
}

// A harmless read that needs a login. The cases use it as a probe: it answers not_logged_in before
// a login and rows after one.
const QStringList kPages{"2", "aa_adr a", "*", "adrid asc", "1", ""};

} // namespace

// The cases of one store share its server and database, and the staff they add stay there. Each
// case therefore adds members under table codes of its own, L01 to L12, and opens its own
// sessions.
class TestLoginMethods : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Rows added here are global test data: Qt Test runs each case once for every store row, on
    // top of the case's own rows.
    void initTestCase_data() { addStoreRows(); }
    void cleanupTestCase() { m_servers.stopAll(); }

    void loginReplyCarriesOperator();
    void loginRefused_data();
    void loginRefused();
    void emptyPasswordWarns();
    void wrongPasswordsSlowDown();
    void changeOfOperator();
    void unlock();
    void logoutAndLoginAreLogged();
    void changeOwnPassword();
    void resetPasswords();
    void noReplyCarriesAHash();
    void accountSets();

private:
    Servers m_servers;
};

void TestLoginMethods::loginReplyCarriesOperator()
{
    TestServer& s = m_servers.server();
    // The rights are given out of order on purpose: the reply must list them ascending, as
    // 0100202,0100203,0100702. The 7 and the department come back as its last two texts.
    const qint64 id = addStaff(m_servers.db(), "L01", "收款员甲", "收款人/会计", "甲的密码",
                               {"0100702", "0100203", "0100202"}, "财务部", true, 7);
    auto c = atLoginDialog(s);
    const RpcReply r = c->callArray("XT_LoginUser", loginRequest("1", id, id, "甲的密码", *c));
    QCOMPARE(r.strings(), (QStringList{"0", "", "收款人/会计", "0100202,0100203,0100702", "7", "财务部"}));
    // The reply alone does not prove a login, so a read that needs one must now succeed in the
    // same session.
    QVERIFY(!c->callArray("AA_GetRowsPages", kPages).isError());
    QCOMPARE(c->call("XT_GetUserInfo").at(0), s.accountSetName());
}

// The staff column holds a table code, which loginRefused turns into an id. Apart from the two
// password rows and the unknown member, each row sends the right password, so that the refusal can
// only come from the condition the row is named after.
void TestLoginMethods::loginRefused_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("staff");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("accountSet");
    QTest::addColumn<bool>("otherSessionId");
    QTest::addColumn<QString>("message");

    QTest::newRow("wrong password") << "1"
                                    << "L02"
                                    << "不对"
                                    << "1" << false << "密码错误，请重新输入！";
    // L02 has a password, so an empty one is simply wrong. The warning about an empty password is
    // for members whose stored password is empty, as in emptyPasswordWarns.
    QTest::newRow("empty password for a set one") << "1"
                                                  << "L02"
                                                  << ""
                                                  << "1" << false << "密码错误，请重新输入！";
    QTest::newRow("login not allowed") << "1"
                                       << "L03"
                                       << "乙的密码"
                                       << "1" << false << "该操作员不允许登录！";
    // The text is the same as for a member who may not log in, so the reply does not tell whether
    // the staff id exists.
    QTest::newRow("unknown staff member") << "1"
                                          << "9999"
                                          << "x"
                                          << "1" << false << "该操作员不允许登录！";
    // The session is bound to account set 1 while the request names 77, so the number in the
    // request is checked as well.
    QTest::newRow("unknown account set") << "1"
                                         << "L02"
                                         << "乙的密码"
                                         << "77" << false << "帐套不存在！";
    QTest::newRow("another session's id") << "1"
                                          << "L02"
                                          << "乙的密码"
                                          << "1" << true << "请求参数错误！";
    QTest::newRow("unknown mode") << "7"
                                  << "L02"
                                  << "乙的密码"
                                  << "1" << false << "请求参数错误！";
    // Modes 2 and 3 need an operator already logged in. Here the session has none, so even a right
    // password is refused.
    QTest::newRow("change without a login") << "2"
                                            << "L02"
                                            << "乙的密码"
                                            << "1" << false << "操作员与登录信息不符！";
    QTest::newRow("unlock without a login") << "3"
                                            << "L02"
                                            << "乙的密码"
                                            << "1" << false << "操作员与登录信息不符！";
}

void TestLoginMethods::loginRefused()
{
    QFETCH(QString, mode);
    QFETCH(QString, staff);
    QFETCH(QString, password);
    QFETCH(QString, accountSet);
    QFETCH(bool, otherSessionId);
    QFETCH(QString, message);
    TestServer& s = m_servers.server();
    store::Store& db = m_servers.db();
    // The rows share one store, so the two members are added only by the first row that finds them
    // missing. L03 has the same password as L02 but is not allowed to log in.
    if (scalar(db, "SELECT COUNT(*) FROM aa_staff WHERE tablecode = 'L02'").toInt() == 0) {
        addStaff(db, "L02", "乙", "收款人", "乙的密码");
        addStaff(db, "L03", "丙", "收款人", "乙的密码", {}, QString(), false);
    }
    // "9999" is used as the staff id itself, since there is no row to look it up from.
    const QString id =
        staff == QLatin1String("9999")
            ? staff
            : scalar(db, "SELECT staffid FROM aa_staff WHERE tablecode = ?", {staff}).toString();
    auto c = atLoginDialog(s);
    QStringList request{mode, id, id, password, accountSet, c->sessionId()};
    // Puts a fresh session id in the sixth text while the call still goes out through c's own
    // session.
    if (otherSessionId)
        request[5] = RpcClient::newSessionId();
    const RpcReply r = c->callArray("XT_LoginUser", request);
    // A refusal keeps the six-text layout of a successful login, with "2" first and the reason
    // second, so the dialog can read both alike.
    QCOMPARE(r.strings().size(), 6);
    QCOMPARE(r.at(0), QStringLiteral("2"));
    QCOMPARE(r.at(1), message);
    QCOMPARE(r.at(4), QStringLiteral("0"));
    // After each refusal the session must still count as not logged in, which the probe shows.
    QCOMPARE(c->callArray("AA_GetRowsPages", kPages).errorKind(), QStringLiteral("not_logged_in"));
}

void TestLoginMethods::emptyPasswordWarns()
{
    TestServer& s = m_servers.server();
    // The null password makes a member whose stored password is empty.
    const qint64 id = addStaff(m_servers.db(), "L04", "丁", "服务人", QString());
    auto c = atLoginDialog(s);
    // An empty stored password does not let just any text in: a guess is refused like a wrong
    // password.
    RpcReply r = c->callArray("XT_LoginUser", loginRequest("1", id, id, "猜一个", *c));
    QCOMPARE(r.at(0), QStringLiteral("2"));
    // "1" is a login that succeeded with a warning. The remaining texts are filled as for "0", and
    // the read below works.
    r = c->callArray("XT_LoginUser", loginRequest("1", id, id, "", *c));
    QCOMPARE(r.at(0), QStringLiteral("1"));
    QCOMPARE(r.at(1), QStringLiteral("您的登录密码为空，请尽快修改密码！"));
    QCOMPARE(r.at(2), QStringLiteral("服务人"));
    QVERIFY(!c->callArray("AA_GetRowsPages", kPages).isError());
}

void TestLoginMethods::wrongPasswordsSlowDown()
{
    TestServer& s = m_servers.server();
    const qint64 id = addStaff(m_servers.db(), "L05", "戊", "收款人", "戊的密码");
    const qint64 other = addStaff(m_servers.db(), "L06", "己", "收款人", "己的密码");
    auto c = atLoginDialog(s);
    QElapsedTimer timer;
    // Failures one to four get the plain text. The fifth falls into the wait that the fourth
    // began, so it is answered with the text about too many errors.
    for (int i = 1; i <= 5; ++i) {
        const RpcReply r = c->callArray("XT_LoginUser", loginRequest("1", id, id, "错", *c));
        QCOMPARE(r.at(0), QStringLiteral("2"));
        if (i < 5)
            QCOMPARE(r.at(1), QStringLiteral("密码错误，请重新输入！"));
        else
            QVERIFY2(r.at(1).startsWith(QStringLiteral("密码错误次数过多，请")), qPrintable(r.at(1)));
        if (i == 4)
            timer.start(); // the fourth failure starts a wait of 5 s
    }
    // Within the wait even the right password is not checked, from any
    // session of this machine.
    auto d = atLoginDialog(s);
    RpcReply r = d->callArray("XT_LoginUser", loginRequest("1", id, id, "戊的密码", *d));
    // The reply is checked only while the 5 s may still be running. On a slow machine the wait can
    // be over by now, and the right password would then be accepted.
    if (timer.elapsed() < 5000)
        QVERIFY2(r.at(1).startsWith(QStringLiteral("密码错误次数过多，请")), qPrintable(r.at(1)));
    // Other staff members are not affected.
    r = d->callArray("XT_LoginUser", loginRequest("1", other, other, "己的密码", *d));
    // The same client was just turned away for the first member, so the wait is kept for the staff
    // member and not for the session.
    QCOMPARE(r.at(0), QStringLiteral("0"));
}

void TestLoginMethods::changeOfOperator()
{
    TestServer& s = m_servers.server();
    const qint64 next = addStaff(m_servers.db(), "L07", "庚", "会计", "庚的密码", {"0100802"});
    auto c = admin(s);
    // The current operator named in the request is 庚, but the session belongs to the
    // administrator, so the right password does not help.
    RpcReply r = c->callArray("XT_LoginUser", loginRequest("2", next, next, "庚的密码", *c));
    QCOMPARE(r.at(1), QStringLiteral("操作员与登录信息不符！"));
    r = c->callArray("XT_LoginUser", loginRequest("2", s.adminStaffId(), next, "错", *c));
    QCOMPARE(r.at(0), QStringLiteral("2"));
    // A refused change keeps the administrator logged in.
    QVERIFY(!c->callArray("AA_GetDataSet", {"0", "xt_log", "*", "logid asc", "1", ""}).isError());

    r = c->callArray("XT_LoginUser", loginRequest("2", s.adminStaffId(), next, "庚的密码", *c));
    // The reply carries the rights of the new operator, not the administrator's. The last two
    // texts are "0" and empty because 庚 was added without those values.
    QCOMPARE(r.strings(), (QStringList{"0", "", "会计", "0100802", "0", ""}));
    // Now the session acts as 庚, who may not read the system log.
    r = c->callArray("AA_GetDataSet", {"0", "xt_log", "*", "logid asc", "1", ""});
    // The kind is refused and not not_logged_in: the session is still logged in and only lacks the
    // right.
    QCOMPARE(r.errorKind(), QStringLiteral("refused"));
}

void TestLoginMethods::unlock()
{
    TestServer& s = m_servers.server();
    const qint64 id = addStaff(m_servers.db(), "L08", "辛", "收款人", "辛的密码");
    auto c = loggedIn(s, id, "辛的密码");
    RpcReply r = c->callArray("XT_LoginUser", loginRequest("3", id, id, "错", *c));
    QCOMPARE(r.at(0), QStringLiteral("2"));
    QCOMPARE(r.at(1), QStringLiteral("密码错误，请重新输入！"));
    // A failed unlock does not log the session out; its reads still work.
    QVERIFY(!c->callArray("AA_GetRowsPages", kPages).isError());
    // Even the administrator's right password cannot unlock another operator's session: mode 3
    // takes only the operator who is logged in.
    r = c->callArray("XT_LoginUser",
                     loginRequest("3", s.adminStaffId(), s.adminStaffId(), s.adminPassword(), *c));
    QCOMPARE(r.at(1), QStringLiteral("操作员与登录信息不符！"));
    r = c->callArray("XT_LoginUser", loginRequest("3", id, id, "辛的密码", *c));
    QCOMPARE(r.at(0), QStringLiteral("0"));
    QCOMPARE(r.at(2), QStringLiteral("收款人"));
}

void TestLoginMethods::logoutAndLoginAreLogged()
{
    TestServer& s = m_servers.server();
    const qint64 id = addStaff(m_servers.db(), "L09", "壬", "收款人", "壬的密码");
    auto c = loggedIn(s, id, "壬的密码");
    // The entry comes from the login that loggedIn made, so exactly one is expected.
    QCOMPARE(logRows(m_servers.db(), "登录", "壬"), 1);
    // A logout needs no password. Its reply has the usual six texts, with nothing about an
    // operator in them.
    const RpcReply r = c->callArray("XT_LoginUser", loginRequest("-1", id, id, "", *c));
    QCOMPARE(r.strings(), (QStringList{"0", "", "", "", "0", ""}));
    QCOMPARE(logRows(m_servers.db(), "退出", "壬"), 1);
    // A second logout of a logged-out session changes nothing.
    c->callArray("XT_LoginUser", loginRequest("-1", id, id, "", *c));
    QCOMPARE(logRows(m_servers.db(), "退出", "壬"), 1);
}

void TestLoginMethods::changeOwnPassword()
{
    TestServer& s = m_servers.server();
    const qint64 id = addStaff(m_servers.db(), "L10", "癸", "收款人", "旧密码");
    auto c = loggedIn(s, id, "旧密码");
    const QString me = QString::number(id);
    // The texts are the action, the old password, the new one, the operator's id, the id of the
    // member whose password changes, and the operator's name. Action "2" is a change with the old
    // password given.
    RpcReply r = c->callArray("XT_LoginPWD", {"2", "不是旧的", "新密码", me, me, "癸"});
    QCOMPARE(r.strings(), QStringList{"原密码错误！"});
    // One character over the limit of 50. The old password is right here, so it is the length that
    // is refused.
    r = c->callArray("XT_LoginPWD", {"2", "旧密码", QString(51, 'x'), me, me, "癸"});
    QCOMPARE(r.strings(), QStringList{"新密码不能超过50个字符！"});
    r = c->callArray("XT_LoginPWD", {"2", "旧密码", "新密码", "1", "1", "管理员"});
    QCOMPARE(r.strings(), QStringList{"操作员与登录信息不符！"});
    // The quote and the backslash must reach the hash unchanged; the login below with the same
    // text proves it.
    r = c->callArray("XT_LoginPWD", {"2", "旧密码", "新密码'\\", me, me, "癸"});
    QCOMPARE(r.strings(), QStringList{""});
    // One entry after four requests: the three refused ones are not logged as changes.
    QCOMPARE(logRows(m_servers.db(), "修改密码", "癸"), 1);

    auto d = atLoginDialog(s);
    QCOMPARE(d->callArray("XT_LoginUser", loginRequest("1", id, id, "旧密码", *d)).at(0),
             QStringLiteral("2"));
    QCOMPARE(d->callArray("XT_LoginUser", loginRequest("1", id, id, "新密码'\\", *d)).at(0),
             QStringLiteral("0"));
    const QString hash =
        scalar(m_servers.db(), "SELECT pwdhash FROM aa_staff WHERE staffid = ?", {id}).toString();
    QVERIFY2(hash.startsWith("$argon2id$"), qPrintable(hash));
}

void TestLoginMethods::resetPasswords()
{
    TestServer& s = m_servers.server();
    const qint64 clerk = addStaff(m_servers.db(), "L11", "子", "收款人", "子的密码");
    const qint64 target = addStaff(m_servers.db(), "L12", "丑", "收款人", "丑的密码");
    auto c = loggedIn(s, clerk, "子的密码");
    const QString me = QString::number(clerk);
    // Action "1" resets another member's password and needs no old one, so it is kept to the
    // administrator.
    RpcReply r = c->callArray("XT_LoginPWD", {"1", "", "", me, QString::number(target), "子"});
    QCOMPARE(r.strings(), QStringList{"只有管理员才能重置密码！"});

    auto a = admin(s);
    const QString adminId = QString::number(s.adminStaffId());
    r = a->callArray("XT_LoginPWD", {"1", "", "", adminId, "99999", s.adminName()});
    QCOMPARE(r.strings(), QStringList{"该员工不存在！"});
    r = a->callArray("XT_LoginPWD", {"1", "", "", adminId, QString::number(target), s.adminName()});
    QCOMPARE(r.strings(), QStringList{""});
    // The empty password is stored salted like any other; the member then
    // logs in with it, warned to change it, and no longer with the old one.
    const QString stored =
        scalar(m_servers.db(), "SELECT pwdhash FROM aa_staff WHERE staffid = ?", {target}).toString();
    QVERIFY2(stored.startsWith("$argon2id$"), qPrintable(stored));
    // The entry bears the administrator's name, not the target's. The attempt for the unknown
    // member has left none.
    QCOMPARE(logRows(m_servers.db(), "重置密码", s.adminName()), 1);
    {
        auto t = atLoginDialog(s);
        QCOMPARE(t->callArray("XT_LoginUser", loginRequest("1", target, target, "丑的密码", *t)).at(0),
                 QStringLiteral("2"));
        const RpcReply ok = t->callArray("XT_LoginUser", loginRequest("1", target, target, "", *t));
        QCOMPARE(ok.at(0), QStringLiteral("1"));
        QCOMPARE(ok.at(1), QStringLiteral("您的登录密码为空，请尽快修改密码！"));
    }

    // Action 0: the operator's own password becomes empty.
    r = c->callArray("XT_LoginPWD", {"0", "", "", me, me, "子"});
    QCOMPARE(r.strings(), QStringList{""});
    auto d = atLoginDialog(s);
    QCOMPARE(d->callArray("XT_LoginUser", loginRequest("1", clerk, clerk, "", *d)).at(0),
             QStringLiteral("1"));
    // An action other than those above is refused, even for the operator's own id.
    r = c->callArray("XT_LoginPWD", {"9", "", "", me, me, "子"});
    QCOMPARE(r.strings(), QStringList{"请求参数错误！"});
}

void TestLoginMethods::noReplyCarriesAHash()
{
    TestServer& s = m_servers.server();
    RpcClient& a = m_servers.adminClient();
    RpcReply r = a.callArray("AA_GetDataSet", {"0", "aa_staff", "*", "tablecode asc", "1", ""});
    const protocol::DataSetPayload staff = rows(r);
    QVERIFY(staff.rows.size() >= 1);
    QCOMPARE(staff.indexOf("pwdhash"), -1);
    // Searches the whole raw reply, so a hash would be found under another column name too.
    QVERIFY(!r.raw.contains("argon2"));
    r = a.callArray("AA_GetPackData", {"0", "aa_staff", "*", "tablecode asc", "1", ""});
    QVERIFY(!r.raw.contains("argon2"));
    QCOMPARE(rows(r).indexOf("pwdhash"), -1);
    // Asking for the hash column by name is an error of the request; the column is not silently
    // left out.
    r = a.callArray("AA_GetDataSet", {"0", "aa_staff", "name,pwdhash", "tablecode asc", "1", ""});
    QCOMPARE(r.errorKind(), QStringLiteral("bad_request"));
    Q_UNUSED(s);
}

void TestLoginMethods::accountSets()
{
    TestServer& s = m_servers.server();
    // No operator logs in here: choosing the account set comes before the login. The same session
    // may try again after a refusal, and the last call shows that the number is also accepted as
    // text.
    RpcClient c(s);
    c.call("XT_CheckSrvState", QJsonArray{""});
    QCOMPARE(c.call("XT_LoginAccout", QJsonArray{2}).strings(), QStringList{"帐套不存在！"});
    QCOMPARE(c.call("XT_LoginAccout", QJsonArray{-1}).strings(), QStringList{"帐套不存在！"});
    QCOMPARE(c.call("XT_LoginAccout", QJsonArray{"1"}).strings(), QStringList{""});
}

// Runs the cases without a GUI application, so no display is needed. The moc include below is
// required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestLoginMethods)
#include "tst_login_methods.moc"
