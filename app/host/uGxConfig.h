#pragma once
// Module names to module files and kinds, from the program's configuration file (the program
// path + ".config", read relative to its document element): "modules@home" names the home
// module, "modules\<name>@type" a module's kind ("swf", "htm", "ind", "otd", any case).
// A missing or unreadable file leaves every value empty.
#include <string>
#include <string_view>

#include "shared/foundation/uGlobvar.h"
#include "shared/foundation/uZuntXml.h"

class TGxConfig {
public:
    explicit TGxConfig(const std::string& ProgramPath);

    // The home module's name, read once it is not empty.
    std::string GetHomeModule();
    // Sets Kind (only for a known type), ModuleFile = root + "modules/<name>/<name>.<ext>"
    // (ext "swf", "htm", or "so" for the form kinds; empty for an unknown type, so the name
    // ends in a bare dot) and LibraryFile (the same with "so"); leaves Params alone. A name
    // that could reach outside the modules folder (IsSafeModuleName), or whose folder or files
    // lead outside it through symbolic links, sets nothing, is logged with the name and gives false.
    bool GetModuleInfo(const std::string& Name, TGxViewLoadInfo& Info);

    // A name that is not empty, holds no "/", "\", ".." or NUL and does not start with ".".
    static bool IsSafeModuleName(std::string_view Name);
    // Levels 0: the folder part of Path with its trailing "/"; each further level drops the
    // last path element first. For the program path and 1: the installation's root.
    static std::string ExtractParentPath(const std::string& Path, int Levels);

    const std::string& Root() const { return root_; }

private:
    // Whether `Path`, with the links it passes through resolved, lies inside the modules folder
    // (itself resolved; a link there to a place inside is fine).
    bool InsideModules(const std::string& Path) const;

    std::string root_;
    TZuntXmlBase xml_;
    std::string homeModule_;
};
