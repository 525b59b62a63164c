#include "shell/internals_script.h"

#include "support/command_args.h"

namespace brin::shell {

namespace {

// Calls post {cmd, key, payload (JSON text), headers (JSON text), body (base64
// text or null)} and get back {ok, json | bytes (base64) | error}; a
// rejection carries the message text itself. Long texts cross in pieces
// (shell/message_pieces.h): a long payload goes ahead as {key, to, part}
// messages, each answered with the token of the payload so far, and the call
// names that token as `parts`; while an answer carries `more`, posting
// {key, next: more} gets its next piece. Bytes travel as base64 because
// typed arrays do not survive the message channel's copy. Callbacks are numbered so that the backend can call
// them by number when it delivers an event.
constexpr std::string_view kScript = R"JS((() => {
  'use strict';
  const key = __KEY__;
  const channel = window.webkit.messageHandlers.__HANDLER__;
  const callbacks = new Map();
  let nextCallback = 1;
  const toBytes = (value) =>
    value instanceof Uint8Array ? value : value instanceof ArrayBuffer ? new Uint8Array(value) : null;
  const toBase64 = (bytes) => {
    if (bytes.toBase64) return bytes.toBase64();
    let text = '';
    for (let at = 0; at < bytes.length; at += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(at, at + 0x8000));
    return btoa(text);
  };
  const fromBase64 = (text) => {
    if (Uint8Array.fromBase64) return Uint8Array.fromBase64(text);
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let at = 0; at < binary.length; at++) bytes[at] = binary.charCodeAt(at);
    return bytes;
  };
  const PIECE = 1 << 20;
  const answered = (reply) => {
    if (!reply.ok) throw reply.error;
    return reply;
  };
  // The token of `payload` sent ahead in pieces, none cutting a character in two.
  const sendAhead = async (payload) => {
    let to = '';
    for (let at = 0; at < payload.length; ) {
      let end = Math.min(payload.length, at + PIECE);
      if (end < payload.length && /[\uD800-\uDBFF]/.test(payload[end - 1])) end -= 1;
      to = answered(await channel.postMessage({ key, to, part: payload.slice(at, end) })).token;
      at = end;
    }
    return to;
  };
  const result = async (reply) => {
    answered(reply);
    if (reply.bytes !== undefined) return fromBase64(reply.bytes);
    let json = reply.json;
    for (let more = reply.more; more !== undefined; ) {
      const piece = answered(await channel.postMessage({ key, next: more }));
      json += piece.json;
      more = piece.more;
    }
    return JSON.parse(json);
  };
  // While a long payload goes ahead, later calls are posted behind it: the
  // backend takes calls in the order they are posted.
  let ahead = null;
  const internals = {
    invoke(cmd, args = {}, options = {}) {
      const body = toBytes(args);
      const payload = body ? '{}' : JSON.stringify(args ?? {});
      const long = payload.length > PIECE;
      const message = {
        cmd,
        key,
        payload: long ? '' : payload,
        headers: JSON.stringify(options.headers ?? {}),
        body: body ? toBase64(body) : null,
      };
      if (!long && !ahead) return channel.postMessage(message).then(result);
      const posted = (ahead ?? Promise.resolve()).then(async () => {
        if (long) message.parts = await sendAhead(payload);
        return [channel.postMessage(message)];
      });
      const settled = posted.then(() => undefined, () => undefined);
      ahead = settled;
      settled.then(() => {
        if (ahead === settled) ahead = null;
      });
      return posted.then(([reply]) => reply.then(result));
    },
    transformCallback(callback, once = false) {
      const id = nextCallback++;
      callbacks.set(id, (data) => {
        if (once) callbacks.delete(id);
        callback(data);
      });
      return id;
    },
    unregisterCallback(id) {
      callbacks.delete(id);
    },
    runCallback(id, data) {
      const callback = callbacks.get(id);
      if (callback) callback(data);
    },
  };
  Object.defineProperty(window, '__BRINDLEMAR_INTERNALS__', { value: Object.freeze(internals) });

  // The shell's mark behind the keys still on their way here (a press no
  // keyboard sends) comes back to the shell unhandled, untouched by the page.
  window.addEventListener('keydown', (event) => {
    if (event.key === 'Unidentified' && event.keyCode === 0) event.stopImmediatePropagation();
  }, true);

  window.alert = (message) => {
    internals.invoke('plugin:dialog|message', { message: String(message ?? '') }).catch(() => undefined);
  };

  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const anchor = event.composedPath().find((node) => node instanceof HTMLAnchorElement || node instanceof SVGAElement);
    if (!anchor) return;
    const href = anchor instanceof SVGAElement ? anchor.href.baseVal : anchor.href;
    const target = anchor instanceof SVGAElement ? anchor.target.baseVal : anchor.target;
    if (!href || !(target === '_blank' || event.ctrlKey || event.shiftKey)) return;
    if (!/^(https?|mailto|tel):/i.test(href)) return;
    event.preventDefault();
    internals.invoke('plugin:opener|open_url', { url: href }).catch(() => undefined);
  });
})();
)JS";

void replace(std::string& text, std::string_view placeholder, std::string_view value)
{
    text.replace(text.find(placeholder), placeholder.size(), value);
}

} // namespace

std::string internals_script(std::string_view invoke_key)
{
    std::string script(kScript);
    replace(script, "__KEY__", support::Json(std::string(invoke_key)).dump());
    replace(script, "__HANDLER__", kMessageHandler);
    return script;
}

} // namespace brin::shell
