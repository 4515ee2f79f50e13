// The methods of bills, reports, messages, notices, the category tree,
// imports, refreshes and backups are answered, with every reply element
// present, by a message that the server does not offer them yet.

#include "server/methods/registry.h"

namespace server::methods {

QJsonObject notYetAvailable(Call& call)
{
    throw Refusal(protocol::ErrorKind::Refused, messages::NotAvailable, QStringLiteral("method not built"));
    Q_UNUSED(call);
}

} // namespace server::methods
