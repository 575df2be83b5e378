// talvicApp: brings the program's services, the learner's state and the main window up in a
// fixed order, runs the message loop and takes everything down again in a fixed order.
//
// Settings for runs with nobody at the screen:
//   TALVIC_MESSAGE_BOX_FILE  every message box is answered at once and recorded there
//                            (RecordMessageBoxes);
//   TALVIC_WINDOW_PICTURE    a PNG file: a picture of the window once the start module's page
//                            has loaded and the rank movie plays.
#include <QCoreApplication>
#include <QEventLoop>
#include <QFontDatabase>
#include <QSocketNotifier>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <filesystem>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "app/content/uDirectoryStruct.h"
#include "app/host/uGxConfig.h"
#include "app/host/uGxController.h"
#include "app/host/uGxView.h"
#include "app/main/uStartup.h"
#include "app/records/uGlobalResource.h"
#include "app/shell/uApplication.h"
#include "app/shell/uGxWebBrowser.h"
#include "app/shell/uMain.h"
#include "app/shell/uMessageBoxes.h"
#include "app/shell/uSplash.h"
#include "platform/fatalsignal/FatalSignal.h"
#include "platform/mutex/FileLock.h"
#include "platform/mutex/NamedMutex.h"
#include "platform/process/Process.h"
#include "platform/stopsignal/StopSignals.h"
#include "shared/foundation/uGlobvar.h"
#include "shared/foundation/zuntLogger.h"
#include "shared/speech/uEvaHelper.h"

TALVIC_STAMP_FILE_VERSION(1, 0, 0, 0);

