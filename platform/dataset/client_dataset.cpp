/*
 * Fills a data set with the rows its remote provider holds under its name.
 */
#include "platform/dataset/client_dataset.h"

namespace dataset {

void ClientDataSet::Open()
{
    if (!m_remote || m_providerName.isEmpty())
        throw DataSetError(QStringLiteral("数据集 %1 没有数据提供者！").arg(m_name));
    assign(m_remote->providerRows(m_providerName));
}

} // namespace dataset
