#include "app/host/uGxConfig.h"

#include <algorithm>
#include <cctype>

#include "shared/foundation/zuntLogger.h"

namespace {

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

constexpr ModuleType kModuleTypes[] = {
    {"swf", ModuleKindSwf, "swf"},
    {"htm", ModuleKindHtm, "htm"},
    {"ind", ModuleKindInd, "so"},
    {"otd", ModuleKindOtd, "so"},
};

}  // namespace

TGxConfig::TGxConfig(const std::string& ProgramPath) : root_(ExtractParentPath(ProgramPath, 1)) {
    xml_.LoadFromFile(ProgramPath + ".config");
}

std::string TGxConfig::GetHomeModule() {
    if (homeModule_.empty()) homeModule_ = xml_.GetValue("modules@home");
    return homeModule_;
}

bool TGxConfig::GetModuleInfo(const std::string& Name, TGxViewLoadInfo& Info) {
    if (!IsSafeModuleName(Name)) {
        LogError("TGxConfig.GetModuleInfo refused module name [%s]", {Name});
        return false;
    }
    const std::string type = Lower(xml_.GetValue("modules\\" + Name + "@type"));
    std::string extension;
    for (const ModuleType& t : kModuleTypes) {
        if (type == t.type) {
            Info.Kind = t.kind;
            extension = t.extension;
        }
    }
    const std::string base = root_ + "modules/" + Name + "/" + Name + ".";
    Info.ModuleFile = base + extension;
    Info.LibraryFile = base + "so";
    return true;
}

bool TGxConfig::IsSafeModuleName(std::string_view Name) {
    return !Name.empty() && Name.front() != '.' && Name.find_first_of(std::string_view("/\\\0", 3)) == Name.npos &&
           Name.find("..") == Name.npos;
}

std::string TGxConfig::ExtractParentPath(const std::string& Path, int Levels) {
    std::string path = Path;
    for (int i = 0; i < Levels; ++i) {
        // Drop the last element (the folder part without its trailing "/"), then take the folder part.
        std::string folder = FolderPart(path);
        if (folder.size() > 1) folder.pop_back();
        path = FolderPart(folder);
    }
    return Levels == 0 ? FolderPart(path) : path;
}
