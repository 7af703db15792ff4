-- A database of version 2.0, whose address index was not yet unique.
CREATE TABLE dbinfo (key TEXT PRIMARY KEY, value TEXT);
INSERT INTO dbinfo VALUES ('dbversion', '2.0.0');
CREATE TABLE volumes (id INTEGER PRIMARY KEY, serial INTEGER, root TEXT, name TEXT);
CREATE TABLE media (id INTEGER PRIMARY KEY, depth INTEGER, url TEXT, FileName TEXT, f_FileName INTEGER);
CREATE INDEX f1 ON media (url);
CREATE INDEX f2 ON media (depth);
CREATE TABLE attribs (id TEXT PRIMARY KEY, type INTEGER, name TEXT, precision INTEGER, flags INTEGER);
INSERT INTO attribs VALUES ('FileName', 'TEXT', 'Name', 0, 0);
INSERT INTO media VALUES (1, 1, 'file://1/a.wav', 'a.wav', 8);
