#pragma once
// The provider's web addresses and texts. They are settings, not code: the
// build gives defaults, and each can be replaced through the environment
// (LISHU_OFFICIAL_URL, LISHU_DEMO_SERVER_INFO_URL, LISHU_WAN_IP_LOOKUP_URL,
// LISHU_HTTP_USER_AGENT), which is also how tests point them at a local
// HTTP server. LISHU_PROVIDER_CA_FILE names a PEM file of the certificate
// authorities that vouch for the provider's https site in place of the
// system's (an installation with its own authority, and the tests).

#include <QString>

extern QString OfficialUrl;       // the provider's web site, scheme and host, no trailing slash
extern QString DemoServerInfoUrl; // the page naming the demonstration server ("ip:" + address)
extern QString WanIpLookupUrl;    // the account-name lookup, ending in "?"
extern QString HttpUserAgent;     // User-Agent of the provider requests
extern QString CopyRightText;     // short copyright text
extern QString CopyRightLine;     // full copyright line
extern QString ContactPhoneText;  // About box
extern QString ContactQqNumber;   // About box
extern QString ProviderCaFile;    // empty: the system's certificate authorities

// Sets the globals above from the build defaults and the environment.
void LoadProviderSettings();
