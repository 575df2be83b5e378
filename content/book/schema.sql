-- Tables of every book database, run before the book's own SQL.
CREATE TABLE Unit (Id INTEGER PRIMARY KEY, Code TEXT, Name TEXT, Title TEXT, UnitIndex INTEGER, TitleTranslate TEXT, BookId INTEGER, Sort INTEGER);
CREATE TABLE word (Id INTEGER PRIMARY KEY, WordId INTEGER, UnitId INTEGER);
CREATE TABLE passage (Id INTEGER PRIMARY KEY, Identity TEXT, Title TEXT, Content TEXT, Classify TEXT, ContentTranslate TEXT, AudioFile TEXT, PhoneticFile TEXT, SyncopateFile TEXT, WordCount INTEGER, TitleTranslate TEXT, UnitId INTEGER);
CREATE TABLE OutsideReading (Id INTEGER PRIMARY KEY, Unitid INTEGER, OutsideReadingIdentity TEXT);
CREATE TABLE OutsideReadingList (Id INTEGER PRIMARY KEY, Identity TEXT, Title TEXT, Content TEXT, Classify TEXT, ContentTranslate TEXT, AudioFile TEXT, PhoneticFile TEXT, SyncopateFile TEXT, WordCount INTEGER, TitleTranslate TEXT);
CREATE TABLE question (Id INTEGER PRIMARY KEY, type TEXT, text TEXT, Option TEXT, key TEXT, UnitId INTEGER);
CREATE TABLE Knowledge (Id INTEGER PRIMARY KEY, title TEXT, text TEXT, UnitId INTEGER);
