-- print.db: the print styles of this workstation. Each row names a report
-- template in the program folder's Print folder.
CREATE TABLE PrintConfig (
    RecID        INTEGER PRIMARY KEY AUTOINCREMENT,
    stylename    TEXT    NOT NULL DEFAULT '',
    MydefineName TEXT    NOT NULL DEFAULT '',   -- the style's own title
    PrintFile    TEXT    NOT NULL DEFAULT '',   -- template file name inside Print/
    defaultstyle BOOLEAN NOT NULL DEFAULT 0,    -- yes stored as -1: defaults sort first
    DefaultName  TEXT    NOT NULL DEFAULT '',   -- "收据" or "服务收费单"
    curno        INTEGER NOT NULL DEFAULT 0,    -- n of ss_sale<n>.fr3 / ss_service<n>.fr3
    type         INTEGER NOT NULL DEFAULT 0,    -- 0 receipt style, 1 service-bill style
    flag1        INTEGER NOT NULL DEFAULT 0,
    flag2        INTEGER NOT NULL DEFAULT 0,
    qty          INTEGER NOT NULL DEFAULT 2
);
