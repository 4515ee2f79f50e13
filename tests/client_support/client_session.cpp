/*
 * Brings up a working client session inside a test process and gives fixtures short ways to read
 * and write its data. The constructor runs the whole start-up: server, temporary folder, local
 * files, data module, then the administrator's login; the first step that fails leaves its text in
 * m_error and ends it. Login fills the client's global variables, and the server helpers then work
 * through the global ServerProxy, so they need a session that is ready. The local helpers share
 * one query object of the data module instead.
 */
#include "client_session.h"

#include "client/common/globals.h"
#include "client/connection/connect_globals.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/login_request.h"
#include "client/connection/machine_info.h"
#include "client/connection/request_buffers.h"
#include "client/connection/server_methods_client.h"
#include "client/connection/server_trust.h"
#include "client/connection/share_dm.h"
#include "client/printing/report_functions.h"
#include "platform/localdb/local_files.h"
#include "platform/os/secret_box.h"

#include <QCoreApplication>

namespace testsupport {

void trustTestServer(const TestServer& server, const QString& appDir)
{
    ServerTrust trust;
    if (server.usesTls())
        trust.fingerprint = server.certificateFingerprint();
    else
        trust.plainNoticeShown = true;
    SaveServerTrust(localdb::localFilePath(appDir, localdb::LocalFile::Local),
                    ServerEntry{0, server.host(), server.port()}, trust);
}

ClientSession::ClientSession(TestServer::Options options)
{
    m_ready = start(std::move(options));
}

// Tears down in reverse: the proxy goes while its server still exists, and the data module goes
// before m_dir, which as a member outlives this body.
ClientSession::~ClientSession()
{
    ServerProxy.reset();
    LoggedIn = false;
    Connected = false;
    if (ShareDM1 == m_dm.get())
        ShareDM1 = nullptr;
    m_dm.reset();
    os::setSecretKeyPath(QString());
    m_server.reset();
}

// Empty when the server did not start, because the folder is only made after that.
QString ClientSession::appDir() const
{
    return m_dir ? m_dir->path() : QString();
}

bool ClientSession::start(TestServer::Options options)
{
    m_server = std::make_unique<TestServer>(std::move(options));
    if (!m_server->isRunning()) {
        m_error = QStringLiteral("server: ") + m_server->errorString();
        return false;
    }
    m_dir = std::make_unique<TempAppDir>(true);
    AppDir = m_dir->path();
    os::setSecretKeyPath(m_dir->filePath(QStringLiteral("user/secret.key")));
    QString error;
    if (!localdb::createMissingFromSeeds(AppDir, &error)) {
        m_error = QStringLiteral("local files: ") + error;
        return false;
    }
    m_dm = std::make_unique<TShareDM1>();
    // Set before the next two calls, which reach the module through this global.
    ShareDM1 = m_dm.get();
    printing::RegisterReportFunctions(ShareDM1->frxReport1);
    ShareDM1->setLocalFiles(AppDir);
    // The process id is padded with zeros to 19 digits, so 4321 ends the text as
    // 0000000000000004321; test processes running side by side get different ids.
    SessionId =
        QStringLiteral("20260609_080305042_%1").arg(QCoreApplication::applicationPid(), 19, 10, QChar('0'));
    if (!loginAsAdministrator()) {
        m_error = QStringLiteral("administrator login failed");
        return false;
    }
    return true;
}

bool ClientSession::loginAsAdministrator()
{
    if (!login(int(m_server->adminStaffId()), m_server->adminPassword()))
        return false;
    // login() sets the id, role and rights but not the name.
    OperatorName = m_server->adminName();
    return true;
}

// The operator globals change only after the server has accepted the login, so a refused one
// leaves the previous operator's values in place.
bool ClientSession::login(int staffId, const QString& password)
{
    ConType = 0;
    ServerHost = m_server->host();
    ServerPort = m_server->port();
    VerifyCode.clear();
    // An open connection is reused, so switching staff repeats only the account-set and user
    // steps. The trust entry has to be saved before the session is opened.
    if (!ServerProxy || !Connected) {
        trustTestServer(*m_server, AppDir);
        if (OpenServerSession(QStringLiteral("PC") + GetMachineText(), true) != ServerCheck::Accepted)
            return false;
    }
    AccountSetId = m_server->accountSetId();
    if (!ServerProxy->XT_LoginAccout(AccountSetId)[0].isEmpty())
        return false;
    const LoginReply reply = ReadLoginReply(
        ServerProxy->XT_LoginUser(LoginRequest(1, 0, staffId, password, AccountSetId, SessionId)));
    if (!reply.accepted())
        return false;
    OperatorId = staffId;
    OperatorRole = reply.role;
    OperatorRights = reply.rights;
    IdleLockMinutes = reply.idleLockMinutes;
    AccountSetName = m_server->accountSetName();
    LoggedIn = true;
    Connected = true;
    return true;
}

// With key "adrid" and id 5 the row condition is "adrid=5", sent twice, with "adrid<0" between
// them.
QString ClientSession::update(const QString& table, const QString& set, const QString& key, int id)
{
    const QString where = QStringLiteral("%1=%2").arg(key).arg(id);
    return ServerProxy->AA_Update1(
        connection::JsonArray({table, set, where, key + QStringLiteral("<0"), where}))[0];
}

QString ClientSession::insertNumbered(const QString& table, const QString& key, const QString& kind,
                                      const QString& fields, const QString& values, int* id)
{
    // Takes the text before the first comma, quotes included: "'A01','Room'" gives 'A01'. The code
    // itself must therefore hold no comma.
    QString code = values.section(QLatin1Char(','), 0, 0);
    const connection::JsonArray reply = ServerProxy->AA_Insert2(connection::JsonArray(
        {table, fields, values, QStringLiteral("tablecode=") + code, QStringLiteral("编号"), key,
         QStringLiteral("0"), kind, QString::number(OperatorId)}));
    // Written whatever reply[0] says, so look at the returned message before using the id.
    if (id)
        *id = reply[1].toInt();
    return reply[0];
}

QString ClientSession::setSetting(int accountSetId, const QString& value)
{
    QString quoted = value;
    // Doubled quotes keep the value inside its SQL literal: it's becomes it''s.
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return update(QStringLiteral("xt_accountset"), QStringLiteral("cfgvalues='%1'").arg(quoted),
                  QStringLiteral("accountsetid"), accountSetId);
}

QList<QStringList> ClientSession::rows(const QString& table, const QString& fields, const QString& where,
                                       const QString& order)
{
    QList<QStringList> result;
    // The order goes before the condition here, the reverse of this method's own parameters.
    DataSetPtr data = ServerProxy->AA_GetDataSet(
        connection::JsonArray({QStringLiteral("0"), table, fields, order, QStringLiteral("1"), where}));
    if (!data)
        return result;
    data->First();
    while (!data->Eof()) {
        QStringList row;
        for (int f = 0; f < data->FieldCount(); ++f)
            row << data->Fields(f).AsString();
        result << row;
        data->Next();
    }
    return result;
}

QString ClientSession::value(const QString& table, const QString& field, const QString& where)
{
    // No order is given, so the condition should match a single row.
    const QList<QStringList> found = rows(table, field, where);
    return found.isEmpty() ? QString() : found.first().value(0);
}

QList<QStringList> ClientSession::localRows(const QString& sql, const QVariantList& params)
{
    // The query object is shared, so a result still open on it is lost here.
    localdb::LocalQuery& q = ShareDM1->ConfigQuery1;
    q.Close();
    q.setSQL(sql, params);
    q.Open();
    QList<QStringList> out;
    for (q.First(); !q.Eof(); q.Next()) {
        QStringList row;
        for (int f = 0; f < q.FieldCount(); ++f)
            row << q.Fields(f).AsString();
        out << row;
    }
    q.Close();
    return out;
}

void ClientSession::execLocal(const QString& sql, const QVariantList& params)
{
    localdb::LocalQuery& q = ShareDM1->ConfigQuery1;
    q.Close();
    q.setSQL(sql, params);
    q.ExecSQL();
}

} // namespace testsupport
