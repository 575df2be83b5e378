# cmake -DOUT=<bridge.js> -DPROTOCOL=<protocol.js> -DPARTS=<a.js;b.js;...> -P ConcatBridge.cmake
# The player page's script: the protocol comment, then the parts in their order inside one
# closure, so that what they share stays out of the page's global names.
file(READ ${PROTOCOL} text)
string(APPEND text "\"use strict\";\n(function () {\n")
foreach(part IN LISTS PARTS)
  file(READ ${part} body)
  string(APPEND text "\n${body}")
endforeach()
string(APPEND text "})();\n")
file(WRITE ${OUT}.new "${text}")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
