/*
 * Checks the resource exception family and the fixed name tables. Each exception's message is its
 * own prefix followed by the given text, each kind is caught through the resource base class, and
 * the get error is also a std::runtime_error. The database names, study-function names and
 * category tables hold fixed entries, with the study-function lookup bounded at both ends.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "shared/foundation/uGlobvar.h"

TEST(Globvar, ResourceErrorsKeepTheirPrefixes) {
    struct Row {
        const char* name;
        std::function<void()> raise;
        const char* message;
    } rows[] = {
        {"resource", [] { throw TResException("X"); }, "Resource Exception X"},
        {"not exists", [] { throw TResNoExistsException("X"); }, "Resource Not Exists X"},
        {"get", [] { throw TResGetException("db locked"); }, "Get Resource Error db locked"},
        {"empty text", [] { throw TResNoExistsException(""); }, "Resource Not Exists "},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        try {
            r.raise();
            // Reached only when the lambda returns normally; an exception outside the family
            // leaves the loop and fails the test.
            FAIL() << "nothing raised";
        } catch (const TResException& e) {  // the whole family is caught by the base class
            EXPECT_STREQ(e.what(), r.message);
        }
    }
    EXPECT_THROW(throw TResGetException("x"), std::runtime_error);
}

TEST(Globvar, NameTables) {
    EXPECT_STREQ(TextBookDBName, "textbook.db3");
    EXPECT_STREQ(BookDBName, "book.db3");
    EXPECT_STREQ(StudyRecordDBName, "studyrecord.db3");
    EXPECT_STREQ(ThemeDBName, "theme.db3");
    ASSERT_EQ(StudyFunctionNames.size(), 10u);
    EXPECT_STREQ(StudyFunctionNames[0], "Quizpad");
    EXPECT_STREQ(StudyFunctionNames[6], "SentenceFollowRead");
    EXPECT_STREQ(StudyFunctionNames[9], "WordListen");
    // StudyFunctionName takes indexes 0 to 9 and gives an empty string outside them on either
    // side.
    EXPECT_STREQ(StudyFunctionName(9), "WordListen");
    EXPECT_STREQ(StudyFunctionName(10), "");
    EXPECT_STREQ(StudyFunctionName(-1), "");
    EXPECT_STREQ(PassageCategoryNames[0], "必修内容");
    EXPECT_STREQ(PassageCategoryNames[1], "课外阅读");
    EXPECT_STREQ(QuestionTypeNames[0], "选择题");
    EXPECT_STREQ(QuestionTypeNames[1], "填空题");
    // A default-constructed load info starts with the swf module kind.
    const TGxViewLoadInfo info;
    EXPECT_EQ(info.Kind, ModuleKindSwf);
}
