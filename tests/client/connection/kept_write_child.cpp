// A client process for the tests of what survives the end of the program:
// it logs in as a given operator on a given server with the test's program
// folder, and then either
//   save <name>: says "ready", waits for "go" on its input, saves the room
//       <name> (a window's action) and says "waiting" when the reply is
//       found lost and the program waits for it, then "unknown" when the
//       call gives up; it then runs until it is ended from outside, with
//       the program's own handling of SIGTERM, SIGHUP and SIGINT;
//   settle: takes up what its operator's last run left (as the login
//       dialog does) and says "told:" and the messages, as a JSON array.
//
//     kept_write_child <appDir> <host> <port> <staffId> <password> save <name>
//     kept_write_child <appDir> <host> <port> <staffId> <password> settle

#include "client/app/guarded_application.h"
#include "client/common/globals.h"
#include "client/connection/connect_globals.h"
#include "client/connection/connect_procedure.h"
#include "client/connection/json_array.h"
#include "client/connection/kept_writes.h"
#include "client/connection/login_request.h"
#include "client/connection/machine_info.h"
#include "client/connection/server_error.h"
#include "client/connection/server_methods_client.h"
#include "client/connection/share_dm.h"
#include "client/connection/write_action.h"
#include "platform/os/secret_box.h"
#include "support/message_recorder.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

namespace {

void say(const QString& line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

bool login(const QStringList& args)
{
    AppDir = args.at(1);
    os::setSecretKeyPath(QDir(AppDir).filePath(QStringLiteral("user/secret.key")));
    ShareDM1 = new TShareDM1;
    ShareDM1->setLocalFiles(AppDir);
    // Short waits: the tests end a process while it waits, not a minute later.
    ShareDM1->ShareConn.setConnectTimeoutMs(1000);
    ShareDM1->ShareConn.setReadTimeoutMs(1500);
    ShareDM1->ShareConn.setResendWindowMs(4000);
    SessionId =
        QStringLiteral("20261219_090000000_%1").arg(QCoreApplication::applicationPid(), 19, 10, QChar('0'));
    ConType = 0;
    ServerHost = args.at(2);
    ServerPort = args.at(3).toInt();
    VerifyCode.clear();
    if (OpenServerSession(QStringLiteral("PC") + GetMachineText(), true) != ServerCheck::Accepted)
        return false;
    AccountSetId = 1;
    if (!ServerProxy->XT_LoginAccout(AccountSetId)[0].isEmpty())
        return false;
    const int staffId = args.at(4).toInt();
    const LoginReply reply = ReadLoginReply(
        ServerProxy->XT_LoginUser(LoginRequest(1, 0, staffId, args.at(5), AccountSetId, SessionId)));
    if (!reply.accepted())
        return false;
    OperatorId = staffId;
    LoggedIn = true;
    Connected = true;
    return true;
}

void saveRoom(const QString& name)
{
    auto* action = new connection::WriteAction(QStringLiteral("房间 ") + name, qApp);
    action->setRecord(QStringLiteral("aa_adr"));
    const QJsonArray args{protocol::stringArray({"aa_adr", "name,namecode,acreage,useflag,tablecode",
                                                 QStringLiteral("'%1','',20,0").arg(name), "", "编号",
                                                 "adrid", "1", "1", QString::number(OperatorId)})};
    try {
        const connection::WriteScope scope(*action);
        ShareDM1->ShareConn.call(QStringLiteral("AA_Insert2"), args);
        say(QStringLiteral("answered"));
    } catch (const connection::ServerCallError& e) {
        say(e.outcomeUnknown() ? QStringLiteral("unknown") : QStringLiteral("error: ") + e.message());
    }
}

} // namespace

int main(int argc, char* argv[])
{
    GuardedApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 7)
        return 2;
    testsupport::MessageRecorder messages;
    ExitSignals exitSignals;
    bool loggedIn = false;
    try {
        loggedIn = login(args);
    } catch (const connection::ServerCallError& e) {
        say(QStringLiteral("error: ") + e.message());
    }
    if (!loggedIn) {
        say(QStringLiteral("login failed"));
        return 3;
    }
    PrepareCrashLog(AppDir);
    if (args.at(6) == QLatin1String("settle")) {
        connection::TakeUpKeptWrites();
        QCoreApplication::processEvents();
        say(QStringLiteral("told:") +
            QString::fromUtf8(
                QJsonDocument(QJsonArray::fromStringList(messages.texts())).toJson(QJsonDocument::Compact)));
        return 0;
    }
    if (args.at(6) != QLatin1String("save") || args.size() < 8)
        return 2;
    bool saidWaiting = false;
    connection::ServerConnection::setResendWatch([&saidWaiting](bool waiting) {
        if (waiting && !saidWaiting) {
            saidWaiting = true;
            say(QStringLiteral("waiting"));
        }
        // As the main window does while it waits: the window system's
        // events (and a signal's) are let through.
        if (waiting)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                            QEventLoop::X11ExcludeTimers);
    });
    say(QStringLiteral("ready"));
    std::string line;
    if (!std::getline(std::cin, line) || line != "go")
        return 4;
    const QString name = args.at(7);
    QTimer::singleShot(0, [name] { saveRoom(name); });
    return app.exec();
}
