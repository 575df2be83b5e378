// The player's frames and sound output, paced by what the movie shows.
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
