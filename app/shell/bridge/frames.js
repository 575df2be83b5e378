// Run in every frame of a module page before the frame's own scripts.
//
// WebRTC and WebTransport are refused at once, and the host logs what the frame tried to reach.
// Nothing would leave the machine anyway (the engine resolves no host and gathers no address for
// WebRTC; the pages' scheme is not secure, so the engine offers no WebTransport), but the
// learner's support then sees what a page tried. The report is a request to the pages' own
// scheme, which any frame, whatever its origin, may make.
//
// fetch() reads the page's files through XHR: this engine's fetch does not read the pages' scheme.
(function () {
    "use strict";
    var PAGE_SCHEME = /*@pagescheme@*/"";  // the host puts its scheme's name here
    function report(kind, address) {
        var image = new Image();
        image.src = PAGE_SCHEME + "://refused/?kind=" + encodeURIComponent(kind) + "&address=" + encodeURIComponent(address);
    }
    function refuse(kind, addresses) {
        for (var i = 0; i < addresses.length; i++) report(kind, addresses[i]);
        throw new DOMException(kind + " is not available to module pages", "NotAllowedError");
    }
    function iceServers(config) {
        var found = [];
        try {
            var servers = (config && config.iceServers) || [];
            for (var i = 0; i < servers.length; i++) {
                var urls = servers[i] && (servers[i].urls !== undefined ? servers[i].urls : servers[i].url);
                found = found.concat(urls === undefined ? [] : urls);
            }
        } catch (e) {}
        return found.length ? found.map(String) : ["(none)"];
    }
    var peerConnection = function RTCPeerConnection(config) { refuse("WebRTC", iceServers(config)); };
    ["RTCPeerConnection", "webkitRTCPeerConnection"].forEach(function (name) {
        if (name in window) window[name] = peerConnection;
    });
    window.WebTransport = function WebTransport(url) { refuse("WebTransport", [String(url)]); };

    var nativeFetch = window.fetch;
    window.fetch = function (input, init) {
        var address = new URL(input instanceof Request ? input.url : String(input), document.baseURI);
        if (address.protocol !== PAGE_SCHEME + ":") return nativeFetch.apply(this, arguments);
        var method = (init && init.method) || (input instanceof Request ? input.method : "GET");
        return new Promise(function (resolve, reject) {
            var x = new XMLHttpRequest();
            x.open(method, address.href);
            x.responseType = "arraybuffer";
            x.onload = function () {
                var type = x.getResponseHeader("Content-Type");
                resolve(new Response(x.response, {status: x.status || 200, headers: type ? {"Content-Type": type} : {}}));
            };
            x.onerror = function () { reject(new TypeError("Failed to fetch " + address.href)); };
            x.send();
        });
    };
})();
