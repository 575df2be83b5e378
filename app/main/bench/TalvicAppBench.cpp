// talvicApp as a learner meets it, on a private copy of the demo installation (offscreen), each
// figure against a minimal Qt program with the web engine's defaults (plain_page_view), in
// interleaved rounds:
// - startup: from starting talvicApp to its start module's page having loaded (the page's
//   first call reaching the model), against plain_page_view showing the same page;
// - navigate: from a "goto::" call in the start module's page to the next module's page having
//   loaded, in the program's own module host (this process runs from the copy's bin folder with
//   the evaluation engine initialised, as talvicApp does), against the same page in a plain web
//   view moving itself to that page; both start by handing the page its line of script, as
//   a learner's click starts in the page;
// - memory-pss: the total PSS of talvicApp and all its web engine processes, with the start
//   page, the rank movie and the hidden player with its loader movie, 5 s after the rank movie
//   started, against plain_page_view showing the same page and the same two movies in three
//   views;
// - idle-cpu-percent: the CPU time of talvicApp and all its processes over the 10 s that follow,
//   nothing happening, as percent of one core.
#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/content/uDirectoryStruct.h"
#include "app/host/uGxController.h"
#include "app/host/uGxView.h"
#include "app/main/testing/DemoCopyRun.h"
#include "app/main/testing/ProgramRun.h"
#include "app/main/uStartup.h"
#include "app/records/uGlobalResource.h"
#include "app/shell/testing/QtPage.h"
#include "app/shell/uApplication.h"
#include "app/shell/uMain.h"
#include "outside/flashplayer/FlashPlayerControl.h"
#include "platform/appmessage/AppMessage.h"
#include "platform/headlessqt/HeadlessQt.h"
#include "ratio_main.h"
#include "shared/speech/uEvaHelper.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using talvic::apptest::Occurrences;
using talvic::apptest::TProgramRun;

constexpr auto kPatience = 120s;
constexpr auto kRestAfterRankMovie = 5s;
constexpr auto kIdleSpan = 10s;
constexpr int kRestRounds = 3;

fs::path gDemo;             // the copy of the demo installation this program runs in
TEnvironment gFloorSettings;  // the web engine's settings as this program found them: its defaults

std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

fs::path PagePath(const std::string& module) { return gDemo / "modules" / module / (module + ".htm"); }
std::string TalvicApp() { return (gDemo / "bin" / "talvicApp").string(); }
std::string PlainPageView() { return std::string(TALVIC_BINARY_DIR) + "/bin/plain_page_view"; }
// The floor runs with the web engine's own settings, not with those our programs choose.
const TEnvironment& FloorSettings() { return gFloorSettings; }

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

// A field of /proc/<pid>/smaps_rollup in kB ("Pss:"); 0 when the process is gone.
long RollupKb(pid_t pid, const std::string& key) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(rollup, line);)
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
    return 0;
}

struct TFootprint {
    double PssMb = 0, AnonPssMb = 0;
};

TFootprint Footprint(pid_t root) {
    TFootprint footprint;
    for (pid_t pid : ProcessTree(root)) {
        footprint.PssMb += RollupKb(pid, "Pss:") / 1024.0;
        footprint.AnonPssMb += RollupKb(pid, "Pss_Anon:") / 1024.0;
    }
    return footprint;
}

// User and system CPU time of the process tree, in seconds.
double CpuSeconds(pid_t root) {
    double ticks = 0;
    for (pid_t pid : ProcessTree(root)) {
        const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
        const size_t close = stat.rfind(')');
        unsigned long user = 0, system = 0;
        if (close != std::string::npos &&
            std::sscanf(stat.c_str() + close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user,
                        &system) == 2)
            ticks += double(user + system);
    }
    return ticks / double(sysconf(_SC_CLK_TCK));
}

// Lets the program run for `span` (what it writes meanwhile is read by its run).
void Rest(std::chrono::milliseconds span) { std::this_thread::sleep_for(span); }

void Quit(TProgramRun& run) {
    while (!talvic::appmessage::SendAppMessage("talvic_app_msg", "1") && run.Running())
        std::this_thread::sleep_for(10ms);
    run.WaitForExit(kPatience);
}

