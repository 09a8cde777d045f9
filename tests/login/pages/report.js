// What the login test pages share: every page load gets an id of its own, and everything that
// happens to the page (its load, the scripts the client runs, each value written into a field)
// is posted to the page's own site, which records it for the test.
"use strict";
const kPageId = Math.random().toString(36).slice(2) + Date.now().toString(36);

function report(event, data) {
  const body = JSON.stringify(Object.assign({ event: event, page: kPageId, path: location.pathname }, data || {}));
  fetch("/r/" + event, { method: "POST", body: body, cache: "no-store", keepalive: true,
                         headers: { "Content-Type": "application/json" } }).catch(() => {});
}

// The client writes the form through the document, as the "value" attribute: each write is
// reported, also one of the same text (a second fill) and one of an empty text.
function watchFields(ids) {
  for (const id of ids) {
    const field = document.getElementById(id);
    new MutationObserver(() => report("field", { id: id, value: field.getAttribute("value") }))
        .observe(field, { attributes: true, attributeFilter: ["value"] });
  }
}

function fieldValue(id) {
  return document.getElementById(id).value;
}

window.addEventListener("load", () => report("load"));
