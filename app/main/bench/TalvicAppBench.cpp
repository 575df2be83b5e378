// talvicApp's speed and memory on a copy of the demo installation, offscreen:
// - startup: from starting talvicApp to its start module's page having loaded (the page's
//   first call reaching the model), against a minimal Qt program that shows the same page in
//   a web view (plain_page_view), started the same way;
// - navigate: from a "goto::" call in the start module's page to the next module's page
//   having loaded, in the program's own module host, against loading that page in a plain
//   web view;
// - the peak memory of talvicApp with its start module, and with the web engine's processes.
#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/content/uDirectoryStruct.h"
#include "app/host/uGxController.h"
#include "app/host/uGxView.h"
#include "app/main/testing/ProgramRun.h"
#include "app/main/uStartup.h"
#include "app/shell/testing/QtPage.h"
#include "app/records/uGlobalResource.h"
#include "platform/headlessqt/HeadlessQt.h"
#include "app/shell/uApplication.h"
#include "app/shell/uMain.h"
#include "content/DemoTree.h"
#include "platform/appmessage/AppMessage.h"
#include "ratio_main.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using talvic::apptest::Occurrences;
using talvic::apptest::TProgramRun;

constexpr auto kPatience = 120s;

fs::path gDemo;                 // the copy of the demo installation
double gPeakMb = 0, gPeakWithEngineMb = 0;

std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

fs::path PagePath(const std::string& module) { return gDemo / "modules" / module / (module + ".htm"); }

// VmHWM of a process in kB; 0 when it is gone.
long PeakKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// The process and all its descendants.
std::vector<pid_t> ProcessTree(pid_t root) {
    std::vector<pid_t> tree = {root};
    for (size_t i = 0; i < tree.size(); ++i) {
        for (const auto& entry : fs::directory_iterator("/proc")) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            const std::string stat = ReadText(entry.path() / "stat");
            const size_t close = stat.rfind(')');
            if (close == std::string::npos) continue;
            int parent = 0;
            if (std::sscanf(stat.c_str() + close + 2, "%*c %d", &parent) == 1 && parent == tree[i])
                tree.push_back(std::stoi(name));
        }
    }
    return tree;
}

void StartupTalvicApp(benchmark::State& state) {
    const fs::path log = gDemo / "log" / "talvic.log";
    const std::string loaded = "TGxModel.GetCourseSelectContent";
    for (auto _ : state) {
        const int before = Occurrences(ReadText(log), loaded);
        const auto start = Clock::now();
        TProgramRun run((gDemo / "bin" / "talvicApp").string(), {}, {});
        while (Occurrences(ReadText(log), loaded) == before && run.Running() && Clock::now() - start < kPatience)
            std::this_thread::sleep_for(2ms);
        const auto elapsed = Clock::now() - start;
        if (!run.Running()) {
            state.SkipWithError("talvicApp ended before its page loaded");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        long all = 0;
        for (pid_t pid : ProcessTree(run.Pid())) all += PeakKb(pid);
        gPeakMb = std::max(gPeakMb, PeakKb(run.Pid()) / 1024.0);
        gPeakWithEngineMb = std::max(gPeakWithEngineMb, all / 1024.0);
        while (!talvic::appmessage::SendAppMessage("talvic_app_msg", "1") && run.Running())
            std::this_thread::sleep_for(10ms);
        run.WaitForExit(kPatience);
    }
}

void StartupPlainPage(benchmark::State& state) {
    const std::string program = std::string(TALVIC_BINARY_DIR) + "/bin/plain_page_view";
    for (auto _ : state) {
        const auto start = Clock::now();
        TProgramRun run(program, {PagePath("CourseSelect").string()}, {}, TProgramRun::TOutput::Capture);
        if (!run.WaitForOutputLine("loaded", kPatience)) {
            state.SkipWithError("plain_page_view did not load the page");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        run.WaitForExit(kPatience);
    }
}

// Runs the loop for a while: a page that has loaded still fills itself from the model's
// answers; a learner clicks on a page at rest.
void Settle() {
    QEventLoop loop;
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the loop until `view` has finished loading a page whose file ends with `page`.
bool WaitForPage(QWebEngineView& view, const std::string& page) {
    QEventLoop loop;
    bool done = false;
    auto connection = QObject::connect(&view, &QWebEngineView::loadFinished, [&](bool) {
        if (view.url().toLocalFile().toStdString().ends_with(page)) {
            done = true;
            loop.quit();
        }
    });
    QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(kPatience), &loop, &QEventLoop::quit);
    if (!done) loop.exec();
    QObject::disconnect(connection);
    return done;
}

void NavigateTalvicApp(benchmark::State& state) {
    // The module host as talvicApp's start-up builds it, on the demo copy.
    const std::string program = (gDemo / "bin" / "talvicApp").string();
    TDirectoryStruct directory(program);
    TGlobalResource resource(directory);
    TGxView view;
    TGxController controller(program);
    std::unique_ptr<TFrmMain> window =
        CreateMainWindow(directory, resource, view, controller, RestoreLearnerState(resource));
    window->show();
    QTimer deviceTest;
    SkipDeviceTestWhenItOpens(deviceTest);
    QWebEngineView& browser = window->Browser();
    if (!WaitForPage(browser, "CourseSelect.htm")) {
        state.SkipWithError("the start module did not load");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        Settle();
        state.ResumeTiming();
        const auto start = Clock::now();
        browser.page()->runJavaScript(QStringLiteral("ex.call('goto::', 'CoursePreview')"));
        const bool loaded = WaitForPage(browser, "CoursePreview.htm");
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        browser.page()->runJavaScript(QStringLiteral("ex.call('goto::', '_home')"));
        if (!loaded || !WaitForPage(browser, "CourseSelect.htm")) {
            state.SkipWithError("a module page did not load");
            return;
        }
    }
}

void NavigatePlainPage(benchmark::State& state) {
    QWebEngineView view;
    view.resize(1020, 650);
    view.show();
    auto load = [&](const std::string& module) {
        view.load(QUrl::fromLocalFile(QString::fromStdString(PagePath(module).string())));
        return WaitForPage(view, module + ".htm");
    };
    if (!load("CourseSelect")) {
        state.SkipWithError("the page did not load");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        Settle();
        state.ResumeTiming();
        const auto start = Clock::now();
        const bool loaded = load("CoursePreview");
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (!loaded || !load("CourseSelect")) {
            state.SkipWithError("a page did not load");
            return;
        }
    }
}

BENCHMARK(StartupTalvicApp)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(StartupPlainPage)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(NavigateTalvicApp)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(NavigatePlainPage)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    UseHeadlessQt();
    ::setenv("TALVIC_AUDIO_DEVICE", "virtual", 1);
    ::setenv("TALVIC_REGISTRY_FILE", "/nonexistent/talvic-bench.reg", 1);
    gDemo = talvic::demo::CopyDemoTree("app_bench");
    int rc = 0;
    {
        TTalvicApplication::PrepareAttributes();
        TTalvicApplication app(argc, argv);
        rc = talvic::bench::RunWithRatios(argc, argv,
                                          {{"startup", "StartupTalvicApp/iterations:5/manual_time",
                                            "StartupPlainPage/iterations:5/manual_time", 1.5},
                                           {"navigate", "NavigateTalvicApp/iterations:20/manual_time",
                                            "NavigatePlainPage/iterations:20/manual_time", 1.3}});
        std::printf("INFO talvicapp-peak-rss-mb %.1f with-web-engine-processes %.1f\n", gPeakMb, gPeakWithEngineMb);
    }
    fs::remove_all(gDemo);
    return rc;
}
