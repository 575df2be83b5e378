// The floor of the start-up benchmark: a minimal Qt program that shows one page in a web
// view, writes "loaded" to standard output once it has loaded and ends.
// plain_page_view <page file>
#include <QApplication>
#include <QUrl>
#include <QWebEngineView>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QWebEngineView view;
    view.resize(1020, 650);
    QObject::connect(&view, &QWebEngineView::loadFinished, &app, [&app](bool) {
        std::puts("loaded");
        std::fflush(stdout);
        app.quit();
    });
    view.load(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])));
    view.show();
    return QApplication::exec();
}
