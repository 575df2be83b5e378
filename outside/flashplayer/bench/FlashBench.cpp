// The Flash control against a plain web view in the same run:
// - flash-open-movie: LoadMovie of a second movie into the page until its first ExternalInterface
//   call reaches C++, against loading an empty page into a plain web view;
// - flash-roundtrip: a CallFunction whose movie function calls the host back, against a
//   host -> page -> host call over a plain QWebChannel page.
// Then the memory of the web engine's processes with a module movie and the rank movie open.
#include "app/flash/uGxFlashPlayer.h"
#include "outside/flashplayer/FlashPlayerControl.h"
#include "outside/flashplayer/testing/FlashTesting.h"
#include "ratio_main.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr int kLoads = 20;
constexpr int kRoundTrips = 300;

// The control with the probe movie playing; counts its "ready" and "echoed" calls.
struct TProbe {
    TFlashPlayerControl control;
    int ready = 0;
    int echoed = 0;
    double firstMovieMs = 0;

    TProbe() {
        control.resize(640, 480);
        control.show();
        control.OnFlashCall = [this](const std::u16string& request) {
            if (request.starts_with(u"<invoke name=\"ready\"")) ++ready;
            if (request.starts_with(u"<invoke name=\"echoed\"")) ++echoed;
        };
        QElapsedTimer clock;
        clock.start();
        Load();
        firstMovieMs = clock.nsecsElapsed() / 1e6;
    }
    bool Load() {
        const int before = ready;
        control.LoadMovie(0, TestMovie("probe.swf"));
        return WaitUntil([&] { return ready > before; }, 30000);
    }
};

// Made on first use, gone before the application ends.
std::unique_ptr<TProbe> gProbe;
TProbe& Probe() {
    if (!gProbe) gProbe = std::make_unique<TProbe>();
    return *gProbe;
}

// A plain page with a QWebChannel object that the page calls back.
class TPong : public QObject {
    Q_OBJECT
public:
    int count = 0;
    Q_INVOKABLE void pong(int) { ++count; }
};

struct TPlainPage {
    QTemporaryDir folder;
    QWebEngineView view;
    QWebChannel channel;
    TPong pong;
    bool loaded = false;

    TPlainPage() {
        QFile empty(folder.filePath("empty.html"));
        empty.open(QIODevice::WriteOnly);
        empty.write("<!doctype html><html><head><meta charset=\"utf-8\"></head><body></body></html>");
        empty.close();
        QFile page(folder.filePath("channel.html"));
        page.open(QIODevice::WriteOnly);
        page.write("<!doctype html><html><head><script>"
                   "let host; new QWebChannel(qt.webChannelTransport, c => { host = c.objects.pong; host.pong(-1); });"
                   "function ping(n) { host.pong(n); }"
                   "</script></head><body></body></html>");
        page.close();

        QFile channelScript(":/qtwebchannel/qwebchannel.js");
        channelScript.open(QIODevice::ReadOnly);
        QWebEngineScript script;
        script.setSourceCode(QString::fromUtf8(channelScript.readAll()));
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::MainWorld);
        view.page()->scripts().insert(script);
        channel.registerObject("pong", &pong);
        view.page()->setWebChannel(&channel);
        QObject::connect(view.page(), &QWebEnginePage::loadFinished, [this] { loaded = true; });
        view.resize(640, 480);
        view.show();
    }
    bool Load(const QString& name) {
        loaded = false;
        view.load(QUrl::fromLocalFile(folder.filePath(name)));
        return WaitUntil([&] { return loaded; }, 30000);
    }
};

std::unique_ptr<TPlainPage> gPlain;
TPlainPage& Plain() {
    if (!gPlain) gPlain = std::make_unique<TPlainPage>();
    return *gPlain;
}

double Elapsed(const QElapsedTimer& clock) { return clock.nsecsElapsed() / 1e9; }

void BM_FlashOpenMovie(benchmark::State& state) {
    TProbe& probe = Probe();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        if (!probe.Load()) state.SkipWithError("the movie never called the host");
        state.SetIterationTime(Elapsed(clock));
    }
}

void BM_PlainPageLoad(benchmark::State& state) {
    TPlainPage& plain = Plain();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        if (!plain.Load("empty.html")) state.SkipWithError("the page did not load");
        state.SetIterationTime(Elapsed(clock));
    }
}

void BM_FlashRoundTrip(benchmark::State& state) {
    TProbe& probe = Probe();
    const std::u16string request = u"<invoke name=\"echo\" returntype=\"xml\"><arguments><string>x</string></arguments></invoke>";
    for (auto _ : state) {
        const int before = probe.echoed;
        QElapsedTimer clock;
        clock.start();
        probe.control.CallFunction(request);
        if (!WaitUntil([&] { return probe.echoed > before; }, 10000)) state.SkipWithError("no call back");
        state.SetIterationTime(Elapsed(clock));
    }
}

