// The external-interface XML that calls travel in, both ways.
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
