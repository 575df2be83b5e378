// Shared by the demo's page modules. The host puts the bridge object `ex` into every page
// before the page's own scripts run; the page's module library answers the model's
// operations by name (see content/pagemodule/uPageModule.h).
(function () {
  "use strict";

  // Runs `work` once the page has loaded: the page shows at once and fills itself after.
  function afterLoad(work) {
    if (document.readyState === "complete") work();
    else window.addEventListener("load", function () { setTimeout(work, 0); });
  }

  // Asks the model for a document: ex.call(operation), answered through the page function
  // "On" + operation with the document's text, which reaches `then` parsed.
  window.askModel = function (operation, then) {
    window["On" + operation] = function (text) {
      var doc;
      try { doc = JSON.parse(text); } catch (e) { doc = null; }
      then(doc);
    };
    afterLoad(function () { ex.call(operation); });
  };

  // Passes a call on to the model: tellModel("SelectBook", 3).
  window.tellModel = function () { ex.call.apply(ex, arguments); };

  // Moves to another module: a module name, "_home" or "_back".
  window.goTo = function (module) { ex.call("goto::", module); };

  // An element with a class and a text (never parsed as markup).
  window.el = function (tag, className, text) {
    var e = document.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined && text !== null) e.textContent = String(text);
    return e;
  };

  // Chinese text with its English below it: a label of two lines.
  window.twoLines = function (className, chinese, english) {
    var e = el("div", className);
    e.appendChild(el("span", "cn", chinese));
    e.appendChild(el("span", "en", english));
    return e;
  };

  // A local file as an address the page can show.
  window.fileAddress = function (path) { return "file://" + encodeURI(path); };
})();
