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

-- The factory styles: a fresh program folder prints receipts and service
-- bills at once. Start-up gives each a copy of the factory template of its
-- kind (Print_bak/Sample_sale.fr3, Print_bak/Sample_service.fr3) under the
-- file name below, as the style editor does for a new style.
INSERT INTO PrintConfig (stylename, MydefineName, PrintFile, defaultstyle, DefaultName, curno, type, flag1, flag2, qty)
VALUES ('收据', '收款收据', 'ss_sale1.fr3', -1, '收据', 1, 0, 0, 0, 2);
INSERT INTO PrintConfig (stylename, MydefineName, PrintFile, defaultstyle, DefaultName, curno, type, flag1, flag2, qty)
VALUES ('服务收费单', '服务收费单', 'ss_service1.fr3', -1, '服务收费单', 1, 1, 0, 1, 2);
