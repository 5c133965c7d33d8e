// The administrator's view of the log. Everything from the server is read with DOMParser and
// put on the page through textContent: a log text is never markup here, whatever it holds.
"use strict";

(() => {
  // Relative, so the page keeps working when the host serves it below a prefix, and every
  // request stays same-origin (the host refuses cross-site ones, and digest credentials
  // the browser already holds for this origin go along).
  const LOG_URL = "zelto-log";
  const CLEAR_URL = "zelto-log?x=Clear";
  const FILE_LIST_URL = "zelto-log?x=Enum&path=*";
  const NS = "zelto-log";

  const TYPES = ["success", "informational", "warning", "error"];
  const TYPE_WORDS = {
    success: "Success",
    informational: "Informational",
    warning: "Warning",
    error: "Error",
    other: "Unknown",
  };
  const NO_MORE_ENTRIES = 0xc7a90009;
  const LOG_FILE_NAME = /^zeerror([1-9]|10)\.log$/i;

  const $ = (id) => document.getElementById(id);
  const ui = {
    typeFilter: $("type-filter"),
    search: $("search"),
    refresh: $("refresh"),
    clear: $("clear"),
    loadStatus: $("load-status"),
    retry: $("retry"),
    clearResult: $("clear-result"),
    viewLabel: $("view-label"),
    olderBanner: $("older-banner"),
    olderText: $("older-text"),
    backToCurrent: $("back-to-current"),
    chart: $("chart"),
    files: $("files"),
    filesBody: document.querySelector("#files-table tbody"),
    shownCount: $("shown-count"),
    entriesBody: document.querySelector("#entries tbody"),
    noMatch: $("no-match"),
    confirm: $("confirm-clear"),
  };

  // Rows of the log now shown: { entry, row, haystack }.
  let shown = [];
  // null for the current log, else the name of an older file read through Enum.
  let viewedFile = null;
  // Each load takes a ticket; an answer that arrives after a newer load started is dropped.
  let loadTicket = 0;
  // Counts finished loads on the page element, so a watcher can tell a fresh table from the
  // last one.
  let loadsDone = 0;

  function formatCode(value) {
    return "0x" + (value >>> 0).toString(16).toUpperCase().padStart(8, "0");
  }

  function isFailure(value) {
    return ((value & 0xc0000000) >>> 0) === 0xc0000000;
  }

  function typeKey(text) {
    const key = text.trim().toLowerCase();
    return TYPES.includes(key) ? key : "other";
  }

  async function fetchText(url) {
    const response = await fetch(url, {
      credentials: "same-origin",
      cache: "no-store",
      headers: { Accept: "application/xml, text/xml" },
    });
    if (!response.ok) {
      throw new Error(`the server answered ${response.status} ${response.statusText}`.trim());
    }
    return response.text();
  }

  function parseXml(text) {
    const doc = new DOMParser().parseFromString(text, "application/xml");
    if (doc.getElementsByTagName("parsererror").length > 0) {
      throw new Error("the server's answer is not well-formed XML");
    }
    return doc;
  }

  function childText(parent, localName) {
    for (const child of parent.children) {
      if (child.namespaceURI === NS && child.localName === localName) {
        return child.textContent;
      }
    }
    return null;
  }

  // The listing holds entries, and one status element directly in the root when it could not
  // read to the end of the file: alone when nothing could be read (0xC7A90009 for an empty
  // file), after the entries when the listing was cut short.
  function parseListing(text) {
    const root = parseXml(text).documentElement;
    if (root.localName !== "zelto-log-objects") {
      throw new Error("the server's answer is not a log listing");
    }
    const entries = [];
    for (const element of root.children) {
      if (element.namespaceURI !== NS || element.localName !== "entry") continue;
      const typeText = childText(element, "type") ?? "";
      entries.push({
        time: childText(element, "creation-time") ?? "",
        source: childText(element, "source-component") ?? "",
        typeText,
        type: typeKey(typeText),
        status: childText(element, "status") ?? "",
        information: childText(element, "information") ?? "",
      });
    }
    let failure = null;
    const statusText = childText(root, "status");
    if (statusText !== null) {
      const code = Number.parseInt(statusText.trim().replace(/^0x/i, ""), 16);
      failure = Number.isNaN(code) ? statusText.trim() : code >>> 0;
    }
    return { entries, failure };
  }

  // The reply to Clear: a status element inside clear-log-reply, in lower-case hexadecimal
  // without a prefix ("0" when the file was emptied).
  function parseClearReply(text) {
    const doc = parseXml(text);
    const reply = doc.getElementsByTagName("clear-log-reply")[0];
    const value = reply ? childText(reply, "status") : null;
    if (value === null || !/^[0-9a-f]{1,8}$/i.test(value.trim())) {
      throw new Error("the server's reply to Clear carries no status");
    }
    return { text: value.trim(), code: Number.parseInt(value.trim(), 16) >>> 0 };
  }

  // Enum with path=* lists the log files. A host that does not offer the list answers an
  // empty body; then there is simply no file list.
  function parseFileList(text) {
    if (text.trim() === "") return null;
    const doc = parseXml(text);
    const files = [];
    for (const element of doc.getElementsByTagNameNS(NS, "file")) {
      const name = (childText(element, "name") ?? "").trim();
      if (!LOG_FILE_NAME.test(name)) continue;
      const current = (childText(element, "current") ?? "").trim().toLowerCase();
      files.push({
        name,
        size: (childText(element, "size") ?? "").trim(),
        modified: (childText(element, "modification-time") ?? "").trim(),
        current: current === "true" || current === "1" || current === "yes",
      });
    }
    return files.length > 0 ? files : null;
  }

  function cell(text, label, className) {
    const td = document.createElement("td");
    td.textContent = text;
    td.dataset.label = label;
    if (className) td.className = className;
    return td;
  }

  function typeBadge(entry) {
    const badge = document.createElement("span");
    badge.className = `badge type-${entry.type}`;
    badge.textContent = entry.type === "other" ? entry.typeText || TYPE_WORDS.other
                                              : TYPE_WORDS[entry.type];
    return badge;
  }

  function entryRow(entry) {
    const row = document.createElement("tr");
    row.className = `entry type-${entry.type}`;
    row.dataset.type = entry.type;
    row.append(cell(entry.time, "Time", "time"), cell(entry.source, "Source", "source"));
    const typeCell = cell("", "Type", "type");
    typeCell.append(typeBadge(entry));
    row.append(typeCell, cell(entry.status, "Status", "status"),
               cell(entry.information, "Information", "information"));
    return row;
  }

  function renderEntries(entries) {
    const fragment = document.createDocumentFragment();
    shown = entries.map((entry) => {
      const row = entryRow(entry);
      fragment.append(row);
      const haystack = [entry.time, entry.source, entry.typeText, entry.status, entry.information]
                         .join("\n").toLowerCase();
      return { entry, row, haystack };
    });
    ui.entriesBody.replaceChildren(fragment);
    applyFilter();
    renderChart(entries);
  }

  function renderChart(entries) {
    const counts = { success: 0, informational: 0, warning: 0, error: 0, other: 0 };
    for (const entry of entries) counts[entry.type] += 1;
    const keys = counts.other > 0 ? [...TYPES, "other"] : TYPES;
    const largest = Math.max(1, ...keys.map((key) => counts[key]));
    ui.chart.replaceChildren(...keys.map((key) => {
      const item = document.createElement("li");
      item.className = `chart-item type-${key}`;
      item.dataset.type = key;
      item.dataset.count = String(counts[key]);
      const label = document.createElement("span");
      label.className = "chart-label";
      label.textContent = TYPE_WORDS[key];
      const track = document.createElement("span");
      track.className = "chart-track";
      track.setAttribute("aria-hidden", "true");
      const bar = document.createElement("span");
      bar.className = "chart-bar";
      bar.style.width = `${(counts[key] / largest) * 100}%`;
      track.append(bar);
      const count = document.createElement("span");
      count.className = "chart-count";
      count.textContent = String(counts[key]);
      item.append(label, track, count);
      return item;
    }));
  }

  function applyFilter() {
    const type = ui.typeFilter.value;
    const needle = ui.search.value.trim().toLowerCase();
    let visible = 0;
    for (const { entry, row, haystack } of shown) {
      const match = (type === "" || entry.type === type) &&
                    (needle === "" || haystack.includes(needle));
      row.hidden = !match;
      if (match) visible += 1;
    }
    ui.shownCount.textContent = shown.length === 0 ? "No entries."
      : visible === shown.length ? `${shown.length} ${shown.length === 1 ? "entry" : "entries"}.`
      : `Showing ${visible} of ${shown.length} entries.`;
    ui.noMatch.hidden = shown.length === 0 || visible > 0;
  }

  // The filter, the search and the file shown live in the fragment, so a reload of the page
  // keeps them too; the fragment never reaches the server.
  function saveViewState() {
    const state = new URLSearchParams();
    if (ui.typeFilter.value) state.set("type", ui.typeFilter.value);
    if (ui.search.value) state.set("q", ui.search.value);
    if (viewedFile) state.set("file", viewedFile);
    const fragment = state.toString();
    history.replaceState(null, "", fragment ? `#${fragment}` : location.pathname + location.search);
  }

  function restoreViewState() {
    const state = new URLSearchParams(location.hash.slice(1));
    const type = state.get("type") ?? "";
    ui.typeFilter.value = TYPES.includes(type) ? type : "";
    ui.search.value = state.get("q") ?? "";
    const file = state.get("file");
    viewedFile = file && LOG_FILE_NAME.test(file) ? file : null;
  }

  function showViewedSource() {
    ui.olderBanner.hidden = viewedFile === null;
    ui.olderText.textContent = viewedFile ? `Showing ${viewedFile}, an older log file.` : "";
    ui.viewLabel.textContent = viewedFile ?? "Current log";
    ui.clear.disabled = viewedFile !== null;
    ui.clear.title = viewedFile ? "Clear works on the current log only" : "";
  }

  function setLoadStatus(text, kind) {
    ui.loadStatus.textContent = text;
    ui.loadStatus.dataset.kind = kind;
  }

  async function loadEntries() {
    const ticket = ++loadTicket;
    const url = viewedFile ? `${LOG_URL}?x=Enum&path=${encodeURIComponent(viewedFile)}` : LOG_URL;
    showViewedSource();
    setLoadStatus("Loading…", "busy");
    ui.retry.hidden = true;
    ui.refresh.disabled = true;
    try {
      const listing = parseListing(await fetchText(url));
      if (ticket !== loadTicket) return;
      renderEntries(listing.entries);
      if (listing.failure === null || listing.failure === NO_MORE_ENTRIES) {
        setLoadStatus(listing.entries.length === 0 ? "The log is empty." : "", "ok");
      } else {
        const code = typeof listing.failure === "number" ? formatCode(listing.failure)
                                                           : listing.failure;
        const count = listing.entries.length;
        setLoadStatus(count === 0 ? `The log could not be read: status ${code}.`
                                  : `Only the first ${count} ${count === 1 ? "entry" : "entries"} ` +
                                        `could be read: status ${code}.`,
                      "error");
      }
    } catch (error) {
      if (ticket !== loadTicket) return;
      // The rows on screen stay: a failed request says nothing about the log itself.
      setLoadStatus(`The log could not be loaded: ${error.message}. The rows shown are from before.`,
                    "error");
      ui.retry.hidden = false;
    } finally {
      if (ticket === loadTicket) {
        ui.refresh.disabled = false;
        loadsDone += 1;
        document.body.dataset.loads = String(loadsDone);
      }
    }
  }

  function fileRow(file) {
    const row = document.createElement("tr");
    row.dataset.name = file.name;
    const name = cell(file.name, "Name", "file-name");
    if (file.current) {
      const mark = document.createElement("span");
      mark.className = "badge current";
      mark.textContent = "current";
      name.append(" ", mark);
    }
    const action = cell("", "", "file-action");
    const button = document.createElement("button");
    button.type = "button";
    button.textContent = "Show";
    button.setAttribute("aria-label", `Show ${file.name}`);
    button.addEventListener("click", () => showFile(file.current ? null : file.name));
    action.append(button);
    row.append(name, cell(file.size, "Size (bytes)", "file-size"),
               cell(file.modified, "Modified", "file-modified"), action);
    return row;
  }

  async function loadFileList() {
    let files = null;
    try {
      files = parseFileList(await fetchText(FILE_LIST_URL));
    } catch {
      // A host without the file list is an ordinary host: the page goes on without it.
    }
    ui.files.hidden = files === null;
    ui.filesBody.replaceChildren(...(files ?? []).map(fileRow));
    ui.files.dataset.state = files === null ? "absent" : "shown";
  }

  function showFile(name) {
    viewedFile = name;
    saveViewState();
    loadEntries();
  }

  function refresh() {
    loadEntries();
    loadFileList();
  }

  function showClearResult(text, kind) {
    ui.clearResult.hidden = false;
    ui.clearResult.textContent = text;
    ui.clearResult.dataset.kind = kind;
  }

  async function clearLog() {
    ui.clear.disabled = true;
    showClearResult("Clearing…", "busy");
    try {
      const reply = parseClearReply(await fetchText(CLEAR_URL));
      if (reply.code === 0) {
        showClearResult(`The log was cleared: status ${reply.text} (0x00000000, success).`, "ok");
      } else if (isFailure(reply.code)) {
        showClearResult(`The log was not cleared: status ${reply.text} (${formatCode(reply.code)}, failure).`,
                        "error");
      } else {
        showClearResult(`The clear answered status ${reply.text} (${formatCode(reply.code)}).`, "ok");
      }
    } catch (error) {
      showClearResult(`The log was not cleared: ${error.message}.`, "error");
    } finally {
      ui.clear.disabled = viewedFile !== null;
    }
    refresh();
  }

  function askToClear() {
    ui.confirm.returnValue = "";
    ui.confirm.showModal();
  }

  ui.confirm.addEventListener("close", () => {
    if (ui.confirm.returnValue === "clear") clearLog();
  });
  ui.typeFilter.addEventListener("change", () => { applyFilter(); saveViewState(); });
  ui.search.addEventListener("input", () => { applyFilter(); saveViewState(); });
  ui.refresh.addEventListener("click", refresh);
  ui.retry.addEventListener("click", refresh);
  ui.clear.addEventListener("click", askToClear);
  ui.backToCurrent.addEventListener("click", () => showFile(null));

  restoreViewState();
  refresh();
})();
