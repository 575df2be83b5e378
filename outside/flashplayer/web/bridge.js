// The player page's side of the control (FlashPlayerControl.h):
//   movie -> host: every ExternalInterface call -> a prompt with the <invoke> XML (or, when the host
//                  cannot take it so, flashHost.flashCall(serial, XML, load) and a wait), answered with
//                  the host's requests made meanwhile, which the movie runs in its call
//                  fscommand                   -> flashHost.fsCommand(load, command, arguments)
//                  addCallback                 -> flashHost.functionAdded(load, name)
//                  each names the load of the movie that made it: the host drops what a movie
//                  it has replaced still says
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
  // An address's bytes and type, by XHR; also the worker's reader (COMPILER), as its own text.
  function request(address) {
    return new Promise((resolve, reject) => {
      const xhr = new XMLHttpRequest();
      xhr.open("GET", address);
      xhr.responseType = "arraybuffer";
      xhr.onload = () => xhr.status >= 400 ? reject(new TypeError("Failed to fetch " + address))
                                           : resolve({ bytes: xhr.response, type: xhr.getResponseHeader("Content-Type") });
      xhr.onerror = () => reject(new TypeError("Failed to fetch " + address));
      xhr.send();
    });
  }
  const read = url => request(url.href);
  // The player's code, a .wasm of megabytes, is fetched and compiled by a worker of the page:
  // on the page's own thread its parts would wait behind the player's script, and the page's
  // script behind the compiling. It comes in parts ("?from=<byte>&size=<bytes>", a few on their
  // way at once), so that the engine compiles it while the rest arrives; a part shorter than
  // asked for is the last. The worker says when the last part is in, then hands over the
  // compiled module (the engine shares it with the page, no copy), and ends.
  const COMPILER = `"use strict";
${request}
onmessage = ({ data: address }) => {
  const size = 1 << 20, ahead = 3, parts = [];
  let from = 0;
  const ask = () => {
    const part = new URL(address);
    part.search = "?from=" + from + "&size=" + size;
    parts.push(request(part.href).then(({ bytes }) => bytes));
    from += size;
  };
  const code = new ReadableStream({
    start() { for (let i = 0; i < ahead; ++i) ask(); },
    async pull(controller) {
      let bytes;
      try {
        bytes = await parts.shift();
      } catch (error) {
        postMessage({ arrived: true });
        throw error;
      }
      if (bytes.byteLength) controller.enqueue(new Uint8Array(bytes));
      if (bytes.byteLength < size) {
        parts.length = 0;
        postMessage({ arrived: true });
        controller.close();
      } else {
        ask();
      }
    },
  });
  WebAssembly.compileStreaming(new Response(code, { headers: { "Content-Type": "application/wasm" } }))
    .then(module => ({ module }), error => ({ error: String(error) }))
    .then(result => {
      try {
        postMessage(result);
      } catch (error) {
        postMessage({ error: String(error) });
      }
    });
};`;
  const compilerScript = URL.createObjectURL(new Blob([COMPILER], { type: "text/javascript" }));
  let codeArrived = Promise.resolve();      // settles once the code on its way is all here
  function compiledElsewhere(address) {
    let arrived;
    codeArrived = new Promise(resolve => { arrived = resolve; });
    return new Promise((resolve, reject) => {
      const compiler = new Worker(compilerScript);
      const fail = reason => {
        compiler.terminate();
        arrived();
        reject(new TypeError("cannot compile " + address + ": " + reason));
      };
      compiler.onmessage = ({ data }) => {
        if (data.arrived) return arrived();
        if (!data.module) return fail(data.error);
        compiler.terminate();
        resolve(data.module);
      };
      compiler.onerror = event => fail(event.message);
      compiler.onmessageerror = () => fail("the compiled code did not reach the page");
      compiler.postMessage(address);
    });
  }
  // The player's compiled code, by address: fetched and compiled once per page, as soon as the
  // host names it (see flashBridge.prepare) or the player asks for it, whichever comes first.
  // Compiling the same code again in the process reuses what the engine has compiled.
  const CODE_HEADER = "X-Compiled-Code";
  const compiled = new Map();               // address -> promise of the WebAssembly.Module
  function compile(address) {
    if (!compiled.has(address)) {
      compiled.set(address, compiledElsewhere(new URL(address, location.href).href));
    }
    return compiled.get(address);
  }
  // The code a page before this one found, which the host names in the page.
  if (document.documentElement.dataset.playerCode) compile(document.documentElement.dataset.playerCode);
  const nativeInstantiateStreaming = WebAssembly.instantiateStreaming;
  WebAssembly.instantiateStreaming = async (source, imports) => {
    const response = await source;
    const address = response instanceof Response ? response.headers.get(CODE_HEADER) : null;
    if (!address) return nativeInstantiateStreaming(response, imports);
    const module = await compile(address);
    return { module, instance: await WebAssembly.instantiate(module, imports) };
  };
  function readFont(url) {
    if (!fonts.has(url.href)) fonts.set(url.href, read(url));
    return fonts.get(url.href);
  }
  // The player asks for its fonts once its code is compiled. Read meanwhile, they would slow the
  // code's own arrival; read after it, they arrive while its last part compiles.
  function readFontSoon(address) {
    codeArrived.then(() => readFont(new URL(address, location.href)).catch(() => {}));
  }
  // What a movie reads: an address on the page's scheme (beside the movie, whose address is its
  // path, or an absolute path as the movie named it) or a file: URL is the file at that path,
  // which the host reads for this page's movie by its rule; a part of it ("from", "size") too.
  function movieRead(url) {
    let path;
    try {
      path = decodeURIComponent(url.pathname);
    } catch (error) {
      return Promise.reject(new TypeError("Failed to fetch " + url.href));
    }
    if (!host) return Promise.reject(new TypeError("Failed to fetch " + url.href));
    // Percent-encoded throughout: the host reads a "+" as itself, not as a space.
    let address = "/file?token=" + encodeURIComponent(host.token) + "&path=" + encodeURIComponent(path);
    for (const key of ["from", "size"])
      if (url.searchParams.has(key)) address += "&" + key + "=" + encodeURIComponent(url.searchParams.get(key));
    return request(address).then(({ bytes, type }) => {
      const response = new Response(bytes, { headers: { "Content-Type": type || "application/octet-stream" } });
      Object.defineProperty(response, "url", { value: url.href });   // the address the player asked for
      return response;
    });
  }
  window.fetch = function (input, init) {
    const url = new URL(input instanceof Request ? input.url : String(input), location.href);
    const ours = url.protocol === location.protocol && url.host === location.host;
    if ((!ours && url.protocol !== "file:") || (init && init.method && init.method !== "GET"))
      return nativeFetch(input, init);
    if (url.protocol === "file:") return movieRead(url);
    if (url.pathname.startsWith("/fonts/")) {
      // The player only reads a font's bytes; a Response would copy megabytes for every movie.
      return readFont(url).then(({ bytes }) =>
        ({ ok: true, status: 200, url: url.href, arrayBuffer: () => Promise.resolve(bytes) }));
    }
    if (url.pathname.startsWith("/ruffle/") && url.pathname.endsWith(".wasm")) {
      // The player hands this to WebAssembly.instantiateStreaming (above), which takes the
      // page's compiled code named in its header; the body is empty. Once it is compiled, the
      // host has the other pages compile it too, and the engine hands them what it compiled.
      compile(url.href).then(() => toHost("playerCode", url.href), () => {});
      const response = new Response(new Uint8Array(0), { headers: { "Content-Type": "application/wasm",
                                                                     [CODE_HEADER]: url.href } });
      Object.defineProperty(response, "url", { value: url.href });
      return Promise.resolve(response);
    }
    return movieRead(url);
  };

  // ---- the host ----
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

  // ---- frames ----
  // The player runs on animation frames and draws every frame of a movie anew, also when
  // nothing has changed. Here it runs at the movie's frame rate, and what a frame draws on the
  // page's canvas is recorded and drawn only when it differs from what the canvas shows (and no
  // other canvas, such as a picture the movie draws, has changed since). A frame that reads or
  // resizes the page's canvas, draws on another canvas, or changes a path or gradient it has
  // drawn, draws what it recorded and the rest at once, in the same order.
  // A movie whose picture has not changed for a second, with no sound playing, is at rest: it
  // runs four frames a second (their time is made up), until its picture changes, a sound
  // starts, the learner touches it or the host calls it. Still for three seconds it sleeps: one
  // frame a second, and its sound output suspended (the player would go on mixing silence); a
  // sound the movie starts by itself while nothing else changes is heard once something wakes it.
  // A movie that changes now and then stays at rest, its changes at most a quarter second late.
  const frames = (() => {
    const REST_AFTER_MS = 1000, REST_MS = 250, SLEEP_AFTER_MS = 3000, SLEEP_MS = 1000;
    const counts = { drawn: 0, kept: 0 };
    const shown = new WeakMap();         // page canvas -> the recording it shows, and when
    let otherCanvases = 0;               // how often other canvases were drawn on between frames
    let recording = null;                // the frame's calls: [target, function, arguments]...
    let used = null;                     // the objects they refer to
    const drawnWith = new WeakSet();     // every object a recording has referred to
    let interval = 0, due = 0, decided = -1;
    let stillSince = Infinity;           // when the picture last changed, while it stays
    let soundingUntil = 0;
    const atRest = now => now - stillSince >= REST_AFTER_MS && now >= soundingUntil;
    const asleep = now => now - stillSince >= SLEEP_AFTER_MS && now >= soundingUntil;

    const Context = CanvasRenderingContext2D.prototype;
    const onPage = target => !(target instanceof CanvasRenderingContext2D) || target.canvas.isConnected;
    const canvasOf = entries => entries.find(([target]) => target instanceof CanvasRenderingContext2D)?.[0].canvas;

    function flush() {
      const entries = recording;
      recording = null;
      used = null;
      stillSince = Infinity;
      for (const [target, call, args] of entries) call.apply(target, args);
      const canvas = canvasOf(entries);
      if (canvas) shown.delete(canvas);
    }
    // Paths made anew for every frame (a clip, say) compare by how they were made: their
    // making's arguments, then each method and its arguments.
    const NativePath2D = window.Path2D;
    const recipes = new WeakMap();
    window.Path2D = class extends NativePath2D {
      constructor(...args) {
        super(...args);
        recipes.set(this, [args]);
      }
    };
    function sameValue(a, b) {
      // Pictures whose content may change with no call (an image loading, a video, pixels)
      // are never the same.
      if (a instanceof ImageData || a instanceof HTMLImageElement || a instanceof HTMLVideoElement) return false;
      if (a === b) return true;
      if (Array.isArray(a) && Array.isArray(b)) return a.length === b.length && a.every((v, i) => sameValue(v, b[i]));
      if (a instanceof DOMMatrixReadOnly && b instanceof DOMMatrixReadOnly)
        return a.a === b.a && a.b === b.b && a.c === b.c && a.d === b.d && a.e === b.e && a.f === b.f;
      if (a instanceof NativePath2D && b instanceof NativePath2D)
        return recipes.has(a) && recipes.has(b) && sameValue(recipes.get(a), recipes.get(b));
      return false;
    }
    function same(entries, before) {
      return !!before && before.otherCanvases === otherCanvases && entries.length === before.entries.length &&
             entries.every(([target, call, args], i) => {
               const [t, c, a] = before.entries[i];
               return target === t && call === c && sameValue(args, a);
             });
    }
    // Between frames, drawing on the page's canvas makes it show something else; on another
    // canvas, it changes what a frame may draw.
    function drawnOutsideFrames(target) {
      if (target instanceof CanvasRenderingContext2D && target.canvas.isConnected) shown.delete(target.canvas);
      else ++otherCanvases;
    }
    // Calls that only draw or set the drawing state are recorded on the page's canvas.
    function recorded(prototype, name) {
      const native = prototype[name];
      prototype[name] = function (...args) {
        if (recording && onPage(this)) {
          recording.push([this, native, args]);
          for (const arg of args) if (typeof arg === "object" && arg !== null) used.add(arg), drawnWith.add(arg);
          return undefined;
        }
        if (recording) flush(); else drawnOutsideFrames(this);
        return native.apply(this, args);
      };
    }
    // Anything else first draws what the frame has recorded.
    function drawsFirst(prototype, name) {
      const native = prototype[name];
      prototype[name] = function (...args) {
        if (recording && onPage(this)) flush();
        return native.apply(this, args);
      };
    }
    // A path or gradient changed after a frame drew with it: that frame, now or later, draws
    // something else.
    function changing(object) {
      if (recording && used.has(object)) flush();
      else if (!recording && drawnWith.has(object)) ++otherCanvases;
    }
    const drawing = new Set([
      "save", "restore", "scale", "rotate", "translate", "transform", "setTransform", "resetTransform", "clearRect",
      "fillRect", "strokeRect", "beginPath", "closePath", "moveTo", "lineTo", "bezierCurveTo", "quadraticCurveTo",
      "arc", "arcTo", "ellipse", "rect", "roundRect", "fill", "stroke", "clip", "drawImage", "putImageData",
      "setLineDash", "fillText", "strokeText"]);
    const making = new Set(["createLinearGradient", "createRadialGradient", "createConicGradient", "createPattern",
                            "createImageData"]);
    for (const name of Object.getOwnPropertyNames(Context)) {
      const property = Object.getOwnPropertyDescriptor(Context, name);
      if (name === "constructor" || name === "canvas" || making.has(name)) continue;
      if (typeof property.value === "function") {
        if (drawing.has(name)) recorded(Context, name); else drawsFirst(Context, name);
      } else if (property.set) {
        Object.defineProperty(Context, name, {
          configurable: true,
          enumerable: property.enumerable,
          get() {
            if (recording && onPage(this)) flush();
            return property.get.call(this);
          },
          set(value) {
            if (recording && onPage(this)) {
              recording.push([this, property.set, [value]]);
              if (typeof value === "object" && value !== null) used.add(value), drawnWith.add(value);
              return;
            }
            if (recording) flush(); else drawnOutsideFrames(this);
            property.set.call(this, value);
          },
        });
      }
    }
    recorded(CanvasPattern.prototype, "setTransform");
    // The player's offscreen canvases (pictures it draws once and shows many times).
    const Offscreen = OffscreenCanvasRenderingContext2D.prototype;
    for (const name of Object.getOwnPropertyNames(Offscreen)) {
      const property = Object.getOwnPropertyDescriptor(Offscreen, name);
      if (name === "constructor" || name === "canvas" || making.has(name)) continue;
      const before = () => { if (recording) flush(); else ++otherCanvases; };
      if (typeof property.value === "function") {
        Offscreen[name] = function (...args) {
          if (drawing.has(name)) before();
          return property.value.apply(this, args);
        };
      } else if (property.set) {
        Object.defineProperty(Offscreen, name, { configurable: true, enumerable: property.enumerable, get: property.get,
                                                 set(value) { before(); property.set.call(this, value); } });
      }
    }
    for (const name of Object.getOwnPropertyNames(NativePath2D.prototype)) {
      if (name === "constructor") continue;
      const native = NativePath2D.prototype[name];
      NativePath2D.prototype[name] = function (...args) {
        changing(this);
        recipes.get(this)?.push(name, args);
        return native.apply(this, args);
      };
    }
    const addColorStop = CanvasGradient.prototype.addColorStop;
    CanvasGradient.prototype.addColorStop = function (...args) {
      changing(this);
      return addColorStop.apply(this, args);
    };
    for (const name of ["width", "height"]) {
      const property = Object.getOwnPropertyDescriptor(HTMLCanvasElement.prototype, name);
      Object.defineProperty(HTMLCanvasElement.prototype, name, {
        configurable: true,
        enumerable: property.enumerable,
        get: property.get,
        set(value) {
          if (this.isConnected) {
            if (recording) flush();
            shown.delete(this);
          }
          property.set.call(this, value);
        },
      });
    }

    // One frame of the player: its drawing is recorded, then drawn if it changed anything.
    function run(callback, time) {
      recording = [];
      used = new Set();
      try {
        callback(time);
      } finally {
        const entries = recording;
        recording = null;
        used = null;
        if (entries && entries.length) {
          const canvas = canvasOf(entries);
          if (canvas && same(entries, shown.get(canvas))) {
            ++counts.kept;
            stillSince = Math.min(stillSince, time);
            if (asleep(time)) quiet();
          } else {
            for (const [target, call, args] of entries) call.apply(target, args);
            if (canvas) shown.set(canvas, { entries, otherCanvases });
            ++counts.drawn;
            stillSince = Infinity;
            sound();
          }
        }
      }
    }
    const nativeRequest = window.requestAnimationFrame.bind(window);
    const nativeCancel = window.cancelAnimationFrame.bind(window);
    const waiting = new Map();           // our frame request -> the engine's timer or frame request
    let nextRequest = 1;
    window.requestAnimationFrame = callback => {
      const request = nextRequest++;
      const step = time => {
        if (time !== decided && interval) {  // requests of one animation frame make one movie frame
          decided = time;
          const length = Math.max(interval, asleep(time) ? SLEEP_MS : atRest(time) ? REST_MS : 0);
          due = time - due > length ? time + length : due + length;
        }
        waiting.delete(request);
        run(callback, time);
      };
      const frame = () => waiting.set(request, { frame: nativeRequest(step) });
      // Until shortly before the movie's next frame is due, a timer waits: animation frames
      // asked for meanwhile would keep the engine making frames for nothing. At rest the timer
      // runs the frame itself, which then draws nothing.
      const early = due - performance.now() - 8;
      if (interval && early > 0) {
        const rest = atRest(performance.now());
        waiting.set(request, { timer: setTimeout(rest ? () => step(performance.now()) : frame, rest ? early + 8 : early),
                               resume: frame });
      } else {
        frame();
      }
      return request;
    };
    window.cancelAnimationFrame = request => {
      const handle = waiting.get(request);
      if (!handle) return;
      if ("timer" in handle) clearTimeout(handle.timer); else nativeCancel(handle.frame);
      waiting.delete(request);
    };
    // The movie's next frame comes at once, and its sound output runs.
    function wake() {
      stillSince = Infinity;
      due = 0;
      sound();
      for (const [request, handle] of waiting) {
        if (!("timer" in handle)) continue;
        clearTimeout(handle.timer);
        waiting.delete(request);
        handle.resume();
      }
    }
    for (const type of ["pointerdown", "pointermove", "pointerup", "keydown", "keyup", "wheel", "focus"])
      window.addEventListener(type, wake, { capture: true, passive: true });
    // The player's sound goes out in the larger portions meant for playback rather than the
    // small ones of games: the movies' sounds come a little later and cost far fewer wake-ups.
    const NativeAudioContext = window.AudioContext;
    const contexts = new Set();          // the players' sound outputs
    const quieted = new Set();           // those suspended here while their movie rests
    window.AudioContext = class extends NativeAudioContext {
      constructor(options) {
        super({ latencyHint: "playback", ...options });
        contexts.add(this);
      }
    };
    // What the player suspends or resumes itself (a stopped movie's sound) stays so.
    const nativeSuspend = NativeAudioContext.prototype.suspend, nativeResume = NativeAudioContext.prototype.resume;
    NativeAudioContext.prototype.suspend = function () {
      quieted.delete(this);
      return nativeSuspend.call(this);
    };
    NativeAudioContext.prototype.resume = function () {
      quieted.delete(this);
      return nativeResume.call(this);
    };
    function sound() {
      for (const context of quieted) nativeResume.call(context);
      quieted.clear();
    }
    function quiet() {
      for (const context of contexts) {
        if (context.state === "closed") contexts.delete(context);
        if (context.state !== "running" || quieted.has(context)) continue;
        quieted.add(context);
        nativeSuspend.call(context);
      }
    }
    // The player mixes its sounds a little ahead all the time, silence too: while something
    // sounds, no rest.
    const audible = buffer => {
      for (let channel = 0; channel < buffer.numberOfChannels; ++channel)
        if (buffer.getChannelData(channel).some(sample => sample !== 0)) return true;
      return false;
    };
    const nativeStart = AudioBufferSourceNode.prototype.start;
    AudioBufferSourceNode.prototype.start = function (when = 0, offset = 0, duration) {
      if (this.buffer && audible(this.buffer)) {
        const ahead = Math.max(0, when - this.context.currentTime);
        const length = duration ?? this.buffer.duration - offset;
        soundingUntil = Math.max(soundingUntil, performance.now() + (ahead + length) * 1000 + REST_MS);
        if (atRest(performance.now())) wake();
      }
      return nativeStart.apply(this, arguments);
    };
    return {
      // The movie's frames per second; 0: every animation frame.
      pace(rate) { interval = rate > 0 ? 1000 / rate : 0; },
      wake,
      // Frames drawn and kept, and sound outputs suspended at rest.
      counts: () => ({ ...counts, quiet: quieted.size }),
    };
  })();

  // Movies take the mouse and the keyboard. The player asks for gamepads on every frame, which
  // would keep the browser polling the devices many times a second.
  Navigator.prototype.getGamepads = function () { return []; };

  // ---- the movie ----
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
  }

  window.flashBridge = {
    // o: {url, flashVars, menu, background, deviceFont: {url, families}, serial}
    load(o) {
      this.clear();
      loadSerial = o.serial;
      menu = o.menu;
      if (document.hidden) hiddenMovie = o; else start(o);
    },
    // The address of the player's compiled code, which the page fetches and compiles now.
    prepare(address) { compile(address); },
    clear() {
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
})();
