#pragma once
// The one place where what module content (pages and movies) is refused becomes a log line: the
// program's log, which escapes what it is given; once per shown module, kind and address, and of
// each kind only a few, then one line that further ones are dropped.
#include <string>
#include <string_view>

class TModuleReadRule;

// Logs that `host` ("TGxWebBrowser", "TGxFlashPlayer" ...) refused the module that `rule` shows
// `kind` ("read", "fetch", "window" ...) of `address`, by the rule's count.
void LogModuleRefusal(TModuleReadRule& rule, std::string_view host, const std::string& kind, const std::string& address);
