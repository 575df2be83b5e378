-- Demo book G8A_QH: units, word links, passages, outside-reading links, questions, knowledge points (tables and the outside-reading list in content/book/).
BEGIN TRANSACTION;
INSERT INTO Unit VALUES (301, 'Unit1', 'Unit 1', 'Hobbies', 1, '爱好', 3, 1);
INSERT INTO word (WordId, UnitId) VALUES (41, 301);
INSERT INTO word (WordId, UnitId) VALUES (42, 301);
INSERT INTO word (WordId, UnitId) VALUES (43, 301);
INSERT INTO word (WordId, UnitId) VALUES (44, 301);
INSERT INTO word (WordId, UnitId) VALUES (45, 301);
INSERT INTO word (WordId, UnitId) VALUES (46, 301);
INSERT INTO word (WordId, UnitId) VALUES (47, 301);
INSERT INTO word (WordId, UnitId) VALUES (63, 301);
INSERT INTO passage VALUES (3001, 'G8A_QH_U1_P1', 'My Hobby', 'Everyone has a hobby.
My hobby is playing the piano.
I practise for half an hour every day.
My friend Jack likes painting.
Hobbies make our life more interesting.', '必修内容', '每个人都有爱好。
我的爱好是弹钢琴。
我每天练习半小时。
我的朋友杰克喜欢画画。
爱好让我们的生活更有趣。', 'G8A_QH_U1_P1.mp3', 'G8A_QH_U1_P1.txt', 'G8A_QH_U1_P1.json', 29, '我的爱好', 301);
INSERT INTO OutsideReading (Unitid, OutsideReadingIdentity) VALUES (301, 'OR002');
INSERT INTO question VALUES (3001, '选择题', 'My hobby is ___ the piano.', 'A. play\B. playing\C. plays', 'B', 301);
INSERT INTO question VALUES (3002, '选择题', 'He collects ___.', 'A. stamp\B. stamps\C. a stamps', 'B', 301);
INSERT INTO question VALUES (3003, '填空题', 'Hobbies make our life more ______.', '', 'interesting', 301);
INSERT INTO Knowledge VALUES (3001, '动名词作表语', 'My hobby is playing the piano. 动词 -ing 形式可作表语。', 301);
INSERT INTO Unit VALUES (302, 'Unit2', 'Unit 2', 'Travel', 2, '旅行', 3, 2);
INSERT INTO word (WordId, UnitId) VALUES (48, 302);
INSERT INTO word (WordId, UnitId) VALUES (49, 302);
INSERT INTO word (WordId, UnitId) VALUES (50, 302);
INSERT INTO word (WordId, UnitId) VALUES (51, 302);
INSERT INTO word (WordId, UnitId) VALUES (52, 302);
INSERT INTO word (WordId, UnitId) VALUES (53, 302);
INSERT INTO passage VALUES (3002, 'G8A_QH_U2_P1', 'A Trip to Beijing', 'Last summer my family travelled to Beijing.
We took the train and it was fast.
We stayed in a small hotel.
We visited the Great Wall with a map in our hands.
It was a wonderful trip.', '必修内容', '去年夏天我们全家去北京旅行。
我们坐了火车，很快。
我们住在一家小旅馆里。
我们拿着地图参观了长城。
那是一次美好的旅行。', 'G8A_QH_U2_P1.mp3', 'G8A_QH_U2_P1.txt', 'G8A_QH_U2_P1.json', 37, '北京之旅', 302);
INSERT INTO question VALUES (3004, '选择题', 'We went to Beijing ___ train.', 'A. by\B. on\C. in', 'A', 302);
INSERT INTO question VALUES (3005, '选择题', 'Where ___ you stay last summer?', 'A. do\B. did\C. does', 'B', 302);
INSERT INTO question VALUES (3006, '填空题', 'Look at the ______ and find the way.', '', 'map', 302);
INSERT INTO Knowledge VALUES (3002, '一般过去时', '表示过去发生的动作，动词用过去式，例如 went, took, stayed。', 302);
INSERT INTO Knowledge VALUES (3003, '交通方式', 'by train, by plane 表示乘坐交通工具，by 后不加冠词。', 302);
INSERT INTO Unit VALUES (303, 'Unit3', 'Unit 3', 'Healthy Life', 3, '健康生活', 3, 3);
INSERT INTO word (WordId, UnitId) VALUES (54, 303);
INSERT INTO word (WordId, UnitId) VALUES (55, 303);
INSERT INTO word (WordId, UnitId) VALUES (56, 303);
INSERT INTO word (WordId, UnitId) VALUES (57, 303);
INSERT INTO word (WordId, UnitId) VALUES (58, 303);
INSERT INTO word (WordId, UnitId) VALUES (59, 303);
INSERT INTO passage VALUES (3003, 'G8A_QH_U3_P1', 'Keep Healthy', 'How can we keep healthy?
First, eat more vegetables and fruit.
Second, drink enough water.
Third, do some exercise every day.
Last, go to sleep early. Good habits keep us healthy.', '必修内容', '我们怎样保持健康？
第一，多吃蔬菜和水果。
第二，喝足够的水。
第三，每天做些锻炼。
最后，早点睡觉。好习惯让我们保持健康。', 'G8A_QH_U3_P1.mp3', 'G8A_QH_U3_P1.txt', 'G8A_QH_U3_P1.json', 31, '保持健康', 303);
INSERT INTO question VALUES (3007, '选择题', 'Eating too much sugar is ___ for you.', 'A. good\B. bad\C. healthy', 'B', 303);
INSERT INTO question VALUES (3008, '选择题', 'You should go to bed ___.', 'A. late\B. early\C. later', 'B', 303);
INSERT INTO question VALUES (3009, '填空题', 'Reading every day is a good ______.', '', 'habit', 303);
INSERT INTO Knowledge VALUES (3004, '序数词列举', 'First, Second, Third, Last 用来有条理地列举建议。', 303);
COMMIT;
