// The player page's side of the control (FlashPlayerControl.h):
//   movie -> host: every ExternalInterface call -> flashHost.flashCall(serial, <invoke> XML), then
//                  the movie waits for the host's requests made meanwhile and runs them in its call
//                  fscommand                   -> flashHost.fsCommand(command, arguments)
//                  addCallback                 -> flashHost.functionAdded(load serial, name)
//   host -> movie: flashBridge.callFunction(<invoke> XML) -> the movie's callback, answer as XML
//                  flashBridge.load({...})     -> a new player with the movie and its FlashVars
"use strict";
(function () {
  // ---- the external-interface XML ----
  // "&", "<", ">" and quotes as entities. A carriage return would be read as a line feed and
  // the other control characters cannot stand in XML as they are: they travel as references
  // ("&#13;"), which the host reads back; in an attribute, tab and line feed too. A NUL cannot
  // travel at all: it is left out, and the call that lost it is named in an error line.
  const entities = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&apos;" };
  let droppedNul = false;
  const reference = c => {
    if (c === "\0") { droppedNul = true; return ""; }
    return "&#" + c.charCodeAt(0) + ";";
  };
  const escapeXml = text => String(text).replace(/[&<>"']/g, c => entities[c]).replace(/[\x00-\x08\x0B-\x1F]/g, reference);
  const escapeAttribute = text => escapeXml(text).replace(/[\t\n]/g, reference);

  function toXml(value) {
    if (value === null) return "<null/>";
    if (value === undefined) return "<undefined/>";
    if (value === true) return "<true/>";
    if (value === false) return "<false/>";
    if (typeof value === "number") return "<number>" + value + "</number>";
    if (typeof value === "string") return "<string>" + escapeXml(value) + "</string>";
    if (value instanceof Date) return "<date>" + value.getTime() + "</date>";
    const property = (id, v) => '<property id="' + escapeAttribute(id) + '">' + toXml(v) + "</property>";
    if (Array.isArray(value)) return "<array>" + value.map((v, i) => property(i, v)).join("") + "</array>";
    if (typeof value === "object")
      return "<object>" + Object.keys(value).map(k => property(k, value[k])).join("") + "</object>";
    return "<null/>";
  }

  function fromXml(node) {
    switch (node.nodeName) {
      case "number": return Number(node.textContent);
      case "string": return node.textContent;
      case "true": return true;
      case "false": return false;
      case "null": return null;
      case "date": return new Date(Number(node.textContent));
      case "array": case "object": {
        const result = node.nodeName === "array" ? [] : {};
        for (const p of node.children)
          result[p.getAttribute("id")] = p.firstElementChild ? fromXml(p.firstElementChild) : undefined;
        return result;
      }
      default: return undefined;
    }
  }

  // Requests arrive on every call; DOMParser builds a whole document for each (about half the
  // page's time per call). This reader takes the plain form requests have: elements,
  // attributes, text and character references. It gives null for anything else (comments,
  // CDATA, declarations, unknown entities, faults), which is then left to DOMParser.
  const references = { amp: "&", lt: "<", gt: ">", quot: '"', apos: "'" };
  function unescapeXml(text) {
    if (/[\x00-\x08\x0B\x0C\x0E-\x1F\uFFFE\uFFFF]/.test(text)) return null;
    let known = true;
    const result = text.replace(/\r\n?/g, "\n").replace(/&([^;&]*);|&/g, (whole, ref) => {
      const code = /^#x[0-9a-fA-F]+$/.test(ref) ? parseInt(ref.slice(2), 16)
                 : /^#[0-9]+$/.test(ref) ? parseInt(ref.slice(1), 10) : -1;
      if (code > 0 && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff)) return String.fromCodePoint(code);
      if (ref !== undefined && Object.prototype.hasOwnProperty.call(references, ref)) return references[ref];
      known = false;
      return whole;
    });
    return known ? result : null;
  }
  class PlainElement {
    constructor(nodeName) { this.nodeName = nodeName; this.attributes = new Map(); this.children = []; this.parts = []; }
    getAttribute(name) { return this.attributes.has(name) ? this.attributes.get(name) : null; }
    get firstElementChild() { return this.children[0] || null; }
    get textContent() { return this.parts.map(p => typeof p === "string" ? p : p.textContent).join(""); }
  }
  const TAG = /<(\/?)([A-Za-z_][\w.-]*)((?:\s+[A-Za-z_][\w.-]*\s*=\s*(?:"[^"<]*"|'[^'<]*'))*)\s*(\/?)>|([^<]+)/y;
  const ATTRIBUTE = /([A-Za-z_][\w.-]*)\s*=\s*(?:"([^"]*)"|'([^']*)')/g;
  function readPlainXml(xml) {
    const stack = [];
    let root = null;
    TAG.lastIndex = 0;
    while (TAG.lastIndex < xml.length) {
      const m = TAG.exec(xml);
      if (!m) return null;
      const [, closing, name, attributes, empty, text] = m;
      const parent = stack[stack.length - 1];
      if (text !== undefined) {
        if (!parent) { if (/\S/.test(text)) return null; continue; }
        const value = unescapeXml(text);
        if (value === null) return null;
        parent.parts.push(value);
      } else if (closing) {
        if (empty || attributes || !parent || parent.nodeName !== name) return null;
        stack.pop();
      } else {
        if (!parent && root) return null;
        const element = new PlainElement(name);
        for (const [, key, double, single] of attributes.matchAll(ATTRIBUTE)) {
          const value = unescapeXml((double ?? single).replace(/[\t\n\r]/g, " "));
          if (value === null || element.attributes.has(key)) return null;
          element.attributes.set(key, value);
        }
        if (parent) { parent.children.push(element); parent.parts.push(element); } else root = element;
        if (!empty) stack.push(element);
      }
    }
    return stack.length === 0 ? root : null;
  }

  function invokeXml(name, args) {
    droppedNul = false;
    const xml = '<invoke name="' + escapeAttribute(name) + '" returntype="xml"><arguments>' + args.map(toXml).join("") +
      "</arguments></invoke>";
    if (droppedNul) console.error("NUL characters cannot travel and were left out of the call " + name);
    return xml;
  }

  // ---- fetch() on the control's own scheme ----
  // This engine refuses fetch() on custom schemes, but XMLHttpRequest works; the player
  // fetches its .wasm and every movie with fetch(), so route those through XHR. The
  // response keeps its URL: the player takes it as the movie's address.
  // A font is read once (every movie asks for it again) and handed out from memory.
  const nativeFetch = window.fetch.bind(window);
  const fonts = new Map();                  // address -> its bytes and type, once read
  function read(url) {
    return new Promise((resolve, reject) => {
      const xhr = new XMLHttpRequest();
      xhr.open("GET", url.href);
      xhr.responseType = "arraybuffer";
      xhr.onload = () => xhr.status >= 400 ? reject(new TypeError("Failed to fetch " + url.href))
                                           : resolve({ bytes: xhr.response, type: xhr.getResponseHeader("Content-Type") });
      xhr.onerror = () => reject(new TypeError("Failed to fetch " + url.href));
      xhr.send();
    });
  }
  window.fetch = function (input, init) {
    const url = new URL(input instanceof Request ? input.url : String(input), location.href);
    if (url.protocol !== location.protocol || (init && init.method && init.method !== "GET"))
      return nativeFetch(input, init);
    if (url.pathname.startsWith("/fonts/")) {
      // The player only reads a font's bytes; a Response would copy megabytes for every movie.
      if (!fonts.has(url.href)) fonts.set(url.href, read(url));
      return fonts.get(url.href).then(({ bytes }) =>
        ({ ok: true, status: 200, url: url.href, arrayBuffer: () => Promise.resolve(bytes) }));
    }
    return read(url).then(({ bytes, type }) => {
      if (url.pathname.endsWith(".wasm")) type = "application/wasm";
      const response = new Response(bytes, { headers: { "Content-Type": type || "application/octet-stream" } });
      Object.defineProperty(response, "url", { value: url.href });
      return response;
    });
  };

  // ---- the host ----
  let host = null;
  const early = [];                         // calls made before the channel is up
  function toHost(method, ...args) {
    if (host) host[method](...args); else early.push([method, args]);
  }
  document.addEventListener("DOMContentLoaded", () => {
    new QWebChannel(qt.webChannelTransport, channel => {
      host = channel.objects.flashHost;
      for (const [method, args] of early.splice(0)) host[method](...args);
      host.pageReady();
    });
  });

  // ---- a call of the movie waits for the host ----
  // As in a Flash control, the host handles a movie's call while the movie waits, and
  // what the host asks of the movie meanwhile runs inside that call, in order (the player lets
  // the host call into a movie during the movie's own call). The page asks its host over its
  // URL scheme, synchronously, for those requests once the host has handled the call. Before
  // the channel is up a call only goes on its way.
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
  function movieCall(name, args) {
    const xml = invokeXml(name, args);
    if (!host) {
      early.push(["flashCall", [0, xml]]);
      return undefined;
    }
    const serial = ++callSerial;
    host.flashCall(serial, xml);
    const answers = [];
    for (const request of waitForHost(serial)) {
      if ("vars" in request) {
        flashBridge.setVars(request.vars);
        continue;
      }
      const answer = flashBridge.callFunction(request.xml);
      if ("answer" in request) answers.push([request.answer, answer]);
    }
    if (answers.length) host.answers(answers);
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

  // ---- the movie ----
  let player = null;
  let loadSerial = 0;
  let menu = true;
  // The player makes each function a movie registers with addCallback a property of its
  // element; the host learns of them so that it can refuse a call to one the movie lacks.
  const nativeDefineProperty = Object.defineProperty;
  Object.defineProperty = function (target, key, descriptor) {
    const result = nativeDefineProperty(target, key, descriptor);
    if (player !== null && target === player && typeof key === "string" && descriptor &&
        typeof descriptor.value === "function")
      toHost("functionAdded", loadSerial, key);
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

  window.flashBridge = {
    // o: {url, flashVars, menu, background, deviceFont: {url, families}, serial}
    load(o) {
      this.clear();
      loadSerial = o.serial;
      menu = o.menu;
      player = window.RufflePlayer.newest().createPlayer();
      document.getElementById("stage").appendChild(player);
      const api = player.ruffle();
      api.addFSCommandHandler((command, args) => toHost("fsCommand", String(command), String(args)));
      player.addEventListener("loadedmetadata", () => toHost("movieStarted", o.serial));
      api.load({
        url: o.url,
        base: new URL(".", o.url).href,     // the movie's relative addresses start from its folder
        parameters: o.flashVars,
        allowScriptAccess: true,            // else ExternalInterface is unavailable to the movie
        autoplay: "on",
        unmuteOverlay: "hidden",
        splashScreen: false,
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
        warnOnUnsupportedContent: false,
        showSwfDownload: false,
        logLevel: "warn",
      }).catch(error => toHost("movieFailed", o.serial, String(error)));
    },
    clear() {
      if (player) player.remove();
      player = null;
    },
    // The movie's answer as value XML, or the reason it could not be called.
    callFunction(xml) {
      const root = readPlainXml(xml) || new DOMParser().parseFromString(xml, "application/xml").documentElement;
      if (root.nodeName !== "invoke") return { error: "not an invoke request" };
      const name = root.getAttribute("name") || "";
      if (!hasCallback(name)) return { error: "the movie has no function " + name };
      const list = [...root.children].find(c => c.nodeName === "arguments");
      const args = list ? [...list.children].map(fromXml) : [];
      try {
        return { answer: toXml(player.ruffle().callExternalInterface(name, ...args)) };
      } catch (error) {
        return { error: String(error) };
      }
    },
    // A running movie learns of new FlashVars through its "flashvars" function, if it has one.
    setVars(text) {
      if (hasCallback("flashvars")) player.ruffle().callExternalInterface("flashvars", text);
    },
    setMenu(on) { menu = on; },
    stop() { if (player) player.ruffle().suspend(); },
  };
})();
