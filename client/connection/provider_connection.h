#pragma once
// The provider connection of the data module (ShareDSPConn): the remote
// server of every "MyDSP" client data set. Opening such a set takes the rows
// that the last AA_GetPackData or PR_Print on the connection prepared.

#include "client/connection/server_connection.h"
#include "platform/dataset/client_dataset.h"

namespace connection {

class ProviderConnection : public dataset::DataProvider
{
public:
    explicit ProviderConnection(ServerConnection* sqlConnection = nullptr) : m_connection(sqlConnection) {}

    QString ServerClassName() const { return QStringLiteral("TServerMethods1"); }
    ServerConnection* SQLConnection() const { return m_connection; }
    void setSQLConnection(ServerConnection* connection) { m_connection = connection; }

    // Raises dataset::DataSetError when nothing was prepared for the provider.
    protocol::DataSetPayload providerRows(const QString& providerName) override;

private:
    ServerConnection* m_connection;
};

} // namespace connection