namespace {

constexpr char kInstanceMutex[] = "ZUNT_TALVIC10";
// In the study-record folder: one program at a time writes the learner's records.
constexpr char kInstallationLockFile[] = "studyrecord/talvicApp.lock";

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Another program runs on this installation, whatever its environment (it holds the lock of
// the installation's file), or another instance of this user holds the named mutex. Both of
// ours are kept until the process ends. Without a study-record folder there is nothing to
// lock: the start-up reports the missing records. A lock file that cannot be used otherwise
// raises: two programs would write one learner's records.
bool AnotherInstanceRuns(const std::string& root) {
    static std::unique_ptr<TFileLock> installation;
    static std::unique_ptr<TNamedMutex> instance;
    const std::string lockFile = root + kInstallationLockFile;
    installation = std::make_unique<TFileLock>(lockFile);
    switch (installation->State()) {
        case TFileLock::TState::HeldElsewhere: return true;
        case TFileLock::TState::Failed:
            throw std::runtime_error("Cannot lock the installation: " + lockFile + ": " +
                                     std::strerror(installation->Error()));
        case TFileLock::TState::Held:
        case TFileLock::TState::NoFolder: break;
    }
    bool existed = false;
    instance = TNamedMutex::CreateOrOpen(kInstanceMutex, &existed);
    return instance && existed;
}

std::string ErrorTypeName(const std::exception& error) {
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(error).name(), nullptr, nullptr, &status);
    std::string text = status == 0 && name ? name : typeid(error).name();
    std::free(name);
    return text;
}

// An error that no step catches ends the program.
int EndWithError(const std::exception& error) {
    ShowMessageBox({nullptr, ErrorTypeName(error) + ": " + error.what(), AppTitle, TBoxIcon::Error, TBoxButtons::Ok,
                    true});
    return 1;
}

// Registers the private font for this process. It stays registered until the process ends:
// taking it out at the end would clear the font set that the web engine's threads still match
// against until the window goes (a crash in the font library at shutdown).
void RegisterPrivateFont(const std::string& file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return;
    const int id = QFontDatabase::addApplicationFont(QString::fromStdString(file));
    const bool added = id >= 0 && !QFontDatabase::applicationFontFamilies(id).isEmpty();
    LogInfo("Register Font: %s", {added ? "True" : "False"});
}

// Waits for work of another thread while the web engine, which runs on this thread, goes on
// starting; no input reaches a window meanwhile.
void WaitRunningEngineEvents(std::future<void>& work) {
    while (work.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    work.get();
}

// The last line of a program that a signal ends, written from the signal handler.
void WriteLastLogLine(const char* text, size_t length) {
    if (TzuntLogger* logger = GlobalLogger()) logger->WriteFromSignalHandler({text, length});
}

// From now on the system's stop signals close the window as the quit message "1" does, so
// that every shutdown step runs; one that came while the program started is served now. One
// that comes while the program stops ends it at once: a shutdown that hangs can still be ended.
std::unique_ptr<QSocketNotifier> CloseOnStopSignals(TFrmMain& window) {
    std::string error;
    if (!talvic::stopsignal::Catch(WriteLastLogLine, &error)) {
        LogWarning("Stop signals not caught: %s", {error});
        return nullptr;
    }
    auto notifier = std::make_unique<QSocketNotifier>(talvic::stopsignal::Descriptor(), QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, &window, [&window] {
        for (int signal : talvic::stopsignal::Take()) {
            LogInfo("Stop signal %s: closing as the quit message does", {talvic::stopsignal::Name(signal)});
            window.AppMessage(1);
        }
    });
    return notifier;
}

int RunTalvic(std::unique_ptr<TFrmMain>& window, TGxView& view, TGxController& controller) {
    // The application object exists already: no window can be made before it.
    TFrmSpalsh splash;
    splash.show();
    QCoreApplication::processEvents();

    const std::string programPath = talvic::process::ProgramPath();
    const std::string root = TGxConfig::ExtractParentPath(programPath, 1);
    try {
        if (AnotherInstanceRuns(root)) return 0;
    } catch (const std::exception& error) {
        splash.close();
        return EndWithError(error);
    }
    // Every way out waits for the decoding while the application object still exists: a
    // thread still decoding as it went crashed the program at its end on a loaded machine.
    struct TPicturesAhead {
        TPicturesAhead() { TFrmMain::DecodePicturesAhead(); }
        ~TPicturesAhead() { TFrmMain::ForgetPicturesAhead(); }
    } picturesAhead;

    OpenLog(root + "bin/LogCfg.ini", true, "logger_talvic");
    // A module library that crashes the program leaves its name in the log.
    talvic::fatalsignal::Install(WriteLastLogLine);
    RegisterPrivateFont(root + "theme/wqy.ttc");

    std::unique_ptr<TDirectoryStruct> directory;
    std::unique_ptr<TGlobalResource> resource;
    try {
        // The evaluation engine reads its model beside the web engine's start-up, which is the
        // application framework's and needs this thread: it starts the pages' renderer process
        // meanwhile. The folder layout follows both.
        std::future<void> engine = std::async(std::launch::async, [] { TEvaHelper::Initialize(); });
        TGxWebBrowser::StartPageProcessAhead();
        WaitRunningEngineEvents(engine);
        directory = std::make_unique<TDirectoryStruct>();
        try {
            resource = std::make_unique<TGlobalResource>(*directory);
        } catch (const TResException&) {
            // The splash stays behind the box; what is up goes with the process.
            ShowMessageBox({nullptr, "应用程序无法加载所需资源！", "错误", TBoxIcon::Error, TBoxButtons::Ok, false});
            return 0;
        }
        const std::string startModule = RestoreLearnerState(*resource);
        window = CreateMainWindow(*directory, *resource, view, controller, startModule);
    } catch (const std::exception& error) {
        splash.close();
        return EndWithError(error);
    }
    splash.close();

    if (const std::string picture = EnvironmentValue("TALVIC_WINDOW_PICTURE"); !picture.empty())
        SaveWindowPictureOnceLoaded(*window, picture);
    window->showFullScreen();
    const std::unique_ptr<QSocketNotifier> stopSignals = CloseOnStopSignals(*window);
    QCoreApplication::exec();
    talvic::stopsignal::ShutdownBegins();

    resource.reset();  // destructors never raise: nothing to catch
    directory.reset();
    try {
        TEvaHelper::Uninitialize();
    } catch (const std::exception& error) {
        return EndWithError(error);
    }
    CloseLog();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread starts: the stop signals then reach this thread alone, in their order.
    talvic::stopsignal::BlockInThreadsToCome();
    if (const std::string boxes = EnvironmentValue("TALVIC_MESSAGE_BOX_FILE"); !boxes.empty())
        RecordMessageBoxes(boxes);
    TTalvicApplication::PrepareAttributes();
    TTalvicApplication::PrepareOffscreenScreen();
    TTalvicApplication app(argc, argv);
    // Released in this order once the routine has ended: the controller, the view (which
    // unloads the current script plug-in), then the main window; the model and the logger
    // go with the program's static objects, the logger last.
    std::unique_ptr<TFrmMain> window;
    TGxView view;
    TGxController controller(talvic::process::ProgramPath());
    return RunTalvic(window, view, controller);
}
