-- A demo learner who has worked on the first unit of G8A_QH, run on a copy of the demo's
-- studyrecord/studyrecord.db3: the stored course position, the character state of the book, word,
-- passage and question results and completed functions (two word-listening groups among them).
BEGIN TRANSACTION;
INSERT INTO Progress VALUES (2, 2, 3, 301, '2024-03-18 19:42:07');
INSERT INTO virtualcharacters (BookId, VirtualCharactersId, LastScore, TotalScore, Gender, StandardNickName, CustomNickName) VALUES (3, 3, 0, 185, '女', 'Panda', '小雨');
INSERT INTO Word (Text, Label, BookId, BookCode, UnitId, UnitCode, WordId, Browse, Pronounce, Meaning, Dictation, DBFlag, Reserve1, Reserve2, Reserve3) VALUES ('hobby', 'core', 3, 'G8A_QH', 301, 'Unit1', 41, 'True', 'True', 'True', 'True', 1, '', '', '');
INSERT INTO Word (Text, Label, BookId, BookCode, UnitId, UnitCode, WordId, Browse, Pronounce, Meaning, Dictation, DBFlag, Reserve1, Reserve2, Reserve3) VALUES ('music', 'extra', 3, 'G8A_QH', 301, 'Unit1', 42, 'True', 'True', 'False', 'True', 1, '', '', '');
INSERT INTO Word (Text, Label, BookId, BookCode, UnitId, UnitCode, WordId, Browse, Pronounce, Meaning, Dictation, DBFlag, Reserve1, Reserve2, Reserve3) VALUES ('painting', 'core', 3, 'G8A_QH', 301, 'Unit1', 43, 'False', 'True', 'True', 'False', 1, '', '', '');
INSERT INTO Word (Text, Label, BookId, BookCode, UnitId, UnitCode, WordId, Browse, Pronounce, Meaning, Dictation, DBFlag, Reserve1, Reserve2, Reserve3) VALUES ('dance', 'core', 3, 'G8A_QH', 301, 'Unit1', 44, 'True', 'False', 'True', 'True', 1, '', '', '');
INSERT INTO Word (Text, Label, BookId, BookCode, UnitId, UnitCode, WordId, Browse, Pronounce, Meaning, Dictation, DBFlag, Reserve1, Reserve2, Reserve3) VALUES ('collect', 'extra', 3, 'G8A_QH', 301, 'Unit1', 45, '', 'True', '', 'False', 1, '', '', '');
INSERT INTO Word (Text, Label, BookId, BookCode, UnitId, UnitCode, WordId, Browse, Pronounce, Meaning, Dictation, DBFlag, Reserve1, Reserve2, Reserve3) VALUES ('chess', 'core', 3, 'G8A_QH', 301, 'Unit1', 46, '', 'True', '', 'True', 1, '', '', '');
INSERT INTO Word (Text, Label, BookId, BookCode, UnitId, UnitCode, WordId, Browse, Pronounce, Meaning, Dictation, DBFlag, Reserve1, Reserve2, Reserve3) VALUES ('piano', 'core', 3, 'G8A_QH', 301, 'Unit1', 47, '', 'True', '', '', 1, '', '', '');
INSERT INTO Word (Text, Label, BookId, BookCode, UnitId, UnitCode, WordId, Browse, Pronounce, Meaning, Dictation, DBFlag, Reserve1, Reserve2, Reserve3) VALUES ('sorry', 'extra', 3, 'G8A_QH', 301, 'Unit1', 63, '', 'False', '', '', 1, '', '', '');
INSERT INTO Passage (BookId, BookCode, UnitId, UnitCode, PassageId, Identity, PassageType, ReadafterLastScore, ReadafterMaxScore, ReadafterMinScore, ReadaloudLastScore, ReadaloudMaxScore, ReadaloudMinScore, MemorizeLastScore, MemorizeMaxScore, MemorizeMinScore, DBFlag, Reserve1, Reserve2, Reserve3) VALUES (3, 'G8A_QH', 301, 'Unit1', 3001, 'G8A_QH_U1_P1', '必修内容', 64.5, 66.5, 0, 82.5, 88.5, 0, 71.25, 71.25, 0, 1, '', '', '');
INSERT INTO Question (BookId, BookCode, UnitId, UnitCode, QuestionId, Key, Answer, IsRight, DBFlag, Reserve1, Reserve2, Reserve3) VALUES (3, 'G8A_QH', 301, 'Unit1', 3001, 'B', '', 'True', 1, '', '', '');
INSERT INTO Question (BookId, BookCode, UnitId, UnitCode, QuestionId, Key, Answer, IsRight, DBFlag, Reserve1, Reserve2, Reserve3) VALUES (3, 'G8A_QH', 301, 'Unit1', 3002, 'B', '', 'False', 1, '', '', '');
INSERT INTO Question (BookId, BookCode, UnitId, UnitCode, QuestionId, Key, Answer, IsRight, DBFlag, Reserve1, Reserve2, Reserve3) VALUES (3, 'G8A_QH', 301, 'Unit1', 3003, 'interesting', '', 'True', 1, '', '', '');
INSERT INTO StudyProgress (BookId, BookCode, UnitId, UnitCode, FunctionName, PassTimes, Comment, DateTime) VALUES (3, 'G8A_QH', 301, 'Unit1', 'WordExplore', 1, '', '2024-03-16 18:05:31');
INSERT INTO StudyProgress (BookId, BookCode, UnitId, UnitCode, FunctionName, PassTimes, Comment, DateTime) VALUES (3, 'G8A_QH', 301, 'Unit1', 'WordFollowRead', 1, '', '2024-03-16 18:21:10');
INSERT INTO StudyProgress (BookId, BookCode, UnitId, UnitCode, FunctionName, PassTimes, Comment, DateTime) VALUES (3, 'G8A_QH', 301, 'Unit1', 'WordListen', 1, '1', '2024-03-17 19:02:44');
INSERT INTO StudyProgress (BookId, BookCode, UnitId, UnitCode, FunctionName, PassTimes, Comment, DateTime) VALUES (3, 'G8A_QH', 301, 'Unit1', 'WordListen', 1, '2', '2024-03-17 19:15:02');
INSERT INTO StudyProgress (BookId, BookCode, UnitId, UnitCode, FunctionName, PassTimes, Comment, DateTime) VALUES (3, 'G8A_QH', 301, 'Unit1', 'PassageExplore', 1, '', '2024-03-18 19:20:45');
INSERT INTO StudyProgress (BookId, BookCode, UnitId, UnitCode, FunctionName, PassTimes, Comment, DateTime) VALUES (3, 'G8A_QH', 301, 'Unit1', 'PassageRead', 1, '', '2024-03-18 19:35:12');
COMMIT;
