/*
 * Gives the connection globals their start values and builds the caption texts from them on each
 * call, so a changed version or build shows in the next text.
 */
#include "client/connection/connect_globals.h"

#include "platform/os/machine.h"

double ClientVersion = 16.0;
int ClientBuild = LISHU_BUILD_CODE;
int BufferKBSize = 32;
bool Connected = false;
int ServerVersionCode = 0;
bool LoginParentIsMain = false;
bool ConCfgParentIsMain = false;
int UpdateMode = 0;

QString ClientVersionText()
{
    // One fixed decimal keeps the zero: "16.0", not "16".
    return QString::number(ClientVersion, 'f', 1);
}

QString ApplicationTitle()
{
    return QStringLiteral("栗舒客户端") + ClientVersionText();
}

QString DialogVersionLine()
{
    return QStringLiteral("V") + ClientVersionText() + QStringLiteral("(Build") +
           QString::number(ClientBuild) + QStringLiteral(")[") + os::platformName() + os::wordSizeText() +
           QLatin1Char(']');
}
