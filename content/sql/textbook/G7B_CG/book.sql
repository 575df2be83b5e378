-- Demo book G7B_CG: units, word links, passages, outside-reading links, questions, knowledge points (tables and the outside-reading list in content/book/).
BEGIN TRANSACTION;
INSERT INTO Unit VALUES (201, 'Unit1', 'Unit 1', 'Seasons', 1, '季节', 2, 1);
INSERT INTO word (WordId, UnitId) VALUES (21, 201);
INSERT INTO word (WordId, UnitId) VALUES (22, 201);
INSERT INTO word (WordId, UnitId) VALUES (23, 201);
INSERT INTO word (WordId, UnitId) VALUES (24, 201);
INSERT INTO word (WordId, UnitId) VALUES (25, 201);
INSERT INTO word (WordId, UnitId) VALUES (26, 201);
INSERT INTO word (WordId, UnitId) VALUES (27, 201);
INSERT INTO word (WordId, UnitId) VALUES (62, 201);
INSERT INTO passage VALUES (2001, 'G7B_CG_U1_P1', 'Four Seasons', 'There are four seasons in a year.
Spring is warm and flowers come out.
Summer is hot, so we can swim.
In autumn the leaves turn yellow.
Winter is cold, and we can play in the snow.', '必修内容', '一年有四个季节。
春天温暖，花儿开放。
夏天炎热，所以我们可以游泳。
秋天树叶变黄。
冬天寒冷，我们可以在雪里玩。', 'G7B_CG_U1_P1.mp3', 'G7B_CG_U1_P1.txt', 'G7B_CG_U1_P1.json', 37, '四季', 201);
INSERT INTO OutsideReading (Unitid, OutsideReadingIdentity) VALUES (201, 'OR001');
INSERT INTO OutsideReading (Unitid, OutsideReadingIdentity) VALUES (201, 'OR002');
INSERT INTO question VALUES (2001, '选择题', 'It''s ___ in winter.', 'A. hot\B. warm\C. cold', 'C', 201);
INSERT INTO question VALUES (2002, '选择题', 'Which season comes after spring?', 'A. Summer\B. Autumn\C. Winter', 'A', 201);
INSERT INTO question VALUES (2003, '填空题', 'Leaves turn yellow in ______.', '', 'autumn', 201);
INSERT INTO Knowledge VALUES (2001, '季节前的介词', '在季节前用 in，例如 in spring, in winter。', 201);
INSERT INTO Unit VALUES (202, 'Unit2', 'Unit 2', 'Animals', 2, '动物', 2, 2);
INSERT INTO word (WordId, UnitId) VALUES (28, 202);
INSERT INTO word (WordId, UnitId) VALUES (29, 202);
INSERT INTO word (WordId, UnitId) VALUES (30, 202);
INSERT INTO word (WordId, UnitId) VALUES (31, 202);
INSERT INTO word (WordId, UnitId) VALUES (32, 202);
INSERT INTO word (WordId, UnitId) VALUES (33, 202);
INSERT INTO passage VALUES (2002, 'G7B_CG_U2_P1', 'At the Zoo', 'Last Saturday we went to the zoo.
We saw a big elephant and two tigers.
The pandas were eating bamboo.
They were so cute!
I want to go there again.', '必修内容', '上周六我们去了动物园。
我们看到了一头大象和两只老虎。
熊猫正在吃竹子。
它们真可爱！
我还想再去那里。', 'G7B_CG_U2_P1.mp3', 'G7B_CG_U2_P1.txt', 'G7B_CG_U2_P1.json', 30, '在动物园', 202);
INSERT INTO question VALUES (2004, '选择题', 'Pandas like eating ___.', 'A. meat\B. bamboo\C. fish', 'B', 202);
INSERT INTO question VALUES (2005, '选择题', '___ cute the rabbit is!', 'A. What\B. How\C. Why', 'B', 202);
INSERT INTO question VALUES (2006, '填空题', 'The ______ has a long nose and big ears.', '', 'elephant', 202);
INSERT INTO Knowledge VALUES (2002, '感叹句', 'What + (a/an) + 形容词 + 名词！How + 形容词！', 202);
INSERT INTO Unit VALUES (203, 'Unit3', 'Unit 3', 'Sports', 3, '运动', 2, 3);
INSERT INTO word (WordId, UnitId) VALUES (34, 203);
INSERT INTO word (WordId, UnitId) VALUES (35, 203);
INSERT INTO word (WordId, UnitId) VALUES (36, 203);
INSERT INTO word (WordId, UnitId) VALUES (37, 203);
INSERT INTO word (WordId, UnitId) VALUES (38, 203);
INSERT INTO word (WordId, UnitId) VALUES (39, 203);
INSERT INTO word (WordId, UnitId) VALUES (40, 203);
INSERT INTO passage VALUES (2003, 'G7B_CG_U3_P1', 'Sports Day', 'Today is our sports day.
Tom is running in the race.
Lucy can jump very high.
Our class team plays football in the afternoon.
Everyone is happy.', '必修内容', '今天是我们的运动会。
汤姆正在参加赛跑。
露西能跳得很高。
下午我们班队踢足球。
每个人都很开心。', 'G7B_CG_U3_P1.mp3', 'G7B_CG_U3_P1.txt', 'G7B_CG_U3_P1.json', 27, '运动会', 203);
INSERT INTO question VALUES (2007, '选择题', 'He is good at ___ basketball.', 'A. play\B. plays\C. playing', 'C', 203);
INSERT INTO question VALUES (2008, '选择题', 'Can you swim? —Yes, I ___.', 'A. can\B. do\C. am', 'A', 203);
INSERT INTO question VALUES (2009, '填空题', 'Our ______ won the football game.', '', 'team', 203);
INSERT INTO Knowledge VALUES (2003, 'be good at', 'be good at 后接名词或动词 -ing 形式。', 203);
INSERT INTO Knowledge VALUES (2004, '情态动词 can', 'can 后接动词原形，表示能力。', 203);
COMMIT;
