#pragma once
// A logged-in client for a GUI test: one real lishu-server (TestServer), a
// temporary program folder with the local files made from their seeds, the
// shared data module ShareDM1 on those files, and the login globals of the
// administrator after an account-set open and a login, as the login dialog
// leaves them. One ClientSession per test executable, made in
// initTestCase and destroyed in cleanupTestCase.
//
// Small helpers put rows on the server through the same methods the windows
// call, so that a test's fixture is written in the system's own terms.

#include "client/connection/json_array.h"
#include "support/temp_app_dir.h"
#include "support/test_server.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>

class TShareDM1;

namespace testsupport {

// Makes the program folder `appDir` know `server` as the connect procedure
// would after the first connection: its certificate confirmed (TLS) or the
// notice of the unencrypted connection shown (plain HTTP), so that a test
// about something else meets no question about the wire.
void trustTestServer(const TestServer& server, const QString& appDir);

class ClientSession
{
public:
    explicit ClientSession(TestServer::Options options = {});
    ~ClientSession();
    ClientSession(const ClientSession&) = delete;
    ClientSession& operator=(const ClientSession&) = delete;

    // False, with errorString(), when the server, the local files or the
    // login failed. Check it with QVERIFY2 in initTestCase.
    bool isReady() const { return m_ready; }
    QString errorString() const { return m_error; }

    TestServer& server() { return *m_server; }
    QString appDir() const;

    // Logs in again as the administrator (after a restart, a logout or a
    // test that logged in as someone else).
    bool loginAsAdministrator();
    // Logs in as another staff member of the account set.
    bool login(int staffId, const QString& password);

    // AA_Update1 of one row: "set" on table where key=id; a non-empty
    // message is returned (empty on success).
    QString update(const QString& table, const QString& set, const QString& key, int id);
    // AA_Insert2 of one numbered row (rooms "aa_adr"/"adrid"/kind "1",
    // units "aa_company"/"companyid"/"2", items "aa_goods"/"goodsid"/"6"):
    // field and value lists as the editors send them, beginning with
    // tablecode. The new key in *id when given; a non-empty message on refusal.
    QString insertNumbered(const QString& table, const QString& key, const QString& kind,
                           const QString& fields, const QString& values, int* id = nullptr);
    // Writes an account-set setting (xt_accountset row `accountSetId`).
    QString setSetting(int accountSetId, const QString& value);

    // Runs a read through AA_GetDataSet (mode 0) and returns the rows'
    // texts field by field: rows()[r][f]. Empty on failure.
    QList<QStringList> rows(const QString& table, const QString& fields, const QString& where,
                            const QString& order = QString());
    // One value, or a null QString when there is no row.
    QString value(const QString& table, const QString& field, const QString& where);

    // This workstation's config.db (ShareDM1->ConfigQuery1): the rows of a
    // select as texts, field by field, and a statement without result.
    QList<QStringList> localRows(const QString& sql, const QVariantList& params = {});
    void execLocal(const QString& sql, const QVariantList& params = {});

private:
    bool start(TestServer::Options options);

    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<TempAppDir> m_dir;
    std::unique_ptr<TShareDM1> m_dm;
    bool m_ready = false;
    QString m_error;
};

} // namespace testsupport
