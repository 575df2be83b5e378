// The host: messages over the channel, and the movie's calls that wait for it.
let host = null;
const early = [];                         // calls made before the channel is up
let sent = 0;                             // messages sent over the channel
function send(method, args) {
  ++sent;
  host[method](...args);
}
function toHost(method, ...args) {
  if (host) send(method, args); else early.push([method, args]);
}
document.addEventListener("DOMContentLoaded", () => {
  new QWebChannel(qt.webChannelTransport, channel => {
    host = channel.objects.flashHost;
    for (const [method, args] of early.splice(0)) send(method, args);
    send("pageReady", []);
  });
});

// ---- a call of the movie waits for the host ----
// As in a Flash control, the host handles a movie's call while the movie waits, and
// what the host asks of the movie meanwhile runs inside that call, in order (the player lets
// the host call into a movie during the movie's own call). The call goes to the host as a
// prompt, which the host answers at once with those requests; the ticket names the page, how
// many messages it has sent (the host must have handled them first) and the call's length. A
// host that cannot take it so (earlier messages still on their way, a call too long for a
// prompt) answers nothing, and the call goes over the channel behind them while the page asks,
// over its URL scheme, for the requests once the host has handled it. Before the channel is up
// a call only goes on its way.
const nativePrompt = window.prompt.bind(window);
let callSerial = 0;
function waitForHost(serial) {
  const xhr = new XMLHttpRequest();
  try {
    xhr.open("GET", "/call?token=" + encodeURIComponent(host.token) + "&serial=" + serial, false);
    xhr.send();
    if (xhr.status === 200) return JSON.parse(xhr.responseText);
    console.error("the host did not answer the movie's call: " + xhr.status);
  } catch (error) {
    console.error("the host did not answer the movie's call: " + error);
  }
  return [];
}
const PROMPT_LIMIT = 10240;              // characters of a prompt's text the engine keeps
function askHost(xml) {
  const ticket = "call " + host.token + " " + sent + " " + xml.length + " " + loadSerial;
  const answer = xml.length <= PROMPT_LIMIT ? nativePrompt(xml, ticket) : null;
  if (answer !== null) return JSON.parse(answer);
  const serial = ++callSerial;
  send("flashCall", [serial, xml, loadSerial]);
  return waitForHost(serial);
}
function movieCall(name, args) {
  movieReady();
  const xml = invokeXml(name, args);
  if (!host) {
    early.push(["flashCall", [0, xml, loadSerial]]);
    return undefined;
  }
  const answers = [];
  for (const request of askHost(xml)) {
    if ("vars" in request) {
      flashBridge.setVars(request.vars);
      continue;
    }
    const answer = flashBridge.callFunction(request.xml);
    if ("answer" in request) answers.push([request.answer, answer]);
  }
  if (answers.length) toHost("answers", answers);
  return undefined;
}

// ---- every ExternalInterface call of a movie ----
// The player evaluates the called name as script: new Function(`return (${name})(...arguments);`).
// `Function` is looked up on the global object at that moment, so replacing it catches every
// call whatever the name, and the name is never compiled. Anything else goes to the real one.
const NativeFunction = window.Function;
const CALL_BODY = /^return \(([\s\S]*)\)\(\.\.\.arguments\);$/;
function CallCatcher(...parts) {
  if (parts.length === 1 && typeof parts[0] === "string") {
    const match = CALL_BODY.exec(parts[0]);
    if (match) {
      const name = match[1];
      return function (...args) { return movieCall(name, args); };
    }
    if (parts[0].includes("...arguments")) toHost("callMissed", parts[0]);
  }
  return NativeFunction(...parts);
}
CallCatcher.prototype = NativeFunction.prototype;
window.Function = CallCatcher;