void StartupTalvicApp(benchmark::State& state) {
    const fs::path log = gDemo / "log" / "talvic.log";
    const std::string loaded = "TGxModel.GetCourseSelectContent";
    for (auto _ : state) {
        const int before = Occurrences(ReadText(log), loaded);
        const auto start = Clock::now();
        TProgramRun run(TalvicApp(), {}, {});
        while (Occurrences(ReadText(log), loaded) == before && run.Running() && Clock::now() - start < kPatience)
            std::this_thread::sleep_for(2ms);
        const auto elapsed = Clock::now() - start;
        if (!run.Running()) {
            state.SkipWithError("talvicApp ended before its page loaded");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        Quit(run);
    }
}

void StartupPlainPage(benchmark::State& state) {
    for (auto _ : state) {
        const auto start = Clock::now();
        TProgramRun run(PlainPageView(), {PagePath("CourseSelect").string()}, FloorSettings(),
                        TProgramRun::TOutput::Capture);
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
void Settle(int ms = 300) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the loop until `view` has finished loading a page whose file ends with `page`.
bool WaitForPage(QWebEngineView& view, const std::string& page) {
    QEventLoop loop;
    bool done = false;
    auto connection = QObject::connect(&view, &QWebEngineView::loadFinished, [&](bool) {
        const QUrl url = view.url();  // the plain view shows files, the program's browser its scheme
        if ((url.isLocalFile() ? url.toLocalFile() : TGxWebBrowser::FileOf(url)).toStdString().ends_with(page)) {
            done = true;
            loop.quit();
        }
    });
    QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(kPatience), &loop, &QEventLoop::quit);
    if (!done) loop.exec();
    QObject::disconnect(connection);
    return done;
}

// The module host as talvicApp's start-up builds it, in this process, on the demo copy; made
// on first use, with its start page loaded and its rank movie playing.
struct TModuleHost {
    TDirectoryStruct directory{TalvicApp()};
    TGlobalResource resource{directory};
    std::unique_ptr<TFrmMain> window;  // released after the controller and the view
    TGxView view;
    TGxController controller{TalvicApp()};
    QTimer deviceTest;
    bool ready = false;

    TModuleHost() {
        window = CreateMainWindow(directory, resource, view, controller, RestoreLearnerState(resource));
        bool rankStarted = false;
        const auto started =
            QObject::connect(window->flaRank, &TFlashPlayerControl::MovieStarted, [&] { rankStarted = true; });
        window->show();
        SkipDeviceTestWhenItOpens(deviceTest);
        ready = WaitForPage(window->Browser(), "CourseSelect.htm") && WaitUntil([&] { return rankStarted; });
        QObject::disconnect(started);
        Settle(1000);
    }
};
std::unique_ptr<TModuleHost> gHost;

void NavigateTalvicApp(benchmark::State& state) {
    if (!gHost) gHost = std::make_unique<TModuleHost>();
    if (!gHost->ready) {
        state.SkipWithError("the start module or the rank movie did not load");
        return;
    }
    QWebEngineView& browser = gHost->window->Browser();
    for (auto _ : state) {
        Settle();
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

std::unique_ptr<QWebEngineView> gPlainView;

QUrl PageUrl(const std::string& module) {
    return QUrl::fromLocalFile(QString::fromStdString(PagePath(module).string()));
}

void NavigatePlainPage(benchmark::State& state) {
    auto load = [](const std::string& module) {
        gPlainView->load(PageUrl(module));
        return WaitForPage(*gPlainView, module + ".htm");
    };
    if (!gPlainView) {
        gPlainView = std::make_unique<QWebEngineView>();
        gPlainView->resize(1020, 650);
        gPlainView->show();
        load("CourseSelect");
    }
    for (auto _ : state) {
        Settle();
        const QString moveOn =
            QStringLiteral("location.href = '%1'").arg(PageUrl("CoursePreview").toString(QUrl::FullyEncoded));
        const auto start = Clock::now();
        gPlainView->page()->runJavaScript(moveOn);
        const bool loaded = WaitForPage(*gPlainView, "CoursePreview.htm");
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (!loaded || !load("CourseSelect")) {
            state.SkipWithError("a page did not load");
            return;
        }
    }
}

// Startups and navigations run one per round.
BENCHMARK(StartupTalvicApp)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(StartupPlainPage)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(NavigateTalvicApp)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(NavigatePlainPage)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// One round of talvicApp at rest: its footprint 5 s after the rank movie started, then its CPU
// time over the next 10 s. False when the rank movie did not start.
bool TalvicAppAtRest(TFootprint& footprint, double& cpuPercent) {
    // The control writes "playing <movie>" at the information level when a movie starts.
    TProgramRun run(TalvicApp(), {}, {{"QT_LOGGING_RULES", "qt.webenginecontext.info=false;talvic.flashplayer.info=true"}},
                    TProgramRun::TOutput::CaptureAll);
    auto rankStarted = [](const std::string& line) {
        return line.find("playing") != std::string::npos && line.find("Rank.swf") != std::string::npos;
    };
    if (!run.WaitForOutput(rankStarted, kPatience)) return false;
    Rest(kRestAfterRankMovie);
    footprint = Footprint(run.Pid());
    const double before = CpuSeconds(run.Pid());
    Rest(kIdleSpan);
    cpuPercent = (CpuSeconds(run.Pid()) - before) * 100 / std::chrono::duration<double>(kIdleSpan).count();
    Quit(run);
    return true;
}

// The same for the floor: the page and the two movies in three plain views.
bool PlainViewsAtRest(TFootprint& footprint) {
    TProgramRun run(PlainPageView(),
                    {PagePath("CourseSelect").string(), TALVIC_SOURCE_DIR "/outside/flashplayer/bench/BareRuffle.html",
                     (gDemo / "bin" / "ruffle").string(), "402x42", (gDemo / "modules" / "Rank" / "Rank.swf").string(),
                     "1020x650", (gDemo / "bin" / "loader.swf").string()},
                    FloorSettings(), TProgramRun::TOutput::Capture);
    auto rankStarted = [](const std::string& line) { return line.starts_with("started ") && line.ends_with("Rank.swf"); };
    if (!run.WaitForOutput(rankStarted, kPatience)) return false;
    Rest(kRestAfterRankMovie);
    footprint = Footprint(run.Pid());
    return true;
}

bool MeasureAtRest() {
    std::vector<double> pssRatios, idleCpu, oursPss, oursAnon, floorPss, floorAnon;
    for (int round = 0; round < kRestRounds; ++round) {
        TFootprint ours, floor;
        double cpu = 0;
        if (!TalvicAppAtRest(ours, cpu) || !PlainViewsAtRest(floor)) {
            std::printf("INFO at rest: a rank movie did not start\n");
            pssRatios.clear();
            idleCpu.clear();
            break;
        }
        pssRatios.push_back(ours.PssMb / floor.PssMb);
        idleCpu.push_back(cpu);
        oursPss.push_back(ours.PssMb);
        oursAnon.push_back(ours.AnonPssMb);
        floorPss.push_back(floor.PssMb);
        floorAnon.push_back(floor.AnonPssMb);
    }
    talvic::bench::PrintRoundsRatio("memory-pss", pssRatios, 0.7);
    talvic::bench::PrintRounds("memory-pss-mb", oursPss, " MB");
    talvic::bench::PrintRounds("memory-anon-pss-mb", oursAnon, " MB");
    talvic::bench::PrintRounds("memory-pss-floor-mb", floorPss, " MB");
    talvic::bench::PrintRounds("memory-anon-pss-floor-mb", floorAnon, " MB");
    talvic::bench::PrintRoundsRatio("idle-cpu-percent", idleCpu, 3, "%");
    return !pssRatios.empty();
}

}  // namespace

int main(int argc, char** argv) {
    gDemo = talvic::apptest::RunInsideDemoCopy(argv, "app_bench");
    for (const char* name : {"QTWEBENGINE_CHROMIUM_FLAGS", "GLIBC_TUNABLES"}) {
        const char* value = std::getenv(name);
        gFloorSettings.emplace_back(name, value ? value : "");
    }
    UseHeadlessQt();
    ::setenv("TALVIC_AUDIO_DEVICE", "virtual", 1);
    ::setenv("TALVIC_REGISTRY_FILE", "/nonexistent/talvic-bench.reg", 1);
    int rc = 0;
    {
        TTalvicApplication::PrepareAttributes();
        TTalvicApplication app(argc, argv);
        TEvaHelper::Initialize();
        // The programs it starts come first: the module host made in this process listens for
        // the quit message too.
        const bool rested = MeasureAtRest();
        rc = talvic::bench::RunWithRatios(
            argc, argv,
            {{"startup", "StartupTalvicApp/iterations:1/manual_time", "StartupPlainPage/iterations:1/manual_time", 1.3,
              9},
             {"navigate", "NavigateTalvicApp/iterations:1/manual_time", "NavigatePlainPage/iterations:1/manual_time",
              1.2, 15}});
        if (!rested) rc = 1;
        gHost.reset();
        gPlainView.reset();
        TEvaHelper::Uninitialize();
    }
    fs::remove_all(gDemo);
    return rc;
}
