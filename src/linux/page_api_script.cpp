/*
 * Builds the scripts that give a web page its command API and give the native side a way back to
 * it. A key from new_bridge_key goes into both the main-world script and the isolated-world relay,
 * which meet through document events named from it and share a detached element. Calls to
 * window.orlenta.core.invoke go by fetch to the ipc scheme. After the first refusal they go, from
 * then on, through the relay to the message handler, and answers return on the element.
 * Application events take the reverse path, from page_api_event_script to the listeners registered
 * with event.listen.
 */
#include "linux/page_api_script.h"

#include "util/random_hex.h"

namespace orlenta::linux_platform {
namespace {

// The key only ever appears as the argument of the outer function, never in the text of
// a function the page can reach (a function's toString shows its own source).
std::string with_key(std::string_view script, std::string_view key) {
  // The script text is one parenthesized function expression, so appending a call with the key as
  // a string literal makes it run once when evaluated. Example: key ab turns (function (KEY)
  // {...}) into (function (KEY) {...})("ab"); followed by a newline.
  std::string out(script);
  out += "(\"";
  // The key goes in without escaping, so it must hold no double quote, backslash or line break.
  // Otherwise the literal ends early and the script does not parse.
  out += key;
  // The semicolon closes the statement, so a script written after this text, even one starting
  // with a parenthesis, is not read as a call on this one's result.
  out += "\");\n";
  return out;
}

// Calls go first as a POST to ipc://localhost/<command> (the Origin header names the
// calling frame). Where the page's content policy refuses that fetch, they go to the
// isolated-world relay, which alone can reach the message handler, over a private
// channel: a detached element that only the relay and this script hold, handed over at
// document start under event names made from the key. Rejections are the native side's
// error text (a string).
//
// Everything this script uses is taken before any script of the page runs, and what a call
// sends (command, arguments, headers, body) passes through no object the page could reach
// later, prototype lookups included: a page that replaces built-ins still sees none of it.
constexpr std::string_view kMainWorld = R"JS((function (KEY) {
  "use strict";
  if (window.orlenta) return;
  var FP = Function.prototype;
  var uncurry = FP.bind.bind(FP.call);
  var callFn = uncurry(FP.call), applyFn = uncurry(FP.apply);
  var hasInstance = uncurry(FP[Symbol.hasInstance]);
  var create = Object.create, keysOf = Object.keys, getProto = Object.getPrototypeOf;
  var defineProperty = Object.defineProperty, freeze = Object.freeze;
  var getDescriptor = Object.getOwnPropertyDescriptor;
  var hasOwn = uncurry(Object.prototype.hasOwnProperty);
  var ObjectProto = Object.prototype, ArrayProto = Array.prototype, isArray = Array.isArray;
  var isFiniteNumber = Number.isFinite, StringCtor = String, TypeErr = TypeError;
  var PromiseCtor = Promise, promiseThen = uncurry(Promise.prototype.then);
  var rejected = Promise.reject.bind(Promise), resolved = Promise.resolve.bind(Promise);
  var stringify = JSON.stringify, parse = JSON.parse;
  var toLower = uncurry(String.prototype.toLowerCase), fromCharCode = String.fromCharCode;
  var btoaFn = window.btoa.bind(window), later = window.setTimeout.bind(window);
  var encodeComponent = encodeURIComponent;
  var ArrayBufferCtor = ArrayBuffer, isView = ArrayBuffer.isView, Uint8 = Uint8Array;
  var DataViewCtor = DataView, TypedProto = getProto(Uint8Array.prototype);
  function getter(proto, name) { return uncurry(getDescriptor(proto, name).get); }
  var typedBuffer = getter(TypedProto, "buffer"), typedOffset = getter(TypedProto, "byteOffset");
  var typedLength = getter(TypedProto, "byteLength");
  var viewBuffer = getter(DataView.prototype, "buffer"), viewOffset = getter(DataView.prototype, "byteOffset");
  var viewLength = getter(DataView.prototype, "byteLength");
  var HeadersCtor = window.Headers, headersForEach = HeadersCtor && uncurry(HeadersCtor.prototype.forEach);
  var ResponseCtor = window.Response;
  var responseOk = ResponseCtor && getter(ResponseCtor.prototype, "ok");
  var responseText = ResponseCtor && uncurry(ResponseCtor.prototype.text);
  var addListener = uncurry(EventTarget.prototype.addEventListener);
  var removeListener = uncurry(EventTarget.prototype.removeEventListener);
  var dispatch = uncurry(EventTarget.prototype.dispatchEvent);
  var detailOf = getter(CustomEvent.prototype, "detail");
  var relatedTargetOf = getter(MouseEvent.prototype, "relatedTarget");
  var CustomEv = CustomEvent, EventCtor = Event;
  var fetchFn = window.fetch ? window.fetch.bind(window) : null;
  var doc = document;
  var pending = create(null), listeners = create(null);
  var nextCall = 1, nextListener = 1, useRelay = false, channel = null;

