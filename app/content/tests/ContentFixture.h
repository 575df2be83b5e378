#pragma once
// A private copy of the demo installation with the content manager's folder layout, and the
// error lines the content code logs while a test runs.
#include "app/content/uDirectoryStruct.h"
#include "content/DemoTree.h"
#include "platform/sqlite/SQLiteTable.h"
#include "shared/foundation/zuntLogger.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

class ContentFixture : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = talvic::demo::CopyDemoTree(::testing::UnitTest::GetInstance()->current_test_info()->name());
        ::setenv("TALVIC_REGISTRY_FILE", (root_ / "no-registry.reg").c_str(), 1);
        logFile_ = root_ / "log" / "content.log";
        ASSERT_TRUE(OpenLog(logFile_.string(), false, ""));
    }
    void TearDown() override {
        CloseLog();
        ::unsetenv("TALVIC_REGISTRY_FILE");
        std::filesystem::remove_all(root_);
    }

    TDirectoryStruct Layout() const { return TDirectoryStruct((root_ / "bin" / "talvicApp").string()); }

    // Runs statements on a database of the copy, path relative to the root.
    void Exec(const std::string& db, std::initializer_list<const char*> statements) const {
        TSQLiteDatabase connection((root_ / db).string());
        for (const char* sql : statements) connection.ExecSQL(sql);
    }

    // The messages of the error lines logged so far.
    std::vector<std::string> Errors() const {
        GlobalLogger()->Flush();
        std::ifstream in(logFile_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            std::size_t tag = line.find("[ERR]");
            if (tag == std::string::npos) continue;
            std::size_t message = line.find("] ", line.find("[Tx", tag));
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(message == std::string::npos ? line : line.substr(message + 2));
        }
        return lines;
    }

    std::filesystem::path root_;
    std::filesystem::path logFile_;
};
