-- knows.db: the tips of the day, read only; the highest recid comes first.
CREATE TABLE knows (
    recid   INTEGER PRIMARY KEY,
    content TEXT NOT NULL DEFAULT ''
);
