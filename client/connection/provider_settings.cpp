#include "client/connection/provider_settings.h"

#include <QtGlobal>

namespace {
const QString kHost = QStringLiteral("www.lishu.example.com");
} // namespace

QString OfficialUrl;
QString DemoServerInfoUrl;
QString WanIpLookupUrl;
QString HttpUserAgent;
QString CopyRightText;
QString CopyRightLine;
QString ContactPhoneText;
QString ContactQqNumber;
QString ProviderCaFile;

void LoadProviderSettings()
{
    auto setting = [](const char* name, const QString& fallback) {
        const QString v = qEnvironmentVariable(name);
        // A variable set to an empty value counts as unset, so it cannot blank a default.
        return v.isEmpty() ? fallback : v;
    };
    OfficialUrl = setting("LISHU_OFFICIAL_URL", QStringLiteral("https://") + kHost);
    while (OfficialUrl.endsWith(QLatin1Char('/')))
        OfficialUrl.chop(1);
    DemoServerInfoUrl = setting("LISHU_DEMO_SERVER_INFO_URL",
                                QStringLiteral("http://") + kHost + QStringLiteral("/testsrvinfo.html"));
    WanIpLookupUrl = setting("LISHU_WAN_IP_LOOKUP_URL",
                             QStringLiteral("http://") + kHost + QStringLiteral("/api/getwanip.php?"));
    ProviderCaFile = qEnvironmentVariable("LISHU_PROVIDER_CA_FILE");
    HttpUserAgent = setting("LISHU_HTTP_USER_AGENT", kHost);
    CopyRightText = QStringLiteral("栗舒软件 版权所有");
    CopyRightLine = QStringLiteral("Copyright © 2026 栗舒软件工作室 保留所有权利");
    ContactPhoneText = QStringLiteral("400-000-0000");
    ContactQqNumber = QStringLiteral("10000");
}
