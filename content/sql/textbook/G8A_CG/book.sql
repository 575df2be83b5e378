-- Demo book G8A_CG: units, word links, passages, outside-reading links, questions, knowledge points (tables and the outside-reading list in content/book/).
BEGIN TRANSACTION;
INSERT INTO Unit VALUES (501, 'Unit1', 'Unit 1', 'Good Habits', 1, '好习惯', 5, 1);
INSERT INTO word (WordId, UnitId) VALUES (54, 501);
INSERT INTO word (WordId, UnitId) VALUES (55, 501);
INSERT INTO word (WordId, UnitId) VALUES (56, 501);
INSERT INTO word (WordId, UnitId) VALUES (57, 501);
INSERT INTO word (WordId, UnitId) VALUES (58, 501);
INSERT INTO word (WordId, UnitId) VALUES (59, 501);
INSERT INTO word (WordId, UnitId) VALUES (19, 501);
INSERT INTO word (WordId, UnitId) VALUES (16, 501);
INSERT INTO passage VALUES (5001, 'G8A_CG_U1_P1', 'Good Habits', 'I have good habits.
I go to bed early and get up early.
I eat vegetables and drink water every day.
After school I do exercise with my friends.', '必修内容', '我有好习惯。
我早睡早起。
我每天吃蔬菜、喝水。
放学后我和朋友们一起锻炼。', 'G8A_CG_U1_P1.mp3', 'G8A_CG_U1_P1.txt', 'G8A_CG_U1_P1.json', 29, '好习惯', 501);
INSERT INTO OutsideReading (Unitid, OutsideReadingIdentity) VALUES (501, 'OR001');
INSERT INTO question VALUES (5001, '选择题', 'I go to bed ___ and get up early.', 'A. late\B. early\C. never', 'B', 501);
INSERT INTO question VALUES (5002, '选择题', 'Which one is a good habit?', 'A. Drink water every day\B. Sleep in class\C. Eat no vegetables', 'A', 501);
INSERT INTO question VALUES (5003, '填空题', 'I do ______ with my friends after school.', '', 'exercise', 501);
INSERT INTO Knowledge VALUES (5001, '频度短语 every day', 'every day 放在句末，表示“每天”，例如 I drink water every day.', 501);
COMMIT;
