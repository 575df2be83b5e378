// Page side of the host bridge, run in every top-level page before the page's own scripts:
// the object ex (also externalInterface) with putdata, setvalue and call, the hidden field
// "_qzr_0", and the addresses "trig://" and "putd://" the page may assign itself. Everything
// reaches the host over the web channel, in order, with the page's exact text.
if (document.contentType === "text/html" || document.contentType === "application/xhtml+xml") {
var exObj = (function () {
    "use strict";
    var QWebChannel = (function () {
/*@qwebchannel@*/
        return QWebChannel;
    })();

    // Every call names the page it comes from by the host of its address, which holds its
    // token: the host drops the calls of a page it no longer shows (each module page opens under
    // a token of its own). Read before the page's scripts run.
    var token = location.host;
    // Calls made before the channel is up wait for it.
    var host = null, waiting = [];
    function send(method, args) {
        args = [token].concat(args);
        if (host) host[method].apply(host, args);
        else waiting.push([method, args]);
    }
    if (window.qt && window.qt.webChannelTransport) {
        new QWebChannel(window.qt.webChannelTransport, function (channel) {
            host = channel.objects.talvicBridge;
            var calls = waiting;
            waiting = null;
            for (var i = 0; i < calls.length; i++) host[calls[i][0]].apply(host, calls[i][1]);
        });
    }

    function field() { return document.getElementById("_qzr_0"); }

    // An address the page assigns itself never leaves it: the host reads it here.
    if (window.navigation) {
        window.navigation.addEventListener("navigate", function (e) {
            var url = e.destination.url, kind = url.substring(0, 7);
            if (kind !== "trig://" && kind !== "putd://") return;
            if (e.cancelable) e.preventDefault();
            var f = field();
            send("address", [url, f ? f.value : ""]);
        });
    }

    document.addEventListener("DOMContentLoaded", function () {
        var scripts = document.getElementsByTagName("script");
        var last = scripts.length ? scripts[scripts.length - 1] : null;
        // A page that brings its own bridge is left as it is.
        if (last && last.text.indexOf("externalInterface=ex=new exObj") > 0) return;
        if (document.body)
            document.body.insertAdjacentHTML("beforeend",
                '<form id="_qzr_" style="display:none;"><input id="_qzr_0" type="hidden"></form>');
    });

    function exObj() {}
    exObj.prototype.putdata = function (a, b) {
        var f = field();
        if (f) f.value = b;
        send("putd", [String(a), f ? f.value : String(b)]);
    };
    exObj.prototype.setvalue = function (a) {
        // The value is handed over as a value, never run as script.
        window[a](field().value);
    };
    exObj.prototype.call = function () {
        if (arguments.length === 0) return;
        function item(t) { return '"' + String(t).replace(/"/g, '""') + '"'; }
        var text = item(arguments[0]);
        for (var i = 1; i < arguments.length; i++) {
            var v = arguments[i];
            if (typeof v === "number") text += "," + item("n=" + v);
            else if (typeof v === "string") text += "," + item("s=" + v);
            else if (typeof v === "boolean") text += "," + item(v ? "b=1" : "b=0");
        }
        send("trig", [text]);
    };
    return exObj;
})();
var externalInterface=ex=new exObj;
}