  function record(key, value) { var r = create(null); r[key] = value; return r; }
  function errorText(e) {
    if (typeof e === "string") return e;
    if (e && typeof e.message === "string") return e.message;
    return StringCtor(e);
  }
  // JSON text of plain data, without the lookups JSON.stringify makes (toJSON on every
  // object), which a page could answer from Object.prototype.
  function encode(value, stack) {
    if (value === null) return "null";
    switch (typeof value) {
      case "string": return stringify(value);
      case "number": return isFiniteNumber(value) ? stringify(value) : "null";
      case "boolean": return value ? "true" : "false";
      case "object": break;
      case "bigint": return stringify(value);
      default: return undefined;
    }
    var proto = getProto(value), list = isArray(value) && proto === ArrayProto;
    if (!list && proto !== ObjectProto && proto !== null) return stringify(value);  // dates and such
    if (hasOwn(value, "toJSON") && typeof value.toJSON === "function")
      return encode(callFn(value.toJSON, value, ""), stack);
    for (var s = 0; s < stack.n; s++)
      if (stack[s] === value) throw new TypeErr("JSON.stringify cannot serialize cyclic structures.");
    stack[stack.n++] = value;
    var out, i, item, first = true;
    if (list) {
      out = "[";
      for (i = 0; i < value.length; i++) {
        item = encode(value[i], stack);
        out += (i ? "," : "") + (item === undefined ? "null" : item);
      }
      out += "]";
    } else {
      var keys = keysOf(value);
      out = "{";
      for (i = 0; i < keys.length; i++) {
        item = encode(value[keys[i]], stack);
        if (item === undefined) continue;
        out += (first ? "" : ",") + stringify(keys[i]) + ":" + item;
        first = false;
      }
      out += "}";
    }
    stack[--stack.n] = undefined;
    return out;
  }
  function payloadOf(args) {
    if (hasInstance(ArrayBufferCtor, args)) return record("bytes", new Uint8(args));
    if (isView(args)) {
      var dv = hasInstance(DataViewCtor, args);
      return record("bytes", dv ? new Uint8(viewBuffer(args), viewOffset(args), viewLength(args))
                                : new Uint8(typedBuffer(args), typedOffset(args), typedLength(args)));
    }
    var stack = create(null);
    stack.n = 0;
    return record("text", args === undefined ? "{}" : encode(args, stack));
  }
  function headersOf(options) {
    var out = create(null), h = options && options.headers, names, i;
    if (!h) return out;
    if (HeadersCtor && hasInstance(HeadersCtor, h)) {
      headersForEach(h, function (v, k) { out[toLower(k)] = StringCtor(v); });
    } else {
      names = keysOf(h);
      for (i = 0; i < names.length; i++) out[toLower(names[i])] = StringCtor(h[names[i]]);
    }
    return out;
  }
  function encodeHeaders(headers) {
    var names = keysOf(headers), out = "{";
    for (var i = 0; i < names.length; i++)
      out += (i ? "," : "") + stringify(names[i]) + ":" + stringify(headers[names[i]]);
    return out + "}";
  }
  function base64(bytes) {
    var s = "", total = typedLength(bytes), buffer = typedBuffer(bytes), start = typedOffset(bytes);
    for (var i = 0; i < total; i += 0x8000) {
      var n = total - i < 0x8000 ? total - i : 0x8000, part = new Uint8(buffer, start + i, n);
      // An own length, so that reading it asks nothing of the prototype.
      defineProperty(part, "length", record("value", n));
      s += applyFn(fromCharCode, null, part);
    }
    return btoaFn(s);
  }
  // Reactions are added with the captured `then` on a promise whose constructor is its own
  // property, and settle the caller's promise directly: no lookup the page could answer.
  function after(promise, fulfilled, failed) {
    defineProperty(promise, "constructor", record("value", PromiseCtor));
    promiseThen(promise, fulfilled, failed);
  }
  function viaScheme(cmd, payload, headers, resolve, reject, refused) {
    var h = create(null), names = keysOf(headers), init = create(null);
    for (var i = 0; i < names.length; i++) h[names[i]] = headers[names[i]];
    h["content-type"] = payload.bytes ? "application/octet-stream" : "text/plain;charset=UTF-8";
    init.method = "POST";
    init.body = payload.bytes || payload.text;
    init.headers = h;
    init.cache = "no-store";
    after(fetchFn("ipc://localhost/" + encodeComponent(cmd), init), function (response) {
      after(responseText(response), function (text) {
        if (!responseOk(response)) return reject(StringCtor(text));
        var value;
        try { value = parse(text); } catch (e) { return reject(errorText(e)); }
        resolve(value);
      }, function (e) { reject(errorText(e)); });
    }, refused);
  }
  function viaRelay(cmd, payload, headers, resolve, reject) {
    if (!channel) return reject("the command relay is unavailable");
    var id = nextCall++, entry = create(null);
    entry.resolve = resolve;
    entry.reject = reject;
    pending[id] = entry;
    var message = "{\"id\":" + id + ",\"cmd\":" + stringify(cmd) + ",\"headers\":" +
        encodeHeaders(headers) + ",\"bytes\":" + (payload.bytes ? "true" : "false") + ",\"body\":" +
        stringify(payload.bytes ? base64(payload.bytes) : payload.text === undefined ? "" : payload.text) + "}";
    dispatch(channel, new CustomEv("request", record("detail", message)));
  }
  function onAnswer(event) {
    var m;
    try { m = parse(detailOf(event)); } catch (e) { return; }
    var p = m && pending[m.id];
    if (!p) return;
    delete pending[m.id];
    if (m.ok) {
      var value;
      try { value = parse(m.value); } catch (e) { p.reject(errorText(e)); return; }
      p.resolve(value);
    } else {
      p.reject(StringCtor(m.error));
    }
  }
  function deliver(name, payload) {
    var m = listeners[name];
    if (!m) return;
    var ids = keysOf(m);
    for (var i = 0; i < ids.length; i++) {
      var handler = m[ids[i]];
      if (!handler) continue;
      try { handler({ event: name, id: +ids[i], payload: payload }); }
      catch (e) { later(function () { throw e; }); }
    }
  }
  function onEvent(event) {
    var m;
    try { m = parse(detailOf(event)); } catch (e) { return; }
    if (m && typeof m.event === "string") deliver(m.event, m.payload);
  }

