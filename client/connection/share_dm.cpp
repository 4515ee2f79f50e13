/*
 * Wires up the shared data module: the constructor points seven client data sets at one provider
 * and connection, then gives the five print sets to the report. The local queries get their files
 * separately, through setLocalFiles.
 */
#include "client/connection/share_dm.h"

#include "platform/localdb/local_files.h"

TShareDM1* ShareDM1 = nullptr;

TShareDM1::TShareDM1()
{
    for (dataset::ClientDataSet* cds :
         {&CltCDSAnalysis, &Clt_SmsTemplet1, &CltPrint1, &CltPrint2, &CltPrint3, &CltPrint4, &CltPrint5}) {
        cds->setProviderName(QStringLiteral("MyDSP"));
        cds->setRemoteServer(&ShareDSPConn);
    }
    DataModuleCreate();
}

void TShareDM1::DataModuleCreate()
{
    // Order matters: index 0 becomes "frxDBDataset1", so CltPrint1 must come first.
    const dataset::ClientDataSet* prints[] = {&CltPrint1, &CltPrint2, &CltPrint3, &CltPrint4, &CltPrint5};
    for (int i = 0; i < 5; ++i)
        frxReport1.setDataSet(QStringLiteral("frxDBDataset%1").arg(i + 1), prints[i]);
}

void TShareDM1::setLocalFiles(const QString& appDir)
{
    ConfigQuery1.setDatabaseFile(localdb::localFilePath(appDir, localdb::LocalFile::Config));
    ConfigQuery2.setDatabaseFile(localdb::localFilePath(appDir, localdb::LocalFile::Local));
    ConfigQuery3.setDatabaseFile(localdb::localFilePath(appDir, localdb::LocalFile::Print));
}
