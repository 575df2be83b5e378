// The device test opened by the toolbar's button over a running module, in the module host as
// talvicApp's start-up builds it (CreateMainWindow) on a copy of the demo installation: the
// module's movie is told to pause and to resume, the form runs modally over the window and
// its "_kill" leaves the module beneath bound.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QWebEngineView>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/content/uDirectoryStruct.h"
#include "app/host/uGxController.h"
#include "app/host/uGxFormDllHelper.h"
#include "app/host/uGxView.h"
#include "app/main/uStartup.h"
#include "app/records/uGlobalResource.h"
#include "app/shell/testing/QtPage.h"
#include "app/shell/uControls.h"
#include "app/shell/uMain.h"
#include "content/DemoTree.h"
#include "platform/controlhost/ControlRegistry.h"
#include "platform/text/TextCodec.h"
#include "shared/speech/uEvaHelper.h"
#include "shared/speech/uSpeechMgr.h"
#include "shared/testing/LibraryTesting.h"

namespace fs = std::filesystem;

namespace {

// The Flash player's place in the window: keeps the texts sent to the module's movie.
class TPlayerSeam final : public TMoviePlayerHost {
public:
    void Show(bool) override {}
    void OpenMovie(const std::string&) override {}
    void StopPlaying() override {}
    void SetLoaderMovie(const std::string&) override {}
    void SetOnScriptInvoke(TScriptInvokeEvent) override {}
    void GrantFolder(const std::string&) override {}
    bool InvokeScript(std::string_view, std::span<const TVarRec>) override { return false; }
    bool CallScript(std::u16string_view Name, std::u16string_view Value) override {
        Calls.push_back(talvic::text::Utf16ToUtf8(Name) + " " + talvic::text::Utf16ToUtf8(Value));
        return true;
    }
    std::vector<std::string> Calls;
};

}  // namespace

TEST(DeviceTestFromToolbar, PausesTheModuleRunsTheTestAndResumesIt) {
    setenv("TALVIC_AUDIO_DEVICE", "virtual", 1);
    setenv("TALVIC_AUDIO_SPEED", "20", 1);
    setenv("TALVIC_REGISTRY_FILE", "/nonexistent/talvic-micprobe-toolbar-test.reg", 1);
    const fs::path root = talvic::demo::CopyDemoTree("micprobe_toolbar");
    const std::string program = (root / "bin" / "talvicApp").string();
    const std::string library = (root / "modules" / "micprobe" / "micprobe.so").string();
    ASSERT_TRUE(RegisterControlLibrary((root / "bin" / "Sondel2.so").string()));
    TEvaHelper::Initialize();
    {
        TDirectoryStruct directory(program);
        TGlobalResource resource(directory);
        TGxView view;
        TGxController controller(program);
        std::unique_ptr<TFrmMain> window =
            CreateMainWindow(directory, resource, view, controller, RestoreLearnerState(resource));
        TPlayerSeam player;
        window->SetPlayer(&player, nullptr);
        window->SpeechMgr()->SetParam("VirtualMic", (root / "modules" / "micprobe" / "sound" / "3.wav").string());
        window->show();
        // The start module runs: its page has loaded with the bridge to its library.
        const QString page = QString::fromStdString((root / "modules" / "CourseSelect" / "CourseSelect.htm").string());
        ASSERT_TRUE(WaitUntil([&] { return TGxWebBrowser::FileOf(window->Browser().url()) == page; }, 90000));
        ASSERT_TRUE(WaitUntil([&] {
            return PageValue(window->Browser(), "document.readyState == 'complete' && typeof ex == 'object'").toBool();
        }, 90000));

        QDialog* form = nullptr;
        std::vector<std::string> callsWhileOpen;
        QTimer::singleShot(0, window.get(), [&] {
            form = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!form) {
                ADD_FAILURE() << "the device test did not open";
                return;
            }
            callsWhileOpen = player.Calls;
            EXPECT_EQ(form->parentWidget(), window.get());
            QTest::mouseClick(form->findChild<QWidget*>("btnStart"), Qt::LeftButton);
            auto page = [&] { return form->findChild<QStackedWidget*>()->currentWidget()->objectName().toStdString(); };
            EXPECT_TRUE(WaitUntil([&] { return page() != "tbsh0"; }, 60000));
            EXPECT_EQ(page(), "tbsh1");
            QTest::mouseClick(form->findChild<QWidget*>("btnFinish"), Qt::LeftButton);
            if (form->isVisible()) form->QDialog::done(0);
        });
        QTest::mouseClick(window->btnMicprobe, Qt::LeftButton);

        EXPECT_NE(form, nullptr);
        EXPECT_EQ(callsWhileOpen, std::vector<std::string>{"flashvars flag=pause"});
        EXPECT_EQ(player.Calls, (std::vector<std::string>{"flashvars flag=pause", "flashvars flag=resume"}));
        const int volume = window->SpeechMgr()->GetRecordVolume();
        EXPECT_GT(volume, 0);
        EXPECT_EQ(resource.GetDictionary("LastRecVolume"), std::to_string(volume));
        // "_kill" took the test out of the history and left the module beneath bound; the
        // form library is gone and the toolbar is back.
        EXPECT_EQ(controller.History(), std::vector<std::string>{"CourseSelect"});
        EXPECT_FALSE(view.Busy().GetValue());
        EXPECT_FALSE(window->FormDll()->IsLoaded());
        EXPECT_FALSE(talvic::testing::IsMapped(library));
        EXPECT_TRUE(window->btnMicprobe->isEnabled());
        // The form took the volume bar's energy event and let it go; the next module binds it again.
        EXPECT_FALSE(window->SpeechMgr()->OnEnergy.IsSet());
        window.reset();
    }
    TEvaHelper::Uninitialize();
    fs::remove_all(root);
}
