#pragma once
// The start-up's steps that other programs of the project repeat (the benchmarks build the
// same module host): the learner's state restored, and the main window with the view, the
// model and the controller bound to it.
#include <memory>
#include <string>

class TDirectoryStruct;
class TFrmMain;
class TGlobalResource;
class TGxController;
class TGxView;

inline constexpr char FirstStudyModule[] = "CourseSelect";
inline constexpr char ResumedStudyModule[] = "CoursePreview";

// Restores the last course position and gives the learner without a character the first one
// of the theme (stored); the character stays unset when the theme has none. Gives the start
// module: FirstStudyModule when no position was stored, else ResumedStudyModule.
std::string RestoreLearnerState(TGlobalResource& Resource);

// Creates the main window (its creation handler runs: speech manager, browser, player, form
// loader), binds the view to it and the model, initialises the model and the controller with
// StartModule. The controller starts when the window is first shown. Nothing is owned by the
// window but what it creates; Directory, Resource, View and Controller must outlive it.
std::unique_ptr<TFrmMain> CreateMainWindow(const TDirectoryStruct& Directory, TGlobalResource& Resource,
                                           TGxView& View, TGxController& Controller,
                                           const std::string& StartModule);

// Once the first module page has loaded and the rank movie plays, saves a picture of the window
// as a PNG file (written under a temporary name, then renamed, so a waiting reader never sees
// half a file).
void SaveWindowPictureOnceLoaded(TFrmMain& Window, const std::string& File);
