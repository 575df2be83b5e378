// The movie in its player, and what the host asks of it (flashBridge).
// The player puts a movie's callbacks on its element under the names the movie chose
// ("remove", "ruffle", "style" ...): the page never reaches a player through the element's
// own names, but through the methods taken here and the player's interface kept at its start.
const removeElement = Function.prototype.call.bind(Element.prototype.remove);
const styleOf = Function.prototype.call.bind(Object.getOwnPropertyDescriptor(HTMLElement.prototype, "style").get);
const childrenOf = Function.prototype.call.bind(Object.getOwnPropertyDescriptor(Element.prototype, "children").get);
const interfaces = new WeakMap();         // player -> its interface, taken before its movie ran
let player = null;
let loadSerial = 0;
let menu = true;
let starting = null;                      // the movie not yet ready for calls: {serial}
const settingUp = new WeakMap();          // player -> its load, until it has set up its movie
// The player makes each function a movie registers with addCallback a property of its
// element; the host learns of them so that it can refuse a call to one the movie lacks.
const nativeDefineProperty = Object.defineProperty;
Object.defineProperty = function (target, key, descriptor) {
  const result = nativeDefineProperty(target, key, descriptor);
  if (player !== null && target === player && typeof key === "string" && descriptor &&
      typeof descriptor.value === "function") {
    toHost("functionAdded", loadSerial, key);
    movieReady();
  }
  return result;
};
// Without WebGL (no GPU, or offscreen) the player would try it anew for every movie.
const webgl = (() => {
  const canvas = document.createElement("canvas");
  return !!(canvas.getContext("webgl2") || canvas.getContext("webgl"));
})();
// Without the menu no context menu opens on the page, the player's own included.
window.addEventListener("contextmenu", event => {
  if (!menu) { event.preventDefault(); event.stopImmediatePropagation(); }
}, true);

const hasCallback = name => player !== null && Object.prototype.hasOwnProperty.call(player, name);

// A movie is ready for calls once it has set up a function for them (the player puts each on
// its element) or has called the host itself; the host keeps its calls until then.
function movieReady() {
  if (!starting) return;
  toHost("movieReady", starting.serial);
  starting = null;
}

// A movie given to a hidden page starts when the page is shown, unless another replaces it
// first (the player's loader movie, given when it hides, usually never runs).
let hiddenMovie = null;
document.addEventListener("visibilitychange", () => {
  if (document.hidden || !hiddenMovie) return;
  // After what the host asks with the showing, such as the next movie.
  setTimeout(() => {
    if (document.hidden || !hiddenMovie) return;
    const o = hiddenMovie;
    hiddenMovie = null;
    start(o);
  }, 0);
});

// Plays the movie in a new player.
function start(o) {
  if (o.deviceFont) readFontSoon(o.deviceFont.url);
  const current = player = window.RufflePlayer.newest().createPlayer();
  document.getElementById("stage").appendChild(current);
  const api = current.ruffle();
  interfaces.set(current, api);
  api.addFSCommandHandler((command, args) => {
    movieReady();
    toHost("fsCommand", o.serial, String(command), String(args));
  });
  current.addEventListener("loadedmetadata", () => {
    frames.pace(api.metadata?.frameRate || 0);
    toHost("movieStarted", o.serial);
  });
  starting = { serial: o.serial };
  const loading = api.load({
    url: o.url,
    base: new URL(".", o.url).href,     // the movie's relative addresses start from its folder
    parameters: o.flashVars,
    allowScriptAccess: true,            // else ExternalInterface is unavailable to the movie
    autoplay: "on",
    contextMenu: menu ? "on" : "off",
    letterbox: "off",
    backgroundColor: o.background || null,
    // Device text in the control's font, which has the Chinese glyphs the player's own font
    // lacks; every device font name ("_sans", "宋体" ...) falls back to it. Without it, the
    // system's fonts draw the named ones.
    deviceFontRenderer: o.deviceFont ? "embedded" : "canvas",
    fontSources: o.deviceFont ? [o.deviceFont.url] : [],
    defaultFonts: o.deviceFont ? { sans: o.deviceFont.families, serif: o.deviceFont.families,
                                   typewriter: o.deviceFont.families } : {},
    preferredRenderer: webgl ? null : "canvas",
    openUrlMode: "deny",
    backgroundExecutionMode: "none",   // while the page is hidden the movie stops
    unmuteOverlay: "hidden",
    splashScreen: false,
    warnOnUnsupportedContent: false,
    showSwfDownload: false,
    logLevel: "warn",
  }).catch(error => toHost("movieFailed", o.serial, String(error)));
  settingUp.set(current, loading);
  loading.finally(() => settingUp.delete(current));
  // The movie has the keys from the moment it shows, not only once it has been clicked.
  loading.then(() => { if (player === current) current.focus({ preventScroll: true }); }, () => {});
}

window.flashBridge = {
  // o: {url, flashVars, menu, background, deviceFont: {url, families}, serial}
  load(o) {
    this.clear();
    movieToken = new URL(o.url).host;
    loadSerial = o.serial;
    menu = o.menu;
    if (document.hidden) hiddenMovie = o; else start(o);
  },
  // The address of the player's compiled code, which the page fetches and compiles now.
  prepare(address) { compile(address); },
  clear() {
    movieToken = "";
    hiddenMovie = null;
    starting = null;
    player = null;
    // Every player on the stage goes, whatever its movie registered; none plays unseen.
    for (const each of [...childrenOf(document.getElementById("stage"))]) {
      // A player taken away while it sets up would set up its movie all the same and play it
      // unseen for good: it goes once its movie is set up, before the movie's first frame.
      if (settingUp.has(each)) {
        styleOf(each).display = "none";
        settingUp.get(each).finally(() => removeElement(each));
      } else {
        removeElement(each);
      }
    }
  },
  // The movie's answer as value XML, or the reason it could not be called.
  callFunction(xml) {
    frames.wake();
    const root = readPlainXml(xml) || new DOMParser().parseFromString(xml, "application/xml").documentElement;
    if (root.nodeName !== "invoke") return { error: "not an invoke request" };
    const name = root.getAttribute("name") || "";
    if (!hasCallback(name)) return { error: "the movie has no function " + name };
    const list = [...root.children].find(c => c.nodeName === "arguments");
    const args = list ? [...list.children].map(fromXml) : [];
    try {
      return { answer: toXml(interfaces.get(player).callExternalInterface(name, ...args)) };
    } catch (error) {
      return { error: String(error) };
    }
  },
  // A running movie learns of new FlashVars through its "flashvars" function, if it has one.
  setVars(text) {
    frames.wake();
    if (hasCallback("flashvars")) interfaces.get(player).callExternalInterface("flashvars", text);
  },
  setMenu(on) { menu = on; },
  stop() { if (player) interfaces.get(player).suspend(); },
  // Frames drawn and frames kept as they were, and sound outputs suspended at rest (tests).
  frames() { return frames.counts(); },
};