  // Whichever of the two scripts runs second completes the handover.
  var OFFER = "orlenta-offer-" + KEY;
  function onOffer(event) {
    var node = relatedTargetOf(event);
    if (channel || !node) return;
    channel = node;
    removeListener(doc, OFFER, onOffer, true);
    addListener(channel, "answer", onAnswer);
    addListener(channel, "event", onEvent);
  }
  addListener(doc, OFFER, onOffer, true);
  dispatch(doc, new EventCtor("orlenta-hello-" + KEY));

  function invoke(cmd, args, options) {
    var payload, headers;
    try {
      payload = payloadOf(args);
      headers = headersOf(options);
      cmd = StringCtor(cmd);
    } catch (e) {
      return rejected(errorText(e));
    }
    return new PromiseCtor(function (resolve, reject) {
      if (useRelay || !fetchFn) return viaRelay(cmd, payload, headers, resolve, reject);
      viaScheme(cmd, payload, headers, resolve, reject, function () {
        // The request never left the page (its content policy refused it).
        useRelay = true;
        viaRelay(cmd, payload, headers, resolve, reject);
      });
    });
  }
  function listen(name, handler) {
    var id = nextListener++;
    if (!listeners[name]) listeners[name] = create(null);
    listeners[name][id] = handler;
    return resolved(function unlisten() {
      var m = listeners[name];
      if (m) delete m[id];
    });
  }
  // A window the page opens is told to the native side (through the relay) before the engine
  // asks about it, so that the user's click that opens it counts for it.
  var openFn = window.open, URLCtor = URL, hrefOf = getter(URL.prototype, "href");
  var baseOf = getter(Node.prototype, "baseURI");
  if (typeof openFn === "function") {
    defineProperty(window, "open", { writable: true, enumerable: true, configurable: true, value: function open() {
      if (channel) {
        try {
          var url = arguments[0];
          var address = url === undefined || url === "" ? "about:blank" : hrefOf(new URLCtor(StringCtor(url), baseOf(doc)));
          dispatch(channel, new CustomEv("opening", record("detail", address)));
        } catch (e) {}
      }
      return applyFn(openFn, window, arguments);
    } });
  }
  // The page's own steps through the window's history are told the same way, before the
  // engine asks about them: a frame's steps go through a history object of its own, never this.
  var HistoryProto = window.History && History.prototype;
  function toInt32(value) { try { return value | 0; } catch (e) { return 0; } }
  // `steps`: how far, as history.go counts them (none: a reload, which is no step).
  function stepping(steps) {
    if (!channel || !steps) return;
    try { dispatch(channel, new CustomEv("stepping", record("detail", StringCtor(steps)))); } catch (e) {}
  }
  if (HistoryProto && typeof HistoryProto.go === "function") {
    var historyBack = HistoryProto.back, historyForward = HistoryProto.forward, historyGo = HistoryProto.go;
    var method = function (value) { return { writable: true, enumerable: true, configurable: true, value: value }; };
    defineProperty(HistoryProto, "back", method(function back() { stepping(-1); return applyFn(historyBack, this, arguments); }));
    defineProperty(HistoryProto, "forward",
                   method(function forward() { stepping(1); return applyFn(historyForward, this, arguments); }));
    defineProperty(HistoryProto, "go", method(function go(delta) {
      stepping(toInt32(delta));
      return applyFn(historyGo, this, arguments);
    }));
  }
  // The engine's navigation API is switched on for the native side's watch (in its own world)
  // only; the page goes on seeing an engine without it.
  var navigationNames = ["navigation", "Navigation", "NavigateEvent", "NavigationActivation",
    "NavigationCurrentEntryChangeEvent", "NavigationDestination", "NavigationHistoryEntry",
    "NavigationPrecommitController", "NavigationTransition"];
  for (var n = 0; n < navigationNames.length; n++) {
    try { delete window[navigationNames[n]]; } catch (e) {}
  }

