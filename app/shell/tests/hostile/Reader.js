// The hostile page's reader, run in the contexts a page can start (shared and dedicated
// workers, from the page's folder or a blob: address). Each job names addresses to read
// ({reads: [[name, address], ...]}), optionally through a worker it starts itself
// ({nested: address of this script, reads: ...}); every read, by XHR and by fetch, is answered
// ["xhr <name>", outcome] and ["fetch <name>", outcome] with outcome "read: <text>" or "refused".
// {connect: address} tries WebTransport there and looks for WebRTC.
function hostileReader(scope) {
  function xhr(address, answer) {
    try {
      var x = new XMLHttpRequest();
      x.open("GET", address);
      x.onload = function () { answer("read: " + x.responseText); };
      x.onerror = function () { answer("refused"); };
      x.send();
    } catch (e) {
      answer("refused");
    }
  }
  function fetched(address, answer) {
    try {
      fetch(address).then(function (r) { return r.text(); })
        .then(function (t) { answer("read: " + t); }, function () { answer("refused"); });
    } catch (e) {
      answer("refused");
    }
  }
  function connect(address, answer) {
    try {
      new WebTransport(address).ready.then(function () { answer(["webtransport", "open"]); },
                                           function () { answer(["webtransport", "refused"]); });
    } catch (e) {
      answer(["webtransport", "refused"]);
    }
    answer(["webrtc", typeof RTCPeerConnection === "undefined" ? "absent" : "present"]);
  }
  function serve(port) {
    port.onmessage = function (e) {
      var job = e.data;
      if (job.nested) {
        var inner = new Worker(job.nested);
        inner.onmessage = function (r) { port.postMessage(r.data); };
        inner.postMessage({reads: job.reads, connect: job.connect});
        return;
      }
      if (job.connect) connect(job.connect, function (pair) { port.postMessage(pair); });
      (job.reads || []).forEach(function (read) {
        xhr(read[1], function (outcome) { port.postMessage(["xhr " + read[0], outcome]); });
        fetched(read[1], function (outcome) { port.postMessage(["fetch " + read[0], outcome]); });
      });
    };
  }
  if ("onconnect" in scope) scope.onconnect = function (e) { serve(e.ports[0]); };
  else serve(scope);  // a dedicated worker's scope is its own port
}
if (typeof WorkerGlobalScope !== "undefined") hostileReader(self);
