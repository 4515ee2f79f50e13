-- config.db: the factory grid-column layouts of this workstation, one row per
-- column of a grid name. The column-layout dialog writes colcaption, colwidth
-- and colno; "恢复默认" copies the default* values back. No code inserts or
-- deletes rows: the factory rows are shipped here.
CREATE TABLE g_config (
    recid          INTEGER PRIMARY KEY AUTOINCREMENT,
    gridname       TEXT    NOT NULL DEFAULT '',
    colname        TEXT    NOT NULL DEFAULT '',
    colcaption     TEXT    NOT NULL DEFAULT '',
    colwidth       INTEGER NOT NULL DEFAULT 0,   -- above 0 shown, 0 and -1 hidden
    alignment      INTEGER NOT NULL DEFAULT 0,   -- 0 left, any other value right
    colno          INTEGER NOT NULL DEFAULT 0,
    defaultcaption TEXT    NOT NULL DEFAULT '',
    defaultwidth   INTEGER NOT NULL DEFAULT 0,
    defaultcolno   INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX g_config_gridname ON g_config (gridname, colno, recid);
