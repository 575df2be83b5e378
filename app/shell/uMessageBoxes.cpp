#include "app/shell/uMessageBoxes.h"

#include <QInputDialog>
#include <QMessageBox>
#include <fstream>

#include "platform/json/JsonText.h"

namespace {

TMessageBoxHandler& Handler() {
    static TMessageBoxHandler handler;
    return handler;
}

TBoxAnswer RealBox(const TBoxRequest& request) {
    if (request.Input) {
        bool ok = false;
        const QString text = QInputDialog::getText(request.Owner, QString::fromStdString(request.Caption),
                                                   QString::fromStdString(request.Text), QLineEdit::Normal,
                                                   QString::fromStdString(*request.Input), &ok);
        if (!ok) return TBoxAnswer::Cancel;
        *request.Input = text.toStdString();
        return TBoxAnswer::Ok;
    }
    const QMessageBox::Icon icon = request.Icon == TBoxIcon::Error      ? QMessageBox::Critical
                                   : request.Icon == TBoxIcon::Question ? QMessageBox::Question
                                                                        : QMessageBox::Information;
    const auto buttons = request.Buttons == TBoxButtons::YesNo      ? QMessageBox::Yes | QMessageBox::No
                         : request.Buttons == TBoxButtons::OkCancel ? QMessageBox::Ok | QMessageBox::Cancel
                                                                    : QMessageBox::Ok;
    QMessageBox box(icon, QString::fromStdString(request.Caption), QString::fromStdString(request.Text), buttons,
                    request.Owner);
    if (request.TaskModal) box.setWindowModality(Qt::ApplicationModal);
    const int answer = box.exec();
    switch (request.Buttons) {
        case TBoxButtons::Ok: return TBoxAnswer::Ok;
        case TBoxButtons::YesNo: return answer == QMessageBox::Yes ? TBoxAnswer::Yes : TBoxAnswer::No;
        case TBoxButtons::OkCancel: return answer == QMessageBox::Ok ? TBoxAnswer::Ok : TBoxAnswer::Cancel;
    }
    return TBoxAnswer::Ok;
}

}  // namespace

TBoxAnswer ShowMessageBox(const TBoxRequest& request) {
    return Handler() ? Handler()(request) : RealBox(request);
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
        line["buttons"] = request.Buttons == TBoxButtons::YesNo      ? "yesno"
                          : request.Buttons == TBoxButtons::OkCancel ? "okcancel"
                                                                     : "ok";
        line["taskModal"] = request.TaskModal;
        if (request.Input) line["input"] = *request.Input;
        std::ofstream(File, std::ios::app) << JsonToText(line) << "\n";
        return request.Buttons == TBoxButtons::YesNo ? TBoxAnswer::Yes : TBoxAnswer::Ok;
    });
}
