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

-- The remembered login password in protected form, empty when none is
-- remembered. The login only updates this one row; it never inserts one.
CREATE TABLE RemberPWD (
    PWD TEXT NOT NULL DEFAULT ''
);
INSERT INTO RemberPWD (PWD) VALUES ('');
