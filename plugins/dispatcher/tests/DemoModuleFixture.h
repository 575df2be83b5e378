#pragma once
// The real model on a copy of the demo installation (with the demo learner, at unit 301), and
// the host around it: the controller, reading the copy's configuration, navigates to a module
// by name and the view binds the module's plug-in from the copy's modules folder.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/host/tests/HostTestSupport.h"
#include "app/host/uGxController.h"
#include "app/host/uGxView.h"
#include "app/model/tests/ModelFixture.h"

namespace plugintest {

class DemoModuleTest : public model_test::ModelTest {
protected:
    // Starts the model and opens `module`, a movie module, as the start module.
    void Open(const std::string& module) {
        model_test::WriteFile(ConfigFile().string(), "<?xml version=\"1.0\"?>\n<configuration><modules home=\"" + module + "\"><" +
                                    module + " type=\"swf\"/></modules></configuration>\n");
        AddLearner();
        Start();
        view_ = std::make_unique<TGxView>();
        view_->Attach(&host_, &Model());
        controller_ = std::make_unique<TGxController>(ProgramFile().string());
        controller_->Init(&Model(), view_.get(), module);
        controller_->Start();
        ASSERT_TRUE(view_->IsBound()) << module;
    }

    void TearDown() override {
        controller_.reset();
        view_.reset();  // frees the plug-in while the model still exists
        model_test::ModelTest::TearDown();
    }

    void Call(std::u16string_view name, const std::vector<TVariantValue>& args = {TVariantValue("")}) {
        host_.RouteModuleCall(name, args);
    }
    // What reached the movie since the last call of Movie(): "call <name>=<value>".
    std::vector<std::string> Movie() { return std::exchange(host_.FakePlayer.Received, {}); }

private:
    hosttest::TFakeMainWindow host_;
    std::unique_ptr<TGxView> view_;
    std::unique_ptr<TGxController> controller_;
};

}  // namespace plugintest
