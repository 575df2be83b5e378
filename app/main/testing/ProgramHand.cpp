// The test's hand inside a running talvicApp: a Qt plug-in that a test loads into the program
// through the environment (QT_PLUGIN_PATH naming the folder above generic/, and
// QT_QPA_GENERIC_PLUGINS=talvichand:<socket>). It connects to the test's socket and does
// what a learner's mouse and keyboard would, one request at a time, on the program's own
// user-interface thread. Requests and answers are lines of JSON (ProgramHand.h has the
// test's side):
//
//   {"id":1,"do":"state"}                          the module page's address, the open dialog
//   {"id":2,"do":"eval","view":"page","script":s}  a script's value in the module page
//                                                  ("flash": the module movie's page, "rank")
//   {"id":3,"do":"click","selector":s}             a mouse click on the page's element, which
//                                                  must be visible and not covered
//   {"id":4,"do":"type","text":s}                  keys typed into the page
//   {"id":5,"do":"clickAt","view":"flash","x":..,"y":..}  a click at a place of a movie
//   {"id":6,"do":"press","button":name}            clicks the enabled, visible button of that
//                                                  object name (the toolbar, a dialog); queued,
//                                                  so a modal dialog it opens does not block
//   {"id":7,"do":"picture","file":f}               the window as PNG, an open dialog on it
//
// Answers: {"id":1,"ok":true,"value":...} or {"id":1,"ok":false,"error":"..."}.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QGenericPlugin>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>

namespace {

using TReply = std::function<void(bool ok, const QJsonValue& value)>;

bool IsModuleMovie(const QWebEngineView* view) { return view->width() >= 600; }

// The visible web views: the module page (a local file), the module movie's page and the
// rank movie's page (the Flash player's own pages, told apart by their size).
QWebEngineView* View(const QString& kind) {
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* view = qobject_cast<QWebEngineView*>(widget);
        if (!view || !view->isVisible()) continue;
        const bool page = view->url().isLocalFile();
        if (kind == "page" && page) return view;
        if (kind == "flash" && !page && view->url().scheme() != "about" && IsModuleMovie(view)) return view;
        if (kind == "rank" && !page && view->url().scheme() != "about" && !IsModuleMovie(view)) return view;
    }
    return nullptr;
}

QWidget* MainWindow() {
    QWidget* best = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && !qobject_cast<QDialog*>(top) && (!best || top->width() > best->width())) best = top;
    return best;
}

QDialog* OpenDialog() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(top); dialog && dialog->isVisible()) return dialog;
    return nullptr;
}

QAbstractButton* Button(const QString& name) {
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* button = qobject_cast<QAbstractButton*>(widget); button && button->objectName() == name)
            if (button->isVisible()) return button;
    return nullptr;
}

QString Literal(const QString& text) {
    return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

class THand : public QObject {
public:
    explicit THand(const QString& address) {
        connect(&socket_, &QLocalSocket::readyRead, this, [this] { Read(); });
        socket_.connectToServer(address);
    }

private:
    void Read() {
        while (socket_.canReadLine()) {
            const QJsonObject request = QJsonDocument::fromJson(socket_.readLine()).object();
            const int id = request["id"].toInt();
            Handle(request, [this, id](bool ok, const QJsonValue& value) {
                QJsonObject answer{{"id", id}, {"ok", ok}};
                answer[ok ? "value" : "error"] = value;
                socket_.write(QJsonDocument(answer).toJson(QJsonDocument::Compact) + "\n");
                socket_.flush();
            });
        }
    }

    void Handle(const QJsonObject& request, const TReply& reply) {
        const QString what = request["do"].toString();
        if (what == "state") {
            QWebEngineView* page = View("page");
            QDialog* dialog = OpenDialog();
            return reply(true, QJsonObject{{"page", page ? page->url().toLocalFile() : QString()},
                                           {"flash", View("flash") != nullptr},
                                           {"dialog", dialog ? dialog->objectName() : QString()}});
        }
        if (what == "eval") return Eval(request["view"].toString("page"), request["script"].toString(), reply);
        if (what == "click") return Click(request["selector"].toString(), reply);
        if (what == "type") {
            QWebEngineView* page = View("page");
            if (!page) return reply(false, "no page");
            QTest::keyClicks(page->focusProxy(), request["text"].toString());
            return reply(true, {});
        }
        if (what == "clickAt") {
            QWebEngineView* view = View(request["view"].toString("flash"));
            if (!view) return reply(false, "no such view");
            QTest::mouseClick(view->focusProxy(), Qt::LeftButton, {},
                              QPoint(request["x"].toInt(), request["y"].toInt()));
            return reply(true, {});
        }
        if (what == "press") {
            QAbstractButton* button = Button(request["button"].toString());
            if (!button) return reply(false, "no such button");
            if (!button->isEnabled()) return reply(false, "disabled");
            QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
            return reply(true, {});
        }
        if (what == "picture") return reply(Picture(request["file"].toString()), {});
        reply(false, "unknown request " + what);
    }

    void Eval(const QString& kind, const QString& script, const TReply& reply) {
        QWebEngineView* view = View(kind);
        if (!view) return reply(false, "no " + kind + " view");
        view->page()->runJavaScript(script, [reply](const QVariant& value) {
            reply(true, QJsonValue::fromVariant(value));
        });
    }

    // Where the element lies, asked of the page; the click goes there like the mouse's.
    void Click(const QString& selector, const TReply& reply) {
        QWebEngineView* view = View("page");
        if (!view) return reply(false, "no page");
        const QString script = QStringLiteral(
            "(function () { var e = document.querySelector(%1); if (!e) return 'no element';"
            " e.scrollIntoView({block: 'nearest'}); var r = e.getBoundingClientRect();"
            " var x = r.left + r.width / 2, y = r.top + r.height / 2;"
            " if (r.width === 0 || r.height === 0) return 'not shown';"
            " if (e.disabled) return 'disabled';"
            " var hit = document.elementFromPoint(x, y); if (!hit || !(e === hit || e.contains(hit))) return 'covered';"
            " return [x, y]; })()").arg(Literal(selector));
        QPointer<QWebEngineView> target(view);
        view->page()->runJavaScript(script, [target, selector, reply](const QVariant& value) {
            if (!target) return reply(false, "the page went away");
            const QVariantList place = value.toList();
            if (place.size() != 2) return reply(false, value.toString() + ": " + selector);
            QTest::mouseClick(target->focusProxy(), Qt::LeftButton, {},
                              QPoint(qRound(place[0].toDouble()), qRound(place[1].toDouble())));
            reply(true, {});
        });
    }

    static bool Picture(const QString& file) {
        QWidget* window = MainWindow();
        if (!window) return false;
        QPixmap picture = window->grab();
        if (QDialog* dialog = OpenDialog()) {
            QPainter painter(&picture);
            painter.drawPixmap(window->mapFromGlobal(dialog->mapToGlobal(QPoint(0, 0))), dialog->grab());
        }
        return picture.save(file, "PNG");
    }

    QLocalSocket socket_;
};

}  // namespace

class TProgramHandPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "ProgramHand.json")
public:
    QObject* create(const QString& key, const QString& specification) override {
        if (key.compare("talvichand", Qt::CaseInsensitive) != 0) return nullptr;
        return new THand(specification);
    }
};

#include "ProgramHand.moc"
