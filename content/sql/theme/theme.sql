-- Demo theme: virtual characters (by score) and virtual titles.
CREATE TABLE virtualcharacters (Id INTEGER PRIMARY KEY, Score INTEGER, Name TEXT);
CREATE TABLE VirtualTitle (Id INTEGER PRIMARY KEY, Score INTEGER, Name TEXT);
INSERT INTO virtualcharacters VALUES (1, 0, 'Lily');
INSERT INTO virtualcharacters VALUES (2, 200, 'Tom');
INSERT INTO virtualcharacters VALUES (3, 100, 'Panda');
INSERT INTO VirtualTitle VALUES (1, 0, '新手');
INSERT INTO VirtualTitle VALUES (2, 300, '学霸');
INSERT INTO VirtualTitle VALUES (3, 150, '达人');
