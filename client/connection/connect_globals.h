#pragma once
// The start-up and connection globals beside the login globals of
// client/common/globals.h: the program's version and build, the state of
// the server connection, and who owns the start dialogs. Set by start-up
// and the connect and reconnect procedures; main thread, except that the
// connect worker writes the connection ones while its dialog is up.

#include <QString>

extern double ClientVersion;    // 16.0, shown as "16.0"
extern int ClientBuild;         // compared with ServerVersionCode
extern int BufferKBSize;        // 32
extern bool Connected;          // the server accepted the last connect or reconnect
extern int ServerVersionCode;   // element 2 of the last XT_CheckSrvState reply
extern bool LoginParentIsMain;  // the main window owns the login dialog
extern bool ConCfgParentIsMain; // the main window owns the connection dialog
extern int UpdateMode;          // 2: the update dialog was opened by start-up

// The port a server listens on unless told otherwise.
inline constexpr int DefaultServerPort = 8016;

// ClientVersion as the captions show it: "16.0".
QString ClientVersionText();
// The application title, also the name of the single-instance lock: "栗舒客户端16.0".
QString ApplicationTitle();
// The version line of the connection and login dialogs:
// "V16.0(Build2026060901)[Linux64位]": the system and word size it runs on.
QString DialogVersionLine();
