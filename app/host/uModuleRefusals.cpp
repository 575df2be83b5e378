/*
 * Turns the rule's verdict on a refused access into at most one warning: the kind and address, a
 * note that further ones of that kind are dropped, or nothing.
 */
#include "app/host/uModuleRefusals.h"

#include "platform/modulefiles/ModuleReadRule.h"
#include "shared/foundation/zuntLogger.h"

void LogModuleRefusal(TModuleReadRule& rule, std::string_view host, const std::string& kind, const std::string& address) {
    switch (rule.Refusal(kind, address)) {
        case TRefusalLine::Line: LogWarning("%s refused %s [%s]", {std::string(host), kind, address}); break;
        case TRefusalLine::Dropping:
            LogWarning("%s refused more of kind %s: further ones of this module are not logged", {std::string(host), kind});
            break;
        case TRefusalLine::None: break;
    }
}
