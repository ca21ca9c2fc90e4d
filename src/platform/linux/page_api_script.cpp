/*
 * Holds the two scripts injected into the Linux web views' pages. The main-world script defines a
 * frozen, non-configurable window.orlenta with core.invoke and event.listen. It also defines
 * __deliver, through which pushed events reach listeners by name. Relay calls and their answers
 * are paired by a numeric id kept in a pending map. Once one scheme call fails with an error that
 * is not a string, useRelay stays set, and every later call skips fetch for the life of the page.
 */
#include "platform/linux/page_api_script.h"

namespace orlenta::linux_platform {

// Calls go first as a POST to ipc://localhost/<command> (the Origin header names the
// calling frame). Where the page's content policy refuses that fetch, they go through a
// DOM event to the isolated-world relay, which alone can reach the message handler.
// Rejections are the native side's error text (a string).
std::string_view page_api_main_world_script() {
  // Globals such as fetch, dispatchEvent, CustomEvent, JSON and btoa are captured at injection, so
  // later page changes to them do not reach the bridge. The window.orlenta check makes a second
  // injection do nothing. An ArrayBuffer or typed view is sent as bytes. The relay base64-encodes
  // those bytes in 0x8000-byte chunks so that fromCharCode.apply is never given too many
  // arguments. Any other argument is sent as JSON text, and undefined is sent as "{}". An
  // exception thrown by a listener is rethrown from setTimeout, so the remaining listeners still
  // run.
  return R"JS((function () {
  "use strict";
  if (window.orlenta) return;
  var REQUEST = "__orlenta-bridge-request", RESPONSE = "__orlenta-bridge-response";
  var doc = document, fetchFn = window.fetch ? window.fetch.bind(window) : null;
  var addListener = EventTarget.prototype.addEventListener;
  var dispatch = EventTarget.prototype.dispatchEvent;
  var CustomEv = window.CustomEvent, stringify = JSON.stringify, parse = JSON.parse;
  var btoaFn = window.btoa.bind(window), fromCharCode = String.fromCharCode;
  var pending = new Map(), listeners = new Map();
  var nextCall = 1, nextListener = 1, useRelay = false;

  function errorText(e) {
    if (typeof e === "string") return e;
    if (e && typeof e.message === "string") return e.message;
    return String(e);
  }
  function payloadOf(args) {
    if (args instanceof ArrayBuffer) return { bytes: new Uint8Array(args) };
    if (ArrayBuffer.isView(args))
      return { bytes: new Uint8Array(args.buffer, args.byteOffset, args.byteLength) };
    return { text: args === undefined ? "{}" : stringify(args) };
  }
  function headersOf(options) {
    var out = {}, h = options && options.headers;
    if (!h) return out;
    if (typeof Headers !== "undefined" && h instanceof Headers) {
      h.forEach(function (v, k) { out[k.toLowerCase()] = String(v); });
    } else {
      Object.keys(h).forEach(function (k) { out[k.toLowerCase()] = String(h[k]); });
    }
    return out;
  }
  function base64(bytes) {
    var s = "";
    for (var i = 0; i < bytes.length; i += 0x8000)
      s += fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoaFn(s);
  }
  function viaScheme(cmd, payload, headers) {
    var h = {};
    Object.keys(headers).forEach(function (k) { h[k] = headers[k]; });
    h["content-type"] = payload.bytes ? "application/octet-stream" : "text/plain;charset=UTF-8";
    return fetchFn("ipc://localhost/" + encodeURIComponent(cmd), {
      method: "POST", body: payload.bytes || payload.text, headers: h, cache: "no-store"
    }).then(function (response) {
      return response.text().then(function (text) {
        if (response.ok) return parse(text);
        throw String(text);
      });
    });
  }
  function viaRelay(cmd, payload, headers) {
    return new Promise(function (resolve, reject) {
      var id = nextCall++;
      pending.set(id, { resolve: resolve, reject: reject });
      var message = { id: id, cmd: cmd, headers: headers, bytes: !!payload.bytes,
                      body: payload.bytes ? base64(payload.bytes) : payload.text };
      dispatch.call(doc, new CustomEv(REQUEST, { detail: stringify(message) }));
    });
  }
  addListener.call(doc, RESPONSE, function (event) {
    var m;
    try { m = parse(event.detail); } catch (e) { return; }
    var p = m && pending.get(m.id);
    if (!p) return;
    pending.delete(m.id);
    if (m.ok) {
      try { p.resolve(parse(m.value)); } catch (e) { p.reject(errorText(e)); }
    } else {
      p.reject(String(m.error));
    }
  });

  function invoke(cmd, args, options) {
    var payload, headers;
    try {
      payload = payloadOf(args);
      headers = headersOf(options);
    } catch (e) {
      return Promise.reject(errorText(e));
    }
    cmd = String(cmd);
    if (useRelay || !fetchFn) return viaRelay(cmd, payload, headers);
    return viaScheme(cmd, payload, headers).catch(function (e) {
      if (typeof e === "string") throw e;
      // The request never left the page (its content policy refused it).
      useRelay = true;
      return viaRelay(cmd, payload, headers);
    });
  }
  function listen(name, handler) {
    var id = nextListener++;
    if (!listeners.has(name)) listeners.set(name, new Map());
    listeners.get(name).set(id, handler);
    return Promise.resolve(function unlisten() {
      var m = listeners.get(name);
      if (m) m.delete(id);
    });
  }
  function deliver(name, payload) {
    var m = listeners.get(name);
    if (!m) return;
    Array.from(m.entries()).forEach(function (entry) {
      try { entry[1]({ event: name, id: entry[0], payload: payload }); }
      catch (e) { setTimeout(function () { throw e; }); }
    });
  }
  var api = Object.freeze({
    core: Object.freeze({ invoke: invoke }),
    event: Object.freeze({ listen: listen }),
    __deliver: deliver
  });
  Object.defineProperty(window, "orlenta", { value: api, writable: false, configurable: false });
})();
)JS";
}

// Runs in an isolated world of the top frame only, so the message handler is reachable
// from nothing else; it reads the frame's origin itself.
std::string_view page_api_relay_script() {
  // The relay ignores requests it cannot parse and requests without a string cmd. It builds a
  // fresh message in which origin and url come from this frame and never from the request. Each
  // reply carries the request's id back, either as ok with the handler's value, which the
  // main-world side parses as JSON, or as an error string.
  return R"JS((function () {
  "use strict";
  var REQUEST = "__orlenta-bridge-request", RESPONSE = "__orlenta-bridge-response";
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers && handlers.orlentaIpc;
  if (!handler) return;
  function respond(reply) {
    document.dispatchEvent(new CustomEvent(RESPONSE, { detail: JSON.stringify(reply) }));
  }
  document.addEventListener(REQUEST, function (event) {
    var m;
    try { m = JSON.parse(event.detail); } catch (e) { return; }
    if (!m || typeof m.cmd !== "string") return;
    var message = JSON.stringify({
      cmd: m.cmd, headers: m.headers || {}, body: typeof m.body === "string" ? m.body : "",
      bytes: !!m.bytes, origin: self.origin, url: location.href
    });
    handler.postMessage(message).then(function (value) {
      respond({ id: m.id, ok: true, value: value });
    }, function (e) {
      respond({ id: m.id, ok: false,
                error: typeof e === "string" ? e : (e && e.message !== undefined ? e.message : String(e)) });
    });
  });
})();
)JS";
}

}  // namespace orlenta::linux_platform
