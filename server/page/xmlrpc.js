// A small XML-RPC codec and caller: writes a methodCall, reads the answer with DOMParser, and
// turns a fault into a thrown XmlRpcFault. Every call carries the operator's Basic credentials and
// X-Requested-With, so a refused login comes back as a plain 401 the page shows itself.

// A number sent as <double> even when it has no fraction (an amount of 5 credits).
export class XmlRpcDouble {
  constructor(value) { this.value = Number(value); }
}

// A fault the server answered.
export class XmlRpcFault extends Error {
  constructor(code, text) {
    super(text);
    this.code = code;
  }
}

// The login or password was refused (HTTP 401).
export class LoginRefused extends Error {}

function escapeXml(text) {
  return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
}

function pad(number, width = 2) { return String(number).padStart(width, "0"); }

function encodeValue(value) {
  if (value instanceof XmlRpcDouble) {
    if (!Number.isFinite(value.value)) throw new TypeError("not a finite number");
    return `<value><double>${value.value}</double></value>`;
  }
  if (typeof value === "boolean") return `<value><boolean>${value ? 1 : 0}</boolean></value>`;
  if (typeof value === "number") {
    if (!Number.isFinite(value)) throw new TypeError("not a finite number");
    if (Number.isInteger(value) && value >= -2147483648 && value <= 2147483647) {
      return `<value><int>${value}</int></value>`;
    }
    return `<value><double>${value}</double></value>`;
  }
  if (typeof value === "string") return `<value><string>${escapeXml(value)}</string></value>`;
  if (value instanceof Date) {
    const d = value;
    const text = `${d.getUTCFullYear()}${pad(d.getUTCMonth() + 1)}${pad(d.getUTCDate())}T` +
      `${pad(d.getUTCHours())}:${pad(d.getUTCMinutes())}:${pad(d.getUTCSeconds())}`;
    return `<value><dateTime.iso8601>${text}</dateTime.iso8601></value>`;
  }
  if (Array.isArray(value)) {
    return `<value><array><data>${value.map(encodeValue).join("")}</data></array></value>`;
  }
  if (value && typeof value === "object") {
    const members = Object.entries(value).map(([name, member]) =>
      `<member><name>${escapeXml(name)}</name>${encodeValue(member)}</member>`);
    return `<value><struct>${members.join("")}</struct></value>`;
  }
  throw new TypeError(`cannot send a value of type ${typeof value}`);
}

export function encodeCall(method, params) {
  const encoded = params.map((param) => `<param>${encodeValue(param)}</param>`).join("");
  return `<?xml version="1.0"?>\n<methodCall><methodName>${escapeXml(method)}</methodName>` +
    `<params>${encoded}</params></methodCall>`;
}

function childElements(node) {
  return Array.from(node.childNodes).filter((child) => child.nodeType === Node.ELEMENT_NODE);
}

function onlyChild(node, name) {
  const found = childElements(node).find((child) => child.localName === name);
  if (!found) throw new Error(`answer without <${name}>`);
  return found;
}

// "20261213T15:04:05", with or without dashes, a fraction or a zone; no zone reads as UTC, the
// zone the server writes.
function parseDateTime(text) {
  const match = /^(\d{4})-?(\d{2})-?(\d{2})T(\d{2}):?(\d{2}):?(\d{2})(?:\.\d+)?(Z|[+-]\d{2}:?\d{2})?$/
    .exec(text.trim());
  if (!match) throw new Error(`unreadable date: ${text}`);
  const [, y, mo, d, h, mi, s, zone] = match;
  let ms = Date.UTC(+y, +mo - 1, +d, +h, +mi, +s);
  if (zone && zone !== "Z") {
    const sign = zone[0] === "-" ? -1 : 1;
    const digits = zone.slice(1).replace(":", "");
    ms -= sign * (Number(digits.slice(0, 2)) * 60 + Number(digits.slice(2))) * 60000;
  }
  return new Date(ms);
}

export function decodeValue(valueNode) {
  const typed = childElements(valueNode)[0];
  if (!typed) return valueNode.textContent;  // no type: a string
  const text = typed.textContent;
  switch (typed.localName) {
    case "string": return text;
    case "int": case "i4": case "i8": {
      if (!/^\s*[+-]?\d+\s*$/.test(text)) throw new Error(`unreadable integer: ${text}`);
      return Number.parseInt(text, 10);
    }
    case "double": {
      const number = Number(text.trim());
      if (text.trim() === "" || Number.isNaN(number)) throw new Error(`unreadable number: ${text}`);
      return number;
    }
    case "boolean": return text.trim() === "1";
    case "dateTime.iso8601": return parseDateTime(text);
    case "base64": return text.replace(/\s/g, "");
    case "nil": return null;
    case "array":
      return childElements(onlyChild(typed, "data")).map(decodeValue);
    case "struct": {
      const result = {};
      for (const member of childElements(typed)) {
        if (member.localName !== "member") continue;
        Object.defineProperty(result, onlyChild(member, "name").textContent,
          { value: decodeValue(onlyChild(member, "value")), enumerable: true, writable: true });
      }
      return result;
    }
    default: throw new Error(`unknown value type <${typed.localName}>`);
  }
}

// The value of a methodResponse, or a thrown XmlRpcFault.
export function decodeResponse(xmlText) {
  const doc = new DOMParser().parseFromString(xmlText, "text/xml");
  if (doc.getElementsByTagName("parsererror").length) throw new Error("unreadable answer");
  const root = doc.documentElement;
  if (root.localName !== "methodResponse") throw new Error("answer is not a methodResponse");
  const fault = childElements(root).find((child) => child.localName === "fault");
  if (fault) {
    const detail = decodeValue(onlyChild(fault, "value")) || {};
    throw new XmlRpcFault(detail.faultCode, String(detail.faultString ?? "fault"));
  }
  const param = onlyChild(onlyChild(root, "params"), "param");
  return decodeValue(onlyChild(param, "value"));
}

function basic(login, password) {
  const bytes = new TextEncoder().encode(`${login}:${password}`);
  let binary = "";
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return `Basic ${btoa(binary)}`;
}

// Calls method on the server the page came from, as login.
export async function call(credentials, method, params = []) {
  const response = await fetch("/RPC2", {
    method: "POST",
    credentials: "omit",
    cache: "no-store",
    headers: {
      "Content-Type": "text/xml",
      "Authorization": basic(credentials.login, credentials.password),
      "X-Requested-With": "XMLHttpRequest",
    },
    body: encodeCall(method, params),
  });
  if (response.status === 401) throw new LoginRefused();
  if (!response.ok) throw new Error(`HTTP ${response.status}`);
  return decodeResponse(await response.text());
}
