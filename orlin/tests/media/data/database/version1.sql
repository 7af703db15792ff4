-- A database of the first version: thrown away when opened.
CREATE TABLE dbinfo (key TEXT PRIMARY KEY, value TEXT);
INSERT INTO dbinfo VALUES ('dbversion', '1.4.0');
CREATE TABLE media (id INTEGER PRIMARY KEY, depth INTEGER, url TEXT, FileName TEXT);
INSERT INTO media (depth, url, FileName) VALUES (2, 'file://1/old/one.wav', 'one.wav');
