-- Demo book G7A_CG: units, word links, passages, outside-reading links, questions, knowledge points (tables and the outside-reading list in content/book/).
BEGIN TRANSACTION;
INSERT INTO Unit VALUES (101, 'Unit1', 'Unit 1', 'My Family', 1, '我的家庭', 1, 1);
INSERT INTO word (WordId, UnitId) VALUES (1, 101);
INSERT INTO word (WordId, UnitId) VALUES (2, 101);
INSERT INTO word (WordId, UnitId) VALUES (3, 101);
INSERT INTO word (WordId, UnitId) VALUES (4, 101);
INSERT INTO word (WordId, UnitId) VALUES (5, 101);
INSERT INTO word (WordId, UnitId) VALUES (6, 101);
INSERT INTO word (WordId, UnitId) VALUES (7, 101);
INSERT INTO word (WordId, UnitId) VALUES (60, 101);
INSERT INTO passage VALUES (1001, 'G7A_CG_U1_P1', 'My Family', 'Hello, my name is Li Ming.
This is a photo of my family.
My father is a doctor and my mother is a teacher.
I have a little sister. She is five.
We love each other very much.', '必修内容', '你好，我叫李明。
这是我家的照片。
我爸爸是医生，我妈妈是老师。
我有一个妹妹，她五岁。
我们非常爱彼此。', 'G7A_CG_U1_P1.mp3', 'G7A_CG_U1_P1.txt', 'G7A_CG_U1_P1.json', 38, '我的家庭', 101);
INSERT INTO passage VALUES (1002, 'G7A_CG_U1_P2', 'Grandma''s Garden', 'My grandma has a small garden.
There are red flowers and green trees in it.
Every Sunday I help her water the flowers.
She tells me stories under the big tree.', '拓展内容', '我奶奶有一个小花园。
里面有红色的花和绿色的树。
每个星期天我帮她浇花。
她在大树下给我讲故事。', 'G7A_CG_U1_P2.mp3', 'G7A_CG_U1_P2.txt', 'G7A_CG_U1_P2.json', 31, '奶奶的花园', 101);
INSERT INTO OutsideReading (Unitid, OutsideReadingIdentity) VALUES (101, 'OR001');
INSERT INTO question VALUES (1001, '选择题', 'This is ___ mother.', 'A. I\B. my\C. me', 'B', 101);
INSERT INTO question VALUES (1002, '选择题', 'How many people are there in your family? —There ___ four.', 'A. is\B. am\C. are', 'C', 101);
INSERT INTO question VALUES (1003, '填空题', 'My father''s father is my ______.', '', 'grandfather', 101);
INSERT INTO Knowledge VALUES (1001, '物主代词', 'my, your, his, her 用在名词前，表示"谁的"。例如：my mother。', 101);
INSERT INTO Knowledge VALUES (1002, 'There be 句型', 'There is/are 表示"某处有某物"，be 动词与后面第一个名词的数一致。', 101);
INSERT INTO Unit VALUES (102, 'Unit2', 'Unit 2', 'Our School', 2, '我们的学校', 1, 2);
INSERT INTO word (WordId, UnitId) VALUES (8, 102);
INSERT INTO word (WordId, UnitId) VALUES (9, 102);
INSERT INTO word (WordId, UnitId) VALUES (10, 102);
INSERT INTO word (WordId, UnitId) VALUES (11, 102);
INSERT INTO word (WordId, UnitId) VALUES (12, 102);
INSERT INTO word (WordId, UnitId) VALUES (13, 102);
INSERT INTO word (WordId, UnitId) VALUES (14, 102);
INSERT INTO word (WordId, UnitId) VALUES (61, 102);
INSERT INTO passage VALUES (1003, 'G7A_CG_U2_P1', 'Our School', 'Our school is big and beautiful.
There are thirty classrooms and a library.
Our English teacher is Miss Wang.
She is kind and funny.
We study and play together every day.', '必修内容', '我们的学校又大又漂亮。
有三十间教室和一个图书馆。
我们的英语老师是王老师。
她友善又有趣。
我们每天一起学习和玩耍。', 'G7A_CG_U2_P1.mp3', 'G7A_CG_U2_P1.txt', 'G7A_CG_U2_P1.json', 31, '我们的学校', 102);
INSERT INTO passage VALUES (1004, 'G7A_CG_U2_P2', 'In the Library', 'The library is quiet.
There are many books on the shelves.
I like to read books about animals.
Please do not talk loudly in the library.', '拓展内容', '图书馆很安静。
书架上有很多书。
我喜欢读关于动物的书。
请不要在图书馆大声说话。', 'G7A_CG_U2_P2.mp3', 'G7A_CG_U2_P2.txt', 'G7A_CG_U2_P2.json', 26, '在图书馆', 102);
INSERT INTO question VALUES (1004, '选择题', '___ is your English teacher? —Miss Wang.', 'A. What\B. Who\C. Where', 'B', 102);
INSERT INTO question VALUES (1005, '选择题', 'There ___ a library in our school.', 'A. is\B. are\C. be', 'A', 102);
INSERT INTO question VALUES (1006, '填空题', 'We read books in the ______.', '', 'library', 102);
INSERT INTO Knowledge VALUES (1003, '特殊疑问词', 'who 问人，what 问事物，where 问地点。', 102);
INSERT INTO Unit VALUES (103, 'Unit3', 'Unit 3', ' Unit 3 ', 3, '第三单元 美味早餐', 1, 3);
INSERT INTO word (WordId, UnitId) VALUES (15, 103);
INSERT INTO word (WordId, UnitId) VALUES (16, 103);
INSERT INTO word (WordId, UnitId) VALUES (17, 103);
INSERT INTO word (WordId, UnitId) VALUES (18, 103);
INSERT INTO word (WordId, UnitId) VALUES (19, 103);
INSERT INTO word (WordId, UnitId) VALUES (20, 103);
INSERT INTO passage VALUES (1005, 'G7A_CG_U3_P1', 'Breakfast Time', 'It is seven o''clock in the morning.
I am very hungry.
I have an egg, some bread and a glass of milk.
My brother likes apples.
Breakfast is important for us.', '必修内容', '现在是早上七点。
我很饿。
我吃一个鸡蛋、一些面包，喝一杯牛奶。
我弟弟喜欢苹果。
早餐对我们很重要。', 'G7A_CG_U3_P1.mp3', 'G7A_CG_U3_P1.txt', 'G7A_CG_U3_P1.json', 31, '早餐时间', 103);
INSERT INTO question VALUES (1007, '选择题', 'I''m hungry. I want ___ bread.', 'A. some\B. a\C. many', 'A', 103);
INSERT INTO question VALUES (1008, '选择题', 'Would you like ___ egg?', 'A. a\B. an\C. the', 'B', 103);
INSERT INTO question VALUES (1009, '填空题', 'I drink a glass of ______ every morning.', '', 'milk', 103);
INSERT INTO Knowledge VALUES (1004, '不定冠词 a/an', '元音音素开头的词前用 an，例如 an egg, an apple。', 103);
INSERT INTO Knowledge VALUES (1005, '可数与不可数名词', 'bread, milk, rice 是不可数名词，不能直接加 -s。', 103);
COMMIT;
