#pragma once
// The online update's installation settings and its run state.
//
// Settings (the environment of the installed program, as for the other
// provider addresses in client/connection/provider_settings.h):
//   LISHU_UPDATE_PUBLIC_KEY  the provider's Ed25519 public key, base64 of its
//                            32 bytes; a downloaded updater runs only when the
//                            signature published beside it verifies with it.
//                            Without a key no updater ever runs.
//   LISHU_MAKER_NOTICE_SHORT, LISHU_MAKER_NOTICE
//                            the provider's short and full notice texts.
// The version file and the updater lie under the provider's web site
// (OfficialUrl) in the download folder of this client version.

#include <QString>

extern QString UpdatePublicKey;  // base64, empty: no updater is trusted
extern QString MakerNoticeShort; // shown under the update dialog's buttons
extern QString MakerNotice;      // shown when the short notice is clicked
extern int ClientUpdateNumber;   // compared with the version file's "version"

// Reads the settings above from the environment, with the build defaults.
void LoadUpdateSettings();

// The run state of a fresh start: no download under way (NormalRun), the
// updater's place in the program folder with a left-over copy of an earlier
// run deleted, and the two addresses of the version file and the updater.
void InitUpdateState(const QString& appDir);

// The signature of a published file lies beside it under this suffix: the
// base64 text of the detached 64-byte Ed25519 signature of the file's bytes.
inline const QString UpdateSignatureSuffix = QStringLiteral(".sig");