void BM_ChannelRoundTrip(benchmark::State& state) {
    TPlainPage& plain = Plain();
    if (!plain.Load("channel.html") || !WaitUntil([&] { return plain.pong.count > 0; }, 10000)) {
        state.SkipWithError("the channel page did not start");
        return;
    }
    for (auto _ : state) {
        const int before = plain.pong.count;
        QElapsedTimer clock;
        clock.start();
        plain.view.page()->runJavaScript("ping(1)");
        if (!WaitUntil([&] { return plain.pong.count > before; }, 10000)) state.SkipWithError("no call back");
        state.SetIterationTime(Elapsed(clock));
    }
}

BENCHMARK(BM_FlashOpenMovie)->Iterations(kLoads)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainPageLoad)->Iterations(kLoads)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlashRoundTrip)->Iterations(kRoundTrips)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChannelRoundTrip)->Iterations(kRoundTrips)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A field of /proc/<pid>/<file> in kB ("Pss:", "VmRSS:"); 0 when unreadable.
long ProcKb(qint64 pid, const char* file, const char* key) {
    QFile f(QString("/proc/%1/%2").arg(pid).arg(file));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(qstrlen(key)).trimmed().split(' ').first().toLong();
    return 0;
}

qint64 ParentOf(qint64 pid) {
    QFile f(QString("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray stat = f.readAll();
    return stat.mid(stat.lastIndexOf(')') + 2).split(' ').value(1).toLongLong();
}

// Pss of this process's web engine helper processes, in kB, and their count.
std::pair<long, int> WebEngineProcesses() {
    const qint64 self = QCoreApplication::applicationPid();
    long pss = 0;
    int count = 0;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        const qint64 pid = entry.toLongLong();
        if (pid <= 0) continue;
        QFile cmdline(QString("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly) || !cmdline.readAll().contains("QtWebEngineProcess")) continue;
        qint64 up = pid;
        for (int depth = 0; depth < 8 && up > 1 && up != self; ++depth) up = ParentOf(up);
        if (up != self) continue;
        pss += ProcKb(pid, "smaps_rollup", "Pss:");
        ++count;
    }
    return {pss, count};
}

// A module movie (quizpad) in the module player and the rank movie, as the program shows them.
void PrintMemory() {
    QWidget panel;
    panel.resize(1020, 650);
    panel.show();
    TGxFlashPlayer player(&panel);
    player.Show(true);
    TFlashPlayerControl rank;
    rank.resize(402, 42);
    rank.show();
    int started = 0;
    QObject::connect(&player, &TFlashPlayerControl::MovieStarted, [&] { ++started; });
    QObject::connect(&rank, &TFlashPlayerControl::MovieStarted, [&] { ++started; });
    player.OpenMovie((QStringLiteral(TALVIC_DEMO_DIR) + "/modules/quizpad/quizpad.swf").toStdU16String());
    rank.SetFlashVars(u"rankinfo={\"Score2Add\":-1,\"TotalScore\":120,\"RankList\":[],\"VirtualCharactersList\":[]}");
    rank.LoadMovie(0, (QStringLiteral(TALVIC_DEMO_DIR) + "/modules/Rank/Rank.swf").toStdU16String());
    WaitUntil([&] { return started >= 2; }, 30000);
    WaitUntil([] { return false; }, 2000);  // let both settle
    const auto [pss, count] = WebEngineProcesses();
    std::printf("INFO flash-webengine-pss-mb %.1f processes %d (module movie and rank movie open; "
                "program process rss %.1f mb)\n",
                pss / 1024.0, count, ProcKb(QCoreApplication::applicationPid(), "status", "VmRSS:") / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
    UseHeadlessQt();
    TFlashPlayerControl::RegisterUrlScheme();
    QApplication app(argc, argv);
    const int rc = talvic::bench::RunWithRatios(
        argc, argv,
        {{"flash-open-movie", "BM_FlashOpenMovie/iterations:20/manual_time",
          "BM_PlainPageLoad/iterations:20/manual_time", 1.5},
         {"flash-roundtrip", "BM_FlashRoundTrip/iterations:300/manual_time",
          "BM_ChannelRoundTrip/iterations:300/manual_time", 3}});
    if (gProbe) std::printf("INFO flash-first-movie-ms %.0f (page, player and movie from cold)\n", gProbe->firstMovieMs);
    gProbe.reset();
    gPlain.reset();
    WaitUntil([] { return false; }, 1000);  // their pages' processes end
    PrintMemory();
    return rc;
}

#include "FlashBench.moc"
