#pragma once
// What this workstation knows of each server's encryption, kept beside the
// connection settings in local.db ("ServerCert", one row per server entry:
// connection kind, host text as typed, port): the fingerprint of the
// certificate the operator confirmed on the first connection, or that the
// server serves plain HTTP and the operator has been told so once.
//
// Files made before the table existed get it on first use.

#include <QString>

struct ServerEntry
{
    int conType = 0;
    QString host; // as typed: an address, a domain name or an account name
    int port = 0;
};

struct ServerTrust
{
    QString fingerprint; // "AB:CD:…", SHA-256 of the certificate; empty: none confirmed
    bool plainNoticeShown = false;
};

// The row of `entry` in the local file `localDb`; an empty trust when
// there is none. Raises dataset::DataSetError when the file fails.
ServerTrust LoadServerTrust(const QString& localDb, const ServerEntry& entry);
void SaveServerTrust(const QString& localDb, const ServerEntry& entry, const ServerTrust& trust);

// The operator's texts.
QString FirstCertificateQuestion(const ServerEntry& entry, const QString& fingerprint);
QString ChangedCertificateText(const ServerEntry& entry, const QString& pinned, const QString& offered);
QString PlainConnectionNotice(const ServerEntry& entry);
QString PlainServerRefusedText(const ServerEntry& entry);
inline const QString CertificateNotConfirmedText = QStringLiteral("服务器的安全证书未经确认，已取消连接！");
