// The device-test library: its exports and its load and unload steps. Loading makes the form
// (when the process runs a widget application) and the dispatcher; unloading frees both.
#include <QApplication>
#include <QPointer>

#include "plugins/micprobe/uFrmCheckrec.h"
#include "plugins/micprobe/uGxFormDllDispatcher.h"

TGxFormDllDispatcher* GxFormDllDispatcher = nullptr;

namespace {

// A parent window deletes its children: the pointer clears itself if the host's window goes first.
QPointer<TFrmCheckrec> FrmCheckrec;

// Centred on its owner (the window it belongs to, or the screen) and shown modally.
void ShowFormModal(QDialog* Form) {
    if (!Form) return;
    if (const QWidget* owner = Form->parentWidget()) {
        const QRect area = owner->window()->geometry();
        Form->move(area.center() - QPoint(Form->width() / 2, Form->height() / 2));
    }
    Form->exec();
}

__attribute__((constructor)) void MicprobeLoad() {
    // Widgets exist only in a widget application; elsewhere the exports do nothing.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        FrmCheckrec = new TFrmCheckrec();
    }
    GxFormDllDispatcher = new TGxFormDllDispatcher;
}

__attribute__((destructor)) void MicprobeUnload() {
    delete GxFormDllDispatcher;
    GxFormDllDispatcher = nullptr;
    if (FrmCheckrec) {
        FrmCheckrec->setParent(nullptr);
        delete FrmCheckrec.data();
    }
}

}  // namespace

GX_PLUGIN_EXPORT void AttachModel(TGxModelBase* Model) {
    if (GxFormDllDispatcher) GxFormDllDispatcher->Model = Model;
}

GX_PLUGIN_EXPORT void AttachControl(TGxRequestCode Code, void* Data) {
    if (GxFormDllDispatcher) GxFormDllDispatcher->OnRequest = {Code, Data};
}

// Container: the host's module area (not used); AppWindow: the host's window, which becomes
// the form's owner. Returns when the form has closed.
GX_PLUGIN_EXPORT void OpenForm(void* /*Container*/, void* AppWindow) {
    if (!FrmCheckrec) return;
    FrmCheckrec->setParent(static_cast<QWidget*>(AppWindow), FrmCheckrec->windowFlags());
    ShowFormModal(FrmCheckrec);
}