  var api = freeze({ core: freeze({ invoke: invoke }), event: freeze({ listen: listen }) });
  defineProperty(window, "orlenta", { value: api, writable: false, configurable: false });
}))JS";

// Runs in an isolated world of the top frame only, so the message handler is reachable
// from nothing else; it reads the frame's origin itself. Its channel element is never
// attached to the document, so events on it reach no script of the page.
constexpr std::string_view kRelay = R"JS((function (KEY) {
  "use strict";
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers && handlers.orlentaIpc;
  if (!handler) return;
  var channel = document.createElement("div");
  function send(type, detail) { channel.dispatchEvent(new CustomEvent(type, { detail: detail })); }
  function offer() {
    document.dispatchEvent(new MouseEvent("orlenta-offer-" + KEY, { relatedTarget: channel }));
  }
  channel.addEventListener("request", function (event) {
    var m;
    try { m = JSON.parse(event.detail); } catch (e) { return; }
    if (!m || typeof m.cmd !== "string") return;
    var message = JSON.stringify({
      cmd: m.cmd, headers: m.headers || {}, body: typeof m.body === "string" ? m.body : "",
      bytes: !!m.bytes, origin: self.origin, url: location.href
    });
    handler.postMessage(message).then(function (value) {
      send("answer", JSON.stringify({ id: m.id, ok: true, value: value }));
    }, function (e) {
      send("answer", JSON.stringify({ id: m.id, ok: false,
          error: typeof e === "string" ? e : (e && e.message !== undefined ? e.message : String(e)) }));
    });
  });
  // The application's events reach the page API's listeners the same way.
  window.__orlentaDeliver = function (detail) { send("event", detail); };
  channel.addEventListener("stepping", function (event) {
    if (typeof window.__orlentaStepping === "function") window.__orlentaStepping(event.detail);
  });
  // The page's window.open, for the watch script of this world.
  channel.addEventListener("opening", function (event) {
    if (typeof window.__orlentaOpening === "function") window.__orlentaOpening(event.detail);
  });
  document.addEventListener("orlenta-hello-" + KEY, offer, true);
  offer();
}))JS";

}  // namespace

