// A learner's whole way through the demo course in the real talvicApp, offscreen on a private
// copy of the demo installation: every module is reached as a learner reaches it, its page
// driven with the mouse and keyboard through the program's own window (the test's hand,
// app/main/testing/ProgramHand.cpp), the recordings made on the virtual audio device.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/main/testing/ProgramHand.h"
#include "app/main/testing/ProgramRun.h"
#include "app/shell/testing/HeadlessQt.h"
#include "content/DemoTree.h"
#include "platform/appmessage/AppMessage.h"
#include "platform/json/JsonText.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using talvic::apptest::TProgramHand;
using talvic::apptest::TProgramRun;

constexpr auto kPatience = 90s;

class DemoWalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = talvic::demo::CopyDemoTree("walk");
        char scratch[] = "/tmp/talvic-walk-XXXXXX";
        ASSERT_TRUE(mkdtemp(scratch));
        scratch_ = scratch;
        hand_ = std::make_unique<TProgramHand>((scratch_ / "hand").string());
        settings_ = HeadlessQtEnvironment(scratch_.string());
        // A screen as wide as the window's panel: the pictures show the window as it is.
        const fs::path screen = scratch_ / "screen.json";
        std::ofstream(screen) << R"({ "screens": [ { "name": "walk", "x": 0, "y": 0, "width": 1025, "height": 768,
                                      "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1 } ] })";
        for (auto& [name, value] : settings_)
            if (name == "QT_QPA_PLATFORM") value = "offscreen:configfile=" + screen.string();
        for (const auto& setting : hand_->Environment()) settings_.push_back(setting);
        settings_.emplace_back("TALVIC_AUDIO_DEVICE", "virtual");
        settings_.emplace_back("TALVIC_REGISTRY_FILE", "/nonexistent/talvic-walk-test.reg");
        settings_.emplace_back("TALVIC_MESSAGE_BOX_FILE", (root_ / "boxes.jsonl").string());
        for (const auto& [name, value] : settings_)
            if (name == "XDG_RUNTIME_DIR") ::setenv(name.c_str(), value.c_str(), 1);
    }
    void TearDown() override {
        hand_.reset();
        fs::remove_all(root_);
        fs::remove_all(scratch_);
    }

    std::unique_ptr<TProgramRun> Start() {
        auto run = std::make_unique<TProgramRun>((root_ / "bin" / "talvicApp").string(), std::vector<std::string>{},
                                                 settings_);
        EXPECT_TRUE(hand_->Accept(kPatience));
        return run;
    }

    fs::path root_;
    fs::path scratch_;
    std::unique_ptr<TProgramHand> hand_;
    TEnvironment settings_;
};

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds patience = 20s) {
    const auto end = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

TEST_F(DemoWalkTest, Probe) {
    auto run = Start();
    auto showing = [&](const std::string& module) {
        return WaitFor([&] {
            TJsonValue state = hand_->State();
            return state["ok"] == true && state["value"]["page"].get<std::string>().ends_with("/" + module + ".htm");
        });
    };
    ASSERT_TRUE(showing("CourseSelect"));
    std::this_thread::sleep_for(1s);
    hand_->Click("#grades .chip:nth-child(2)");
    std::this_thread::sleep_for(1s);
    hand_->Click("#start");
    ASSERT_TRUE(showing("CoursePreview"));
    std::this_thread::sleep_for(2s);
    hand_->Picture("/tmp/i17probe/CoursePreview.png");
    for (const char* module : {"WordExplore", "WordFollowRead", "WordChoose", "WordTranslate", "WordListen", "PassageExplore",
                               "SentenceFollowRead", "PassageRead", "PassageRecite", "KnowledgePoints", "UnitReport"}) {
        TJsonValue click = hand_->Click(std::string("#go-") + module);
        if (click["ok"] != true) std::printf("%s: %s\n", module, JsonToText(click).c_str());
        if (!showing(module)) { std::printf("%s not shown\n", module); continue; }
        std::this_thread::sleep_for(1500ms);
        hand_->Picture(std::string("/tmp/i17probe/") + module + ".png");
        hand_->Click("#back");
        showing("CoursePreview");
        std::this_thread::sleep_for(500ms);
    }
    hand_->Click("#change");
    showing("CourseSelect");
    std::this_thread::sleep_for(1s);
    for (const char* button : {"btnLexdrill", "btnGame", "btnConfig"}) {
        std::printf("%s %s\n", button, JsonToText(hand_->Press(button)).c_str());
        std::this_thread::sleep_for(2500ms);
        hand_->Picture(std::string("/tmp/i17probe/") + button + ".png");
        hand_->Click("#back");
        showing("CourseSelect");
        std::this_thread::sleep_for(1s);
    }
    EXPECT_TRUE(talvic::appmessage::SendAppMessage("talvic_app_msg", "1"));
    EXPECT_EQ(run->WaitForExit(kPatience), 0);
    std::ifstream log(root_ / "log" / "talvic.log");
    for (std::string line; std::getline(log, line);)
        if (line.find("[ERR]") != std::string::npos || line.find("[WAN]") != std::string::npos) std::printf("%s\n", line.c_str());
    std::ifstream boxes(root_ / "boxes.jsonl");
    for (std::string line; std::getline(boxes, line);) std::printf("BOX %s\n", line.c_str());
}

}  // namespace
