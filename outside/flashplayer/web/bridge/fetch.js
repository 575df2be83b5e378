// What the player and its movies read, on the control's own scheme.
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
// The movie is named by its token: the host of its own address, which what it names relative
// to itself keeps, else that of the movie loaded last. A movie taken away reads nothing more.
let movieToken = "";
function movieRead(url) {
  let path;
  try {
    path = decodeURIComponent(url.pathname);
  } catch (error) {
    return Promise.reject(new TypeError("Failed to fetch " + url.href));
  }
  if (!host) return Promise.reject(new TypeError("Failed to fetch " + url.href));
  // Percent-encoded throughout: the host reads a "+" as itself, not as a space.
  const movie = url.protocol === location.protocol && url.host !== location.host ? url.host : movieToken;
  let address = "/file?token=" + encodeURIComponent(host.token) + "&movie=" + encodeURIComponent(movie) +
                "&path=" + encodeURIComponent(path);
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
  const ourScheme = url.protocol === location.protocol;
  if ((!ourScheme && url.protocol !== "file:") || (init && init.method && init.method !== "GET"))
    return nativeFetch(input, init);
  if (!ourScheme || url.host !== location.host) return movieRead(url);  // file: or a movie's own address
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
