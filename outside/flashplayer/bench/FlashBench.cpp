// The Flash control against its floors in the same web engine, in interleaved rounds:
// - flash-first-movie: a new control playing the probe movie, from its creation until the
//   movie's first call reaches C++, against a new view of the bare player page (BareRuffle.html:
//   the same player and movie, none of the control's code) playing it;
// - flash-open-movie: LoadMovie of the next movie into a control that plays one, until its first
//   call reaches C++, against the bare page loading it in a new player;
// - flash-roundtrip: a CallFunction whose movie function calls the host back, against a
//   host -> page -> host call over a plain QWebChannel page.
#include "outside/flashplayer/FlashPlayerControl.h"
#include "outside/flashplayer/testing/FlashTesting.h"
#include "ratio_main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr int kRoundTrips = 300;
constexpr int kPatienceMs = 30000;

QString ProbeMovie() { return QString::fromStdU16String(TestMovie("probe.swf")); }

double Elapsed(const QElapsedTimer& clock) { return clock.nsecsElapsed() / 1e9; }

// Waits until the process `pid` has ended (a page's renderer going with its last page), so the
// next page starts from cold.
void WaitForProcessEnd(qint64 pid) {
    if (pid > 0) WaitUntil([pid] { return !QFileInfo::exists(QString("/proc/%1").arg(pid)); }, 10000);
}

// The control playing the probe movie; counts its "ready" and "echoed" calls.
struct TProbe {
    TFlashPlayerControl control;
    int ready = 0;
    int echoed = 0;

    TProbe() {
        control.resize(640, 480);
        control.show();
        control.OnFlashCall = [this](const std::u16string& request) {
            if (request.starts_with(u"<invoke name=\"ready\"")) ++ready;
            if (request.starts_with(u"<invoke name=\"echoed\"")) ++echoed;
        };
    }
    bool Load() {
        const int before = ready;
        control.LoadMovie(0, ProbeMovie().toStdU16String());
        return WaitUntil([&] { return ready > before; }, kPatienceMs);
    }
};

// The bare player page in a plain web view; "<started> <ready>" in its title.
struct TBarePlayer {
    QWebEngineView view;

    TBarePlayer() {
        view.resize(640, 480);
        view.show();
    }
    int Ready() const { return view.title().section(' ', 1, 1).toInt(); }
    bool Open(const QString& movie) {
        QUrl page = QUrl::fromLocalFile(TALVIC_SOURCE_DIR "/outside/flashplayer/bench/BareRuffle.html");
        page.setQuery(QUrlQuery{{"ruffle", QUrl::fromLocalFile(TALVIC_BINARY_DIR "/bin/ruffle").toString()},
                                {"movie", QUrl::fromLocalFile(movie).toString()}});
        view.load(page);
        return WaitUntil([&] { return Ready() > 0; }, kPatienceMs);
    }
    bool Load(const QString& movie) {
        const int before = Ready();
        view.page()->runJavaScript(QString("load(\"%1\")").arg(QUrl::fromLocalFile(movie).toString(QUrl::FullyEncoded)));
        return WaitUntil([&] { return Ready() > before; }, kPatienceMs);
    }
};

void BM_FlashFirstMovie(benchmark::State& state) {
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto probe = std::make_unique<TProbe>();
        if (!probe->Load()) state.SkipWithError("the movie never called the host");
        state.SetIterationTime(Elapsed(clock));
        const qint64 renderer = probe->control.RendererPid();
        probe.reset();
        WaitForProcessEnd(renderer);
    }
}

void BM_BareFirstMovie(benchmark::State& state) {
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto bare = std::make_unique<TBarePlayer>();
        if (!bare->Open(ProbeMovie())) state.SkipWithError("the movie never called the page");
        state.SetIterationTime(Elapsed(clock));
        const qint64 renderer = bare->view.page()->renderProcessPid();
        bare.reset();
        WaitForProcessEnd(renderer);
    }
}

// Made on first use, gone before the application ends.
std::unique_ptr<TProbe> gProbe;
std::unique_ptr<TBarePlayer> gBare;

