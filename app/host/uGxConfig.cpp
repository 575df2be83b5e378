/*
 * Maps module names from the configuration file to the files that load them, under the
 * installation's "modules" folder. The constructor derives the root from the program path and
 * loads the XML. GetModuleInfo checks the name as text first. It then resolves both built paths on
 * disk through InsideModules, so links cannot lead outside the folder. The home module's name is
 * read lazily and cached.
 */
#include "app/host/uGxConfig.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "shared/foundation/uModuleLog.h"
#include "shared/foundation/zuntLogger.h"

namespace {

// Everything up to and including the last "/": "a/b/c" gives "a/b/", and a path without "/" gives
// "".
std::string FolderPart(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

struct ModuleType {
    const char* type;
    uint8_t kind;
    const char* extension;
};

// "ind" and "otd" both use "so", so for these kinds ModuleFile and LibraryFile are the same file.
constexpr ModuleType kModuleTypes[] = {
    {"swf", ModuleKindSwf, "swf"},
    {"htm", ModuleKindHtm, "htm"},
    {"ind", ModuleKindInd, "so"},
    {"otd", ModuleKindOtd, "so"},
};

}  // namespace

// With one level, "/opt/app/bin/prog" gives "/opt/app/". The trailing "/" is what GetModuleInfo
// relies on when it appends "modules/".
TGxConfig::TGxConfig(const std::string& ProgramPath) : root_(ExtractParentPath(ProgramPath, 1)) {
    xml_.LoadFromFile(ProgramPath + ".config");
}

std::string TGxConfig::GetHomeModule() {
    // An empty configured value is never cached, so it is read again on each call.
    if (homeModule_.empty()) homeModule_ = xml_.GetValue("modules@home");
    return homeModule_;
}

bool TGxConfig::GetModuleInfo(const std::string& Name, TGxViewLoadInfo& Info) {
    const auto refuse = [&] {
        // The name comes from the module's request: its line is bounded as the module's own are.
        ModuleLogWrite(LogLevelError, "TGxConfig.GetModuleInfo refused module name [%s]", {Name});
        return false;
    };
    if (!IsSafeModuleName(Name)) return refuse();
    const std::string type = Lower(xml_.GetValue("modules\\" + Name + "@type"));
    const ModuleType* known = nullptr;
    // The type is lowercased before matching, so "SWF" matches "swf". An unknown type leaves known
    // null and Kind untouched.
    for (const ModuleType& t : kModuleTypes)
        if (type == t.type) known = &t;
    const std::string base = root_ + "modules/" + Name + "/" + Name + ".";
    const std::string moduleFile = base + (known ? known->extension : "");
    const std::string libraryFile = base + "so";
    // Both paths are checked even when they are equal.
    if (!InsideModules(moduleFile) || !InsideModules(libraryFile)) return refuse();
    if (known) Info.Kind = known->kind;
    Info.ModuleFile = moduleFile;
    Info.LibraryFile = libraryFile;
    return true;
}

bool TGxConfig::InsideModules(const std::string& Path) const {
    std::error_code error;
    const std::filesystem::path modules = std::filesystem::weakly_canonical(root_ + "modules", error);
    if (error) return false;
    const std::filesystem::path real = std::filesystem::weakly_canonical(Path, error);
    if (error) return false;
    // Compares element by element. The path counts as inside only if every element of the modules
    // folder matches and at least one element follows, so the modules folder itself is refused.
    const auto [end, rest] = std::mismatch(modules.begin(), modules.end(), real.begin(), real.end());
    return end == modules.end() && rest != real.end();
}

bool TGxConfig::IsSafeModuleName(std::string_view Name) {
    // The three-character view puts NUL in the set. The ".." test also refuses names such as
    // "a..b".
    return !Name.empty() && Name.front() != '.' && Name.find_first_of(std::string_view("/\\\0", 3)) == Name.npos &&
           Name.find("..") == Name.npos;
}

std::string TGxConfig::ExtractParentPath(const std::string& Path, int Levels) {
    std::string path = Path;
    for (int i = 0; i < Levels; ++i) {
        // Drop the last element (the folder part without its trailing "/"), then take the folder part.
        std::string folder = FolderPart(path);
        // The size check keeps "/" from becoming empty, so climbing past the root stays at "/".
        if (folder.size() > 1) folder.pop_back();
        path = FolderPart(folder);
    }
    return Levels == 0 ? FolderPart(path) : path;
}
