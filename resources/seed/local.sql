-- local.db: the connection settings of this workstation and the remembered
-- login password. Both tables hold at most one row.

-- The last connection that worked; the connect procedure appends the row
-- after its first success and edits it afterwards. PWD holds the
-- verification code in protected form.
CREATE TABLE "Server" (
    ConType  INTEGER NOT NULL DEFAULT 0,   -- 0 IP address, 1 domain name, 2 account name
    ServerIP TEXT    NOT NULL DEFAULT '',  -- the host text as typed
    Port     INTEGER NOT NULL DEFAULT 8016,
    PWD      TEXT    NOT NULL DEFAULT ''
);

-- What this workstation knows of each server's encryption, one row per
-- server entry: the fingerprint of the certificate the operator confirmed
-- on the first connection (SHA-256, "AB:CD:..."), or for a server without
-- encryption that the operator has been told so once.
CREATE TABLE ServerCert (
    ConType     INTEGER NOT NULL DEFAULT 0,
    ServerIP    TEXT    NOT NULL DEFAULT '',
    Port        INTEGER NOT NULL DEFAULT 0,
    Fingerprint TEXT    NOT NULL DEFAULT '',
    PlainNotice INTEGER NOT NULL DEFAULT 0
);

-- The remembered login password in protected form, empty when none is
-- remembered. The login only updates this one row; it never inserts one.
CREATE TABLE RemberPWD (
    PWD TEXT NOT NULL DEFAULT ''
);
INSERT INTO RemberPWD (PWD) VALUES ('');
