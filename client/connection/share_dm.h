#pragma once
// TShareDM1: the one shared data module of the client (global ShareDM1),
// created by start-up before any window. It holds what the whole program
// shares: the server connection, the provider connection of the "MyDSP"
// client data sets, those client data sets, and one query on each of the
// local files config.db, local.db and print.db.

#include "client/connection/provider_connection.h"
#include "client/connection/server_connection.h"
#include "platform/dataset/client_dataset.h"
#include "platform/localdb/local_query.h"
#include "platform/report/report.h"

#include <QString>

class TShareDM1
{
public:
    TShareDM1();
    TShareDM1(const TShareDM1&) = delete;
    TShareDM1& operator=(const TShareDM1&) = delete;

    // Points the three local queries at the program folder's files (what
    // start-up does right after creating the module).
    void setLocalFiles(const QString& appDir);

    connection::ServerConnection ShareConn;
    localdb::LocalQuery ConfigQuery1{QStringLiteral("ConfigQuery1")}; // config.db: g_config
    connection::ProviderConnection ShareDSPConn{&ShareConn};
    dataset::ClientDataSet CltCDSAnalysis{QStringLiteral("CltCDSAnalysis")};
    localdb::LocalQuery ConfigQuery2{QStringLiteral("ConfigQuery2")}; // local.db: Server, RemberPWD
    localdb::LocalQuery ConfigQuery3{QStringLiteral("ConfigQuery3")}; // print.db: PrintConfig
    dataset::ClientDataSet Clt_SmsTemplet1{QStringLiteral("Clt_SmsTemplet1")};
    dataset::ClientDataSet CltPrint1{QStringLiteral("CltPrint1")}; // bill master of a print
    dataset::ClientDataSet CltPrint2{QStringLiteral("CltPrint2")}; // bill lines of a print
    dataset::ClientDataSet CltPrint3{QStringLiteral("CltPrint3")};
    dataset::ClientDataSet CltPrint4{QStringLiteral("CltPrint4")};
    dataset::ClientDataSet CltPrint5{QStringLiteral("CltPrint5")};
    // The bill report: templates see CltPrint1..5 as "frxDBDataset1".."5"
    // and may call AmtToCN, NumToCN and AmtToNum, which printing registers
    // when start-up has made the module (the functions are printing's, and
    // the connection does not reach up to it). Every print loads its
    // template into it anew (client/printing/bill_printing.h).
    report::Report frxReport1;

private:
    void DataModuleCreate();
};

extern TShareDM1* ShareDM1;