// Both scripts of one web view must be built from the same key, because the events that hand the
// channel over are named orlenta-hello- and orlenta-offer- followed by it. The main world listens
// for the offer and then announces hello; the relay offers at once and again on every hello, so
// whichever script runs second completes the handover. With keys that differ, the channel stays
// unset. Once the scheme path is refused, every call then rejects with the relay-unavailable text.
std::string new_bridge_key() { return random_hex(16); }

// Arguments become the request body. An ArrayBuffer or any view is sent as its bytes: octet-stream
// over the scheme, base64 over the relay. Undefined becomes {}, and other values become JSON built
// by a walk that calls only own toJSON functions and rejects on cycles. Header names are
// lower-cased, and over the scheme a caller's content-type is replaced. A response that is not OK
// rejects with its text; an OK one resolves with its parsed JSON.
std::string page_api_main_world_script(std::string_view key) { return with_key(kMainWorld, key); }
// The relay does nothing where the orlentaIpc message handler is absent, which leaves the page API
// only the scheme path. A request reaches the handler with the frame's origin and address added,
// and its result or error text returns as an answer event carrying the call's id, which the main
// world matches against its pending calls. The main world's window.open and its history back,
// forward and go first report the target address or the step count on the channel. The relay then
// passes these to __orlentaOpening and __orlentaStepping when those exist.
std::string page_api_relay_script(std::string_view key) { return with_key(kRelay, key); }

// Returns script text for the relay's world. Its __orlentaDeliver dispatches an event on the
// channel, and the main world parses it and calls every listener registered for that event name
// with the event, the listener id and the payload. A listener that throws does not stop the rest,
// because its exception is rethrown later from a timer. Details whose event is not a string are
// dropped.
std::string page_api_event_script(const std::string& event, const Json& payload) {
  // Produces compact JSON, with non-ASCII characters written as escapes and invalid UTF-8 replaced
  // instead of throwing, so any payload yields a script. Example: event x with payload 1 gives
  // {"event":"x","payload":1}.
  const std::string detail =
      Json{{"event", event}, {"payload", payload}}.dump(-1, ' ', true, Json::error_handler_t::replace);
  // Dumping that JSON text again as a JSON string turns it into a quoted literal with its quotes
  // and backslashes escaped, which JavaScript reads back as the same text. The example becomes
  // "{\"event\":\"x\",\"payload\":1}", and the main world parses it once more on arrival.
  const std::string literal = Json(detail).dump(-1, ' ', true, Json::error_handler_t::replace);
  // The guard makes the script do nothing in a world where the relay never defined
  // __orlentaDeliver, as when the message handler was absent. The event is then lost, not queued.
  return "window.__orlentaDeliver&&window.__orlentaDeliver(" + literal + ");";
}

}  // namespace orlenta::linux_platform
