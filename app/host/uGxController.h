#pragma once
// The navigation controller: receives the requests of modules, the toolbar and form plug-ins
// ("goto::" with a module name, "_home", "_back", "_kill" or "*" and a name; "post::" with
// an integer), keeps the history of visited modules, decides the module mode handed as
// "mt" ("_home", "_usual", "_init0") and has the view load the module. Request names compare
// without regard to case, module names with case. Runs on the user-interface thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/host/uGxConfig.h"
#include "shared/foundation/uGlobvar.h"

class TGxModelBase;
class TGxView;

// A checked condition that failed; what() is the text shown: "Message (SourceName, line Line)".
class EAssertionFailed : public std::runtime_error {
public:
    EAssertionFailed(const std::string& Message, const std::string& SourceName, int32_t Line);
    const std::string Message;
    const std::string SourceName;
    const int32_t Line;
};

class TGxController {
public:
    // The model's preparation before the first module; its result is ignored.
    using TBeforeStart = std::function<void()>;

    // ProgramPath locates the configuration file and the installation's root.
    explicit TGxController(std::string ProgramPath);

    // Stores the model and the view (neither owned), creates the configuration, routes the
    // view's requests here and keeps the start module; HomeDepth starts at 0.
    void Init(TGxModelBase* Model, TGxView* View, const std::string& StartModule, TBeforeStart BeforeStart = {});
    // Loads the start module (mode "_home" when it is the home module or none is given,
    // else "_init0"); Busy is not set. A start module that cannot be loaded is logged and
    // raises EAssertionFailed as a navigation does, so that nobody faces an empty window.
    void Start();

    // The request handler: logs the request, then "goto::" navigates, "post::" posts.
    void OnViewRequest(std::u16string_view EventName, std::u16string_view EventArgs);
    // Raises EAssertionFailed ("Assertion failure", uGxController, 125), after a log line naming
    // the module and its library, when the module cannot be loaded or its name is refused;
    // Busy then stays set. "_back" with nothing left in the history (possible before home was
    // first entered) enters home.
    void Navigate(std::u16string_view Target);
    // Posts WM_MODULE_POST with the argument as an integer (-1 when it is not one).
    void PostCommand(std::u16string_view EventArgs);
    static TGxViewLoadInfo MakeLoadInfo(const TGxViewLoadInfo& Info, const std::string& Params);

    const std::vector<std::string>& History() const { return history_; }
    int32_t HomeDepth() const { return homeDepth_; }
    TGxConfig* Config() { return config_.get(); }

private:
    // Info for Name with "mt" = Mode; false (Info without files) for a refused name.
    bool ModuleInfo(const std::string& Name, const std::string& Mode, TGxViewLoadInfo& Info);
    // Has the view load Name; a failure is logged and raises EAssertionFailed.
    void Load(const std::string& Name, const std::string& Mode);

    std::string programPath_;
    std::unique_ptr<TGxConfig> config_;
    TGxModelBase* model_ = nullptr;
    TGxView* view_ = nullptr;
    TBeforeStart beforeStart_;
    std::vector<std::string> history_;
    std::string startModule_;
    int32_t homeDepth_ = 0;
};
