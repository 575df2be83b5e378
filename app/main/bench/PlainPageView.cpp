// The floor of talvicApp's benchmarks: a minimal Qt program with the web engine's defaults.
// plain_page_view <page file> [<bare player page> <player folder> (<width>x<height> <movie file>)...]
// Shows the page in a web view and writes "loaded" once it has loaded; without movies it then
// ends. With movies, each plays in a view of its own on the bare player page (at the size
// given) and the program writes "started <movie file>" when it starts, then runs until it is
// ended.
#include <QApplication>
#include <QUrl>
#include <QUrlQuery>
#include <QWebEngineView>
#include <cstdio>
#include <memory>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2 || (argc > 2 && (argc - 4) % 2 != 0)) return 2;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const bool withMovies = argc > 2;
    QWebEngineView view;
    view.resize(1020, 650);
    QObject::connect(&view, &QWebEngineView::loadFinished, &app, [&app, withMovies](bool) {
        std::puts("loaded");
        std::fflush(stdout);
        if (!withMovies) app.quit();
    });
    view.load(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])));
    view.show();

    std::vector<std::unique_ptr<QWebEngineView>> movies;
    for (int arg = 4; arg + 1 < argc; arg += 2) {
        const QStringList size = QString::fromLatin1(argv[arg]).split('x');
        const QString movie = QString::fromLocal8Bit(argv[arg + 1]);
        auto& player = movies.emplace_back(std::make_unique<QWebEngineView>());
        player->resize(size.value(0).toInt(), size.value(1).toInt());
        QObject::connect(player.get(), &QWebEngineView::titleChanged, &app,
                         [movie, told = false](const QString& title) mutable {
            if (told || title.startsWith("0 ")) return;  // "<started> <ready>"
            told = true;
            std::printf("started %s\n", qPrintable(movie));
            std::fflush(stdout);
        });
        QUrl page = QUrl::fromLocalFile(QString::fromLocal8Bit(argv[2]));
        page.setQuery(QUrlQuery{{"ruffle", QUrl::fromLocalFile(QString::fromLocal8Bit(argv[3])).toString()},
                                {"movie", QUrl::fromLocalFile(movie).toString()}});
        player->load(page);
        player->show();
    }
    return QApplication::exec();
}
