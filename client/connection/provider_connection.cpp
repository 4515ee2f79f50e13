/*
 * Hands an opening data set the rows already held by the server connection, without calling the
 * server itself.
 */
#include "client/connection/provider_connection.h"

namespace connection {

protocol::DataSetPayload ProviderConnection::providerRows(const QString& providerName)
{
    if (providerName != QLatin1String("MyDSP"))
        throw dataset::DataSetError(QStringLiteral("服务器没有数据提供者 %1！").arg(providerName));
    // The pointer is tested first because the constructor allows a null connection.
    if (!m_connection || !m_connection->hasPreparedRows())
        throw dataset::DataSetError(QStringLiteral("服务器尚未准备好要打开的数据！"));
    return m_connection->preparedRows();
}

} // namespace connection
