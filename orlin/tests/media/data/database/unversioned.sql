-- A database from before the version key and the flag columns, with the
-- per-attribute index of those days and a non-unique address index.
CREATE TABLE dbinfo (key TEXT PRIMARY KEY, value TEXT);
INSERT INTO dbinfo VALUES ('creatorApp', 'Quivra');
CREATE TABLE volumes (id INTEGER PRIMARY KEY, serial INTEGER, root TEXT, name TEXT);
INSERT INTO volumes VALUES (1, 0, '/', 'System');
CREATE TABLE media (id INTEGER PRIMARY KEY, depth INTEGER, url TEXT, MediaType TEXT, FileName TEXT, FileSize INTEGER, MediaRating INTEGER);
CREATE INDEX f1 ON media (url);
CREATE INDEX FileName_idx ON media (FileName);
CREATE TABLE attribs (id TEXT PRIMARY KEY, type INTEGER, name TEXT, precision INTEGER, flags INTEGER);
INSERT INTO attribs VALUES ('MediaType', 'TEXT', 'Media Type', 0, 0);
INSERT INTO attribs VALUES ('FileName', 'TEXT', 'Name', 0, 0);
INSERT INTO attribs VALUES ('FileSize', 'INTEGER', 'Size', 0, 0);
INSERT INTO attribs VALUES ('MediaRating', 'INTEGER', 'Rating', 0, 0);
INSERT INTO media (depth, url, MediaType, FileName, FileSize, MediaRating) VALUES (3, 'file://1/Users/a/b.wav', 'Audio|wav', 'b.wav', 1234, 4);
