// The calls of a connecting client: the keep-alive echo, the state check
// with the verification code, the account-set list and the choice of an
// account set, and the name for report titles.

#include "server/methods/registry.h"
#include "server/server_log.h"

#include <sodium.h>

namespace server::methods {

QJsonObject echoString(Call& call)
{
    return protocol::resultReply(call.text(0));
}

QJsonObject checkSrvState(Call& call)
{
    const QByteArray sent = call.text(0).toUtf8();
    const QByteArray expected = call.services.settings.verifyCode.toUtf8();
    // After a few wrong codes from one address its next tries wait, so the
    // code cannot be guessed; a try within the wait counts as wrong unchecked.
    const QString guardKey = LoginGuard::codeKey(call.peer);
    const qint64 wait = call.services.codeGuard.waitSeconds(guardKey);
    const bool accepted = wait == 0 && sent.size() == expected.size() &&
                          (expected.isEmpty() || sodium_memcmp(sent.constData(), expected.constData(),
                                                               size_t(expected.size())) == 0);
    call.session->setVerified(accepted);
    if (wait > 0) {
        call.log(QStringLiteral("verification code refused unchecked: %1 s to wait").arg(wait));
    } else if (!accepted) {
        call.services.codeGuard.failed(guardKey);
        call.log(QStringLiteral("verification code refused"));
    } else if (!expected.isEmpty()) {
        call.services.codeGuard.succeeded(guardKey);
    }
    return protocol::resultReply(QStringList{QStringLiteral("1"),
                                             accepted ? QStringLiteral("1") : QStringLiteral("0"),
                                             QString::number(qint64(LISHU_BUILD_CODE))});
}

QJsonObject getAccout(Call& call)
{
    protocol::DataSetPayload data;
    data.fields = {{QStringLiteral("accountname"), protocol::FieldType::Text},
                   {QStringLiteral("sysinfoid"), protocol::FieldType::Integer}};
    for (const store::AccountSet& s : call.services.store.accountSets())
        data.rows.append({s.name, qint64(s.id)});
    return dataSetReply(call, data);
}

QJsonObject loginAccout(Call& call)
{
    const qint64 id = call.integer(0);
    if (id <= 0 || id > std::numeric_limits<int>::max() || !call.services.store.accountSet(int(id)))
        refuse(messages::UnknownAccountSet);
    call.services.store.prepareAccountSet(int(id));
    call.session->bindAccountSet(int(id));
    call.services.sessions.record(*call.session);
    return protocol::resultReply(QStringList{QString()});
}

QJsonObject getUserInfo(Call& call)
{
    const auto set = call.services.store.accountSet(call.accountSetId());
    if (!set)
        refuse(messages::UnknownAccountSet);
    return protocol::resultReply(QStringList{set->userName.isEmpty() ? set->name : set->userName});
}

} // namespace server::methods
