/*
 * Shows the program's message and input boxes as Qt dialogs, or passes each request to a
 * replaceable handler. ShowMessageBox picks the route. RecordMessageBoxes installs a handler that
 * appends each request as one JSON line to a file instead of showing it. While a real box waits
 * for its answer, it stays in a shared list, so DismissMessageBoxes can close every open one. Both
 * the handler and that list are function-local statics shared by all callers.
 */
#include "app/shell/uMessageBoxes.h"

#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <algorithm>
#include <fstream>
#include <vector>

#include "platform/json/JsonText.h"

namespace {

// An empty handler means ShowMessageBox shows real dialogs.
TMessageBoxHandler& Handler() {
    static TMessageBoxHandler handler;
    return handler;
}

// The real boxes waiting for their answer, innermost last.
std::vector<QPointer<QDialog>>& OpenBoxes() {
    // Each QPointer becomes null once its dialog is destroyed; DismissMessageBoxes skips those
    // entries.
    static std::vector<QPointer<QDialog>> boxes;
    return boxes;
}

// For an input request, *request.Input is both the initial text and the result: it is overwritten
// only when the dialog is accepted and is left unchanged on cancel.
TBoxAnswer RealBox(const TBoxRequest& request) {
    if (request.Input) {
        QInputDialog dialog(request.Owner);
        dialog.setWindowTitle(QString::fromStdString(request.Caption));
        dialog.setLabelText(QString::fromStdString(request.Text));
        dialog.setTextValue(QString::fromStdString(*request.Input));
        OpenBoxes().emplace_back(&dialog);
        const int answer = dialog.exec();
        // The dialog lives on this stack frame, so its entry must leave the list before the
        // function returns; erase matches by pointer.
        std::erase(OpenBoxes(), QPointer<QDialog>(&dialog));
        if (answer != QDialog::Accepted) return TBoxAnswer::Cancel;
        *request.Input = dialog.textValue().toStdString();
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
    // TaskModal blocks input to every window of the application, not only the owner.
    if (request.TaskModal) box.setWindowModality(Qt::ApplicationModal);
    OpenBoxes().emplace_back(&box);
    const int answer = box.exec();
    std::erase(OpenBoxes(), QPointer<QDialog>(&box));
    // An OK-only box reports Ok however it was closed, including by Escape or dismissal.
    switch (request.Buttons) {
        case TBoxButtons::Ok: return TBoxAnswer::Ok;
        case TBoxButtons::YesNo: return answer == QMessageBox::Yes ? TBoxAnswer::Yes : TBoxAnswer::No;
        case TBoxButtons::OkCancel: return answer == QMessageBox::Ok ? TBoxAnswer::Ok : TBoxAnswer::Cancel;
    }
    // Reached only for a Buttons value outside the three handled cases.
    return TBoxAnswer::Ok;
}

}  // namespace

TBoxAnswer ShowMessageBox(const TBoxRequest& request) {
    return Handler() ? Handler()(request) : RealBox(request);
}

void DismissMessageBoxes() {
    // A dismissed box answers as its negative button would: No, Cancel, or OK where that is all it has.
    for (const QPointer<QDialog>& dialog : OpenBoxes()) {
        if (!dialog) continue;
        if (auto* box = qobject_cast<QMessageBox*>(dialog.data())) {
            const auto buttons = box->standardButtons();
            box->done(buttons.testFlag(QMessageBox::No)       ? QMessageBox::No
                      : buttons.testFlag(QMessageBox::Cancel) ? QMessageBox::Cancel
                                                              : QMessageBox::Ok);
        } else {
            // Input dialogs are rejected, so RealBox returns Cancel for them.
            dialog->reject();
        }
    }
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
        // Recorded boxes always give a positive answer, Yes for YesNo and Ok otherwise (OkCancel
        // included), and never change the input text.
        return request.Buttons == TBoxButtons::YesNo ? TBoxAnswer::Yes : TBoxAnswer::Ok;
    });
}
