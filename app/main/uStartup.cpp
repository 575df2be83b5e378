/*
 * Prepares the application's start and its first screen. RestoreLearnerState loads the stored
 * progress, gives a learner without a character the theme's first one when a unit is current, and
 * returns one of the two start-module constants. CreateMainWindow builds the window and binds it
 * to the view, to the model reached through GxModel() and to the controller, whose Start is
 * deferred until the window is first shown. SaveWindowPictureOnceLoaded hangs signal handlers on
 * the window's browser and rank player. Those handlers share their flags through one heap state,
 * so they still work after the function has returned.
 */
#include "app/main/uStartup.h"

#include <QTimer>
#include <QUrl>
#include <cstdio>

#include "app/content/uDataOperate.h"
#include "app/host/uGxController.h"
#include "app/host/uGxView.h"
#include "app/model/uGxModel.h"
#include "app/records/uGlobalResource.h"
#include "app/records/uStudyRecordOperate.h"
#include "app/shell/uMain.h"
#include "outside/flashplayer/FlashPlayerControl.h"
#include "shared/foundation/zuntLogger.h"

std::string RestoreLearnerState(TGlobalResource& Resource) {
    TStudyRecordManager& records = *Resource.StudyRecordManager;
    // Runs before the character and IsFirstStudy are read below, so both come from the progress
    // loaded here.
    records.GetStudyProgress();
    TVirtualCharactersStudy& character = *records.VirtualCharactersStudy;
    const TVirtualCharactersList* characters = Resource.DataManager->VirtualCharactersList.get();
    // In a book without units nothing can be stored.
    const bool unitCurrent = Resource.DataManager->CurrentUnit != nullptr;
    // A VirtualCharactersId of -1 is the unset case. For example, with ids [7, 9] in the list and
    // a unit current, the id becomes 7 and is saved. With an empty list or no unit it stays -1.
    if (character.VirtualCharactersId == -1 && characters && characters->Count() > 0 && unitCurrent) {
        character.VirtualCharactersId = characters->Items(0)->Id;
        records.SaveVirtualCharactersStudyRecord();
    }
    return records.IsFirstStudy ? FirstStudyModule : ResumedStudyModule;
}

std::unique_ptr<TFrmMain> CreateMainWindow(const TDirectoryStruct& Directory, TGlobalResource& Resource,
                                           TGxView& View, TGxController& Controller,
                                           const std::string& StartModule) {
    auto window = std::make_unique<TFrmMain>(Directory);
    // Each lambda captures Resource or Controller by reference, so these must outlive the window.
    // The check gives false when no unit is current.
    window->CurrentUnitHasPassages = [&Resource] {
        const TDataManager& content = *Resource.DataManager;
        return content.CurrentUnit && content.CurrentUnit->UnitContent.PassageList.Count() > 0;
    };
    window->ReadDictionary = [&Resource](const std::string& key) { return Resource.GetDictionary(key); };
    window->OnFirstShow = [&Controller] { Controller.Start(); };
    // Order matters: the view is attached first, then the model is initialised with the window and
    // store, then the controller gets the ready model, the view and the start module, plus a hook
    // that calls BeforeStart.
    View.Attach(window.get(), GxModel());
    GxModel()->Init(window.get(), &Resource);
    Controller.Init(GxModel(), &View, StartModule, [] { GxModel()->BeforeStart(); });
    return window;
}

void SaveWindowPictureOnceLoaded(TFrmMain& Window, const std::string& File) {
    // Held in a shared_ptr so both signal handlers and the delayed timers share one set of flags.
    struct TState {
        bool pageLoaded = false, rankStarted = false, taken = false;
        QMetaObject::Connection page;
    };
    auto state = std::make_shared<TState>();
    // Once the page has loaded and the rank movie plays (or cannot, or is slow to start), the
    // page fills itself from the model's answers and the movie draws in a moment.
    auto take = [&Window, File, state](bool force) {
        // The movie counts as ready once it has started, or when it is not playing at all.
        const bool rankReady = state->rankStarted || !Window.flaRank->Playing();
        // The taken flag lets only one picture through. The 10-second timer passes force to skip
        // the movie check.
        if (state->taken || !state->pageLoaded || (!rankReady && !force)) return;
        state->taken = true;
        QTimer::singleShot(1000, &Window, [&Window, File] {
            // The grab is written under .part and then renamed to File, so File appears only once
            // complete.
            const std::string partial = File + ".part";
            if (Window.grab().save(QString::fromStdString(partial), "PNG") &&
                std::rename(partial.c_str(), File.c_str()) == 0) {
                LogInfo("Window picture: %s", {File});
            } else {
                LogError("Window picture not saved: %s", {File});
            }
        });
    };
    QObject::connect(Window.flaRank, &TFlashPlayerControl::MovieStarted, &Window, [state, take] {
        state->rankStarted = true;
        take(false);
    });
    state->page = QObject::connect(&Window.Browser(), &QWebEngineView::loadFinished, &Window, [&Window, state, take](bool) {
        // Loads of about:blank are skipped. The handler disconnects itself on the first real page,
        // so later navigation does not re-run it.
        if (Window.Browser().url() == QUrl(QStringLiteral("about:blank"))) return;
        QObject::disconnect(state->page);
        state->pageLoaded = true;
        take(false);
        // If the movie never starts, a picture is still taken 10 seconds after the page loads.
        QTimer::singleShot(10000, &Window, [take] { take(true); });
    });
}
