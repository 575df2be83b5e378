#include "app/shell/uMessageBoxes.h"

#include <QMessageBox>
#include <QPointer>
#include <algorithm>
#include <fstream>
#include <vector>

#include "platform/json/JsonText.h"

namespace {

TMessageBoxHandler& Handler() {
    static TMessageBoxHandler handler;
    return handler;
}

// The real boxes waiting for their answer, innermost last.
std::vector<QPointer<QMessageBox>>& OpenBoxes() {
    static std::vector<QPointer<QMessageBox>> boxes;
    return boxes;
}

TBoxAnswer RealBox(const TBoxRequest& request) {
    const QMessageBox::Icon icon = request.Icon == TBoxIcon::Error      ? QMessageBox::Critical
                                   : request.Icon == TBoxIcon::Question ? QMessageBox::Question
                                                                        : QMessageBox::Information;
    const auto buttons = request.Buttons == TBoxButtons::YesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok;
    QMessageBox box(icon, QString::fromStdString(request.Caption), QString::fromStdString(request.Text), buttons,
                    request.Owner);
    if (request.TaskModal) box.setWindowModality(Qt::ApplicationModal);
    OpenBoxes().emplace_back(&box);
    const int answer = box.exec();
    std::erase(OpenBoxes(), QPointer<QMessageBox>(&box));
    if (request.Buttons == TBoxButtons::Ok) return TBoxAnswer::Ok;
    return answer == QMessageBox::Yes ? TBoxAnswer::Yes : TBoxAnswer::No;
}

}  // namespace

TBoxAnswer ShowMessageBox(const TBoxRequest& request) {
    return Handler() ? Handler()(request) : RealBox(request);
}

void DismissMessageBoxes() {
    for (const QPointer<QMessageBox>& box : OpenBoxes())
        if (box) box->done(box->standardButtons().testFlag(QMessageBox::No) ? QMessageBox::No : QMessageBox::Ok);
}

void SetMessageBoxHandler(TMessageBoxHandler handler) { Handler() = std::move(handler); }

void RecordMessageBoxes(const std::string& File) {
    SetMessageBoxHandler([File](const TBoxRequest& request) {
        TJsonValue line = TJsonValue::object();
        line["caption"] = request.Caption;
        line["text"] = request.Text;
        line["icon"] = request.Icon == TBoxIcon::Error      ? "error"
                       : request.Icon == TBoxIcon::Question ? "question"
                                                            : "information";
        line["buttons"] = request.Buttons == TBoxButtons::YesNo ? "yesno" : "ok";
        line["taskModal"] = request.TaskModal;
        std::ofstream(File, std::ios::app) << JsonToText(line) << "\n";
        return request.Buttons == TBoxButtons::YesNo ? TBoxAnswer::Yes : TBoxAnswer::Ok;
    });
}
