#pragma once
// A client data set on a remote provider: it is filled when it opens, with
// the rows that the provider holds for it. The server's "MyDSP" provider is
// prepared by a server call (AA_GetPackData, PR_Print) whose reply carries
// the rows; the connection keeps them until the next such call, and the
// client data set that the caller opens next takes them.

#include "platform/dataset/dataset.h"

#include <QString>

namespace dataset {

// The remote side of a client data set: hands out the rows prepared for a
// provider name, or raises DataSetError when none are prepared.
class DataProvider
{
public:
    virtual ~DataProvider() = default;
    virtual protocol::DataSetPayload providerRows(const QString& providerName) = 0;
};

class ClientDataSet : public DataSet
{
public:
    explicit ClientDataSet(const QString& name = QString()) : m_name(name) {}

    QString Name() const { return m_name; }
    QString ProviderName() const { return m_providerName; }
    void setProviderName(const QString& name) { m_providerName = name; }
    DataProvider* RemoteServer() const { return m_remote; }
    void setRemoteServer(DataProvider* remote) { m_remote = remote; }

    // Fetches every row at once from the provider and stands on the first.
    void Open();
    void setActive(bool on)
    {
        if (on)
            Open();
        else
            Close();
    }

private:
    QString m_name;
    QString m_providerName;
    DataProvider* m_remote = nullptr;
};

} // namespace dataset
