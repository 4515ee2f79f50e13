#include "client/update/update_settings.h"

#include "client/common/globals.h"
#include "client/connection/connect_globals.h"
#include "client/connection/provider_settings.h"
#include "client/mainwindow/session_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString UpdatePublicKey;
QString MakerNoticeShort;
QString MakerNotice;
int ClientUpdateNumber = 54;

void LoadUpdateSettings()
{
    auto setting = [](const char* name, const QString& fallback) {
        // A variable set to an empty text counts as unset.
        const QString v = qEnvironmentVariable(name);
        return v.isEmpty() ? fallback : v;
    };
    // There is no fallback here: with an empty key DownloadUpdater returns before any request.
    UpdatePublicKey = qEnvironmentVariable("LISHU_UPDATE_PUBLIC_KEY").trimmed();
    MakerNoticeShort = setting("LISHU_MAKER_NOTICE_SHORT", CopyRightText);
    MakerNotice = setting("LISHU_MAKER_NOTICE", CopyRightLine);
}

void InitUpdateState(const QString& appDir)
{
    NormalRun = true;
    UpdaterPath = QDir(appDir).filePath(QStringLiteral("ZvkUpgrader.exe"));
    // A left-over updater must not be started by a later exit; a failure to
    // remove it changes nothing for the start.
    if (QFileInfo::exists(UpdaterPath))
        QFile::remove(UpdaterPath);
    ClientUpdateNumber = 54;
    const QString folder = OfficialUrl + QStringLiteral("/down/upload/soft/x86/") + ClientVersionText();
    UpdateExeUrl = folder + QStringLiteral("/c/cltupdate.exe");
    UpdateIniUrl = folder + QStringLiteral("/c/clt.ini");
}
