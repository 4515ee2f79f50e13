#pragma once
// What the start-up, connection and login tests share: a program folder
// made from the shipped seeds, the data module on it, a session with the
// test server opened the way the connect procedure opens it, and a way to
// act on a modal dialog once its event loop runs.

#include "client/common/globals.h"
#include "client/connection/connect_globals.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/login_request.h"
#include "client/connection/machine_info.h"
#include "client/connection/server_methods_client.h"
#include "client/connection/share_dm.h"
#include "client_support/client_session.h"
#include "platform/localdb/local_files.h"
#include "platform/localdb/local_query.h"
#include "platform/os/secret_box.h"
#include "support/temp_app_dir.h"
#include "support/test_server.h"

#include "support/when_shown.h"
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

namespace logintest {

// The shared watch, with the context first as these tests pass it.
template <class W> void whenShown(QObject* context, std::function<void(W*)> action, int timeoutMs = 20000)
{
    testsupport::whenShown<W>(std::move(action), context, timeoutMs);
}

// A program folder with the seeds and the local databases made from them,
// the data module pointed at it and the secret key kept inside it.
struct ClientFolder
{
    testsupport::TempAppDir dir{true};

    ClientFolder()
    {
        AppDir = dir.path();
        os::setSecretKeyPath(dir.filePath(QStringLiteral("user/secret.key")));
        localdb::createMissingFromSeeds(AppDir);
        if (!ShareDM1)
            ShareDM1 = new TShareDM1;
        ShareDM1->setLocalFiles(AppDir);
    }

    // Runs one statement on local.db.
    void execLocal(const QString& sql, const QVariantList& params = {})
    {
        localdb::LocalQuery q;
        q.setDatabaseFile(localdb::localFilePath(AppDir, localdb::LocalFile::Local));
        q.setSQL(sql, params);
        q.ExecSQL();
    }
    // The first row of a select on local.db as texts, empty when none.
    QStringList localRow(const QString& sql)
    {
        localdb::LocalQuery q;
        q.setDatabaseFile(localdb::localFilePath(AppDir, localdb::LocalFile::Local));
        q.setSQL(sql);
        q.Open();
        QStringList row;
        if (!q.IsEmpty())
            for (int i = 0; i < q.FieldCount(); ++i)
                row << q.Fields(i).AsString();
        return row;
    }
};

// The settings globals for the test server (whose wire the program folder
// knows already), a fresh session id.
inline void pointAt(const testsupport::TestServer& server, const QString& code = QString())
{
    testsupport::trustTestServer(server, AppDir);
    ConType = 0;
    ServerHost = server.host();
    ServerPort = server.port();
    VerifyCode = code;
}

inline QString newSessionId()
{
    static int n = 0;
    return QStringLiteral("20260609_080305042_%1").arg(++n, 19, 10, QLatin1Char('0'));
}

// Opens a session as the connect procedure does; true when accepted.
inline bool openSession()
{
    return OpenServerSession(QStringLiteral("PC") + GetMachineText(), true) == ServerCheck::Accepted;
}

// Logs in as the administrator through the server calls of the login dialog
// and fills the login globals; empty on success, else what went wrong.
inline QString loginAsAdmin(const testsupport::TestServer& server, const QString& password)
{
    try {
        ServerProxy->XT_LoginAccout(server.accountSetId());
        AccountSetId = server.accountSetId();
        const LoginReply reply = ReadLoginReply(ServerProxy->XT_LoginUser(
            LoginRequest(1, 0, int(server.adminStaffId()), password, AccountSetId, SessionId)));
        if (!reply.accepted())
            return reply.message;
        OperatorId = int(server.adminStaffId());
        OperatorName = server.adminName();
        OperatorRole = reply.role;
        AccountSetName = server.accountSetName();
        LoggedIn = true;
        return QString();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

} // namespace logintest