void BM_FlashOpenMovie(benchmark::State& state) {
    if (!gProbe) {
        gProbe = std::make_unique<TProbe>();
        gProbe->Load();
    }
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        if (!gProbe->Load()) state.SkipWithError("the movie never called the host");
        state.SetIterationTime(Elapsed(clock));
    }
}

void BM_BareOpenMovie(benchmark::State& state) {
    if (!gBare) {
        gBare = std::make_unique<TBarePlayer>();
        gBare->Open(ProbeMovie());
    }
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        if (!gBare->Load(ProbeMovie())) state.SkipWithError("the movie never called the page");
        state.SetIterationTime(Elapsed(clock));
    }
}

// A plain page with a QWebChannel object that the page calls back.
class TPong : public QObject {
    Q_OBJECT
public:
    int count = 0;
    Q_INVOKABLE void pong(int) { ++count; }
};

struct TChannelPage {
    QTemporaryDir folder;
    QWebEngineView view;
    QWebChannel channel;
    TPong pong;

    TChannelPage() {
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
        view.resize(640, 480);
        view.show();
        view.load(QUrl::fromLocalFile(folder.filePath("channel.html")));
    }
};
std::unique_ptr<TChannelPage> gChannel;

void BM_FlashRoundTrip(benchmark::State& state) {
    if (!gProbe) {
        gProbe = std::make_unique<TProbe>();
        gProbe->Load();
    }
    const std::u16string request = u"<invoke name=\"echo\" returntype=\"xml\"><arguments><string>x</string></arguments></invoke>";
    for (auto _ : state) {
        const int before = gProbe->echoed;
        QElapsedTimer clock;
        clock.start();
        gProbe->control.CallFunction(request);
        if (!WaitUntil([&] { return gProbe->echoed > before; }, 10000)) state.SkipWithError("no call back");
        state.SetIterationTime(Elapsed(clock));
    }
}

void BM_ChannelRoundTrip(benchmark::State& state) {
    if (!gChannel) gChannel = std::make_unique<TChannelPage>();
    if (!WaitUntil([&] { return gChannel->pong.count > 0; }, 10000)) {
        state.SkipWithError("the channel page did not start");
        return;
    }
    for (auto _ : state) {
        const int before = gChannel->pong.count;
        QElapsedTimer clock;
        clock.start();
        gChannel->view.page()->runJavaScript("ping(1)");
        if (!WaitUntil([&] { return gChannel->pong.count > before; }, 10000)) state.SkipWithError("no call back");
        state.SetIterationTime(Elapsed(clock));
    }
}

// Movie loads run one per round.
BENCHMARK(BM_FlashFirstMovie)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareFirstMovie)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlashOpenMovie)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareOpenMovie)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlashRoundTrip)->Iterations(kRoundTrips)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChannelRoundTrip)->Iterations(kRoundTrips)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    UseHeadlessQt();
    TFlashPlayerControl::RegisterUrlScheme();
    QApplication app(argc, argv);
    // The web engine itself starts before the rounds, with a profile neither side uses: else
    // the first round of the side that runs first pays its start (a few hundred milliseconds).
    delete new QWebEngineProfile();
    // First movies come first, while no other page of the same kind keeps a renderer warm.
    const int rc = talvic::bench::RunWithRatios(
        argc, argv,
        {{"flash-first-movie", "BM_FlashFirstMovie/iterations:1/manual_time",
          "BM_BareFirstMovie/iterations:1/manual_time", 1.1, 7},
         {"flash-open-movie", "BM_FlashOpenMovie/iterations:1/manual_time",
          "BM_BareOpenMovie/iterations:1/manual_time", 1.1, 15},
         {"flash-roundtrip", "BM_FlashRoundTrip/iterations:300/manual_time",
          "BM_ChannelRoundTrip/iterations:300/manual_time", 3}});
    gProbe.reset();
    gBare.reset();
    gChannel.reset();
    return rc;
}

#include "FlashBench.moc"
