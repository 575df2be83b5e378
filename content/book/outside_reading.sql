-- The outside-reading list that every book database carries, run after the book's own SQL.
BEGIN TRANSACTION;
INSERT INTO OutsideReadingList (Identity, Title, Content, Classify, ContentTranslate, AudioFile, PhoneticFile, SyncopateFile, WordCount, TitleTranslate) VALUES ('OR001', 'The Clever Crow', 'A crow was very thirsty.
He found a bottle with a little water in it.
He could not reach the water.
So he put small stones into the bottle one by one.
At last the water came up and he could drink.', '课外阅读', '一只乌鸦非常口渴。
他找到一个装着一点水的瓶子。
他够不着水。
于是他把小石子一颗一颗地放进瓶子里。
最后水升上来了，他喝到了水。', 'OR001.mp3', 'OR001.txt', 'OR001.json', 42, '聪明的乌鸦');
INSERT INTO OutsideReadingList (Identity, Title, Content, Classify, ContentTranslate, AudioFile, PhoneticFile, SyncopateFile, WordCount, TitleTranslate) VALUES ('OR002', 'The Snow Man', 'It snowed all night.
In the morning the children ran outside.
They made a big snow man with a red hat.
The snow man smiled at them all day.', '课外阅读', '下了一整夜的雪。
早上孩子们跑到外面。
他们堆了一个戴红帽子的大雪人。
雪人整天对着他们微笑。', 'OR002.mp3', 'OR002.txt', 'OR002.json', 29, '雪人');
COMMIT;
