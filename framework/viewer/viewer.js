// The administrator's view of the log. It reads the log only a page at a time through the
// module's paged read (Enum with a path and page parameters, as JSON), filtered in the module,
// and keeps a bounded number of pages in memory, so a file of millions of entries costs no more
// than one of a thousand. Log texts reach the page through textContent only: whatever an entry
// holds, it is never markup here.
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
  const LOG_FILE_NAME = /^zeerror([1-9]|10)\.log$/i;
  const RELATIVE_RANGES = { "15m": 15 * 60e3, "1h": 60 * 60e3, "1d": 24 * 60 * 60e3 };
  const MOST_SOURCES = 8;  // the module takes at most eight source parameters

  // Must match .row's height in viewer.css: rows are placed by arithmetic, never measured.
  // One row's height in px, as the style sheet sets it (--row-height): 28, and more on a narrow
  // screen, where a row stacks its fields. Rows are placed by arithmetic on it.
  let ROW_HEIGHT = 28;
  // Rows rendered beyond each edge of the view, so a fast scroll shows rows, not a gap.
  const OVERSCAN = 20;
  const PAGE_ENTRIES = 1000;
  const EXPORT_PAGE_ENTRIES = 10000;
  // Entries kept in memory (pages further away keep only their cursor and are read again
  // when scrolled back to): a few tens of MB even for long texts.
  const MOST_LOADED_ENTRIES = 30000;
  // Load the next page when fewer rows than this are left below the view.
  const LOAD_AHEAD_ROWS = 600;
  // Browsers cap an element's height (Chromium at about 33.5 million px); beyond this the
  // scroll bar is scaled and rows are placed relative to the view.
  const MOST_SCROLL_PX = 15_000_000;
  // A table cell shows at most this much of a text; the details pane shows all of it.
  const CELL_CHARACTERS = 400;
  const FOLLOW_WAIT_SECONDS = 20;
  // A follow that loses its connection tries again after 1 s, then twice as long each time,
  // up to 15 s, until the server answers again.
  const FOLLOW_RETRY_FIRST_MS = 1000;
  const FOLLOW_RETRY_MOST_MS = 15000;
  const SEARCH_DEBOUNCE_MS = 300;
  // New entries held back while the user reads elsewhere; past this, held pages drop their
  // entries and are read again when shown.
  const MOST_HELD_ENTRIES = 5000;

  const $ = (id) => document.getElementById(id);
  const ui = {
    typeBoxes: [...document.querySelectorAll('input[name="type"]')],
    range: $("range"),
    customRange: $("custom-range"),
    since: $("since"),
    until: $("until"),
    search: $("search"),
    oldestFirst: $("oldest-first"),
    utc: $("utc"),
    follow: $("follow"),
    refresh: $("refresh"),
    exportCsv: $("export-csv"),
    exportJson: $("export-json"),
    clear: $("clear"),
    sourceSummary: $("source-summary"),
    sourceList: $("source-list"),
    banner: $("banner"),
    bannerText: $("banner-text"),
    retry: $("retry"),
    loadStatus: $("load-status"),
    clearResult: $("clear-result"),
    exportStatus: $("export-status"),
    viewLabel: $("view-label"),
    olderBanner: $("older-banner"),
    olderText: $("older-text"),
    backToCurrent: $("back-to-current"),
    shownCount: $("shown-count"),
    newEntries: $("new-entries"),
    timeHeading: $("time-heading"),
    viewport: $("viewport"),
    spacer: $("spacer"),
    rows: $("rows"),
    details: $("details"),
    detailsFields: $("details-fields"),
    copyJson: $("copy-json"),
    copyResult: $("copy-result"),
    closeDetails: $("close-details"),
    noMatch: $("no-match"),
    files: $("files"),
    filesBody: document.querySelector("#files-table tbody"),
    confirm: $("confirm-clear"),
  };

  // What is shown, as the URL's fragment holds it.
  const view = {
    file: null,  // null for the current log, else an older file's name
    types: [],
    sources: [],
    text: "",
    range: "",   // "", one of RELATIVE_RANGES, or "custom"
    since: "",   // custom range: times as the log writes them, UTC, any leading part
    until: "",
    oldestFirst: false,
    utc: false,
    follow: null,  // null: the default (on for the current log)
    selected: null,  // the selected entry's cursor
  };

  // The entries of the present view: pages in display order, each { ref, count, entries,
  // start }. ref reads the page again (before= newest first, from= oldest first).
  let list = emptyList(0, {});
  let generation = 0;
  let loadsDone = 0;
  let firstRowsMarked = false;
  let selectedEntry = null;
  let sourceCounts = new Map();
  let searchTimer = 0;
  const rendered = new Map();  // row index -> row element
  const spareRows = [];

  function emptyList(gen, query) {
    return {
      gen,
      query,          // the filter parameters, frozen when the view was made
      pages: [],
      rows: 0,
      farCursor: null,  // where the next page at the far end starts
      farDone: false,   // the far end (the file's start newest first, its end oldest first)
      headCursor: null, // newest first: the from= of the next follow read
      held: [],         // newest first: pages of new entries not shown yet, newest first
      heldEntries: 0,
      newBelow: 0,      // oldest first: entries appended below the view since it was at the end
      started: false,   // the first page is here; until then nothing else is read
      loadingFar: false,
      farFailed: false,
      toFarEnd: false,  // End was pressed: read on to the far end of the log, then select it
      toNearEnd: false,  // Home was pressed: select the first row once it is read again
      following: false,
      abort: new AbortController(),
      followAbort: new AbortController(),
    };
  }

  // ---- the server -------------------------------------------------------------------------

  class PageError extends Error {}

  async function fetchText(url, signal, accept) {
    const response = await fetch(url, {
      credentials: "same-origin",
      cache: "no-store",
      headers: { Accept: accept },
      signal,
    });
    if (!response.ok) {
      const error = new Error(`the server answered ${response.status} ${response.statusText}`.trim());
      // A server that stops, or is too busy for now, answers 5xx: asking again later may do.
      error.transient = response.status >= 500;
      throw error;
    }
    return response.text();
  }

  // The connection failed (fetch rejects with a TypeError) or the server said "later".
  function isConnectionFault(error) {
    return error instanceof TypeError || error?.transient === true;
  }

  function fileParameter() {
    return view.file ?? "current";
  }

  function pageUrl(query, extra) {
    const parameters = new URLSearchParams({ x: "Enum", path: fileParameter(), format: "json" });
    if (query.types.length > 0) parameters.set("type", query.types.join(","));
    for (const source of query.sources) parameters.append("source", source);
    if (query.text) parameters.set("text", query.text);
    if (query.since) parameters.set("since", query.since);
    if (query.until) parameters.set("until", query.until);
    for (const [name, value] of Object.entries(extra)) {
      if (value !== undefined && value !== null) parameters.set(name, String(value));
    }
    return `${LOG_URL}?${parameters}`;
  }

  const REASONS = {
    "bad-parameter": "the server refused a parameter",
    "cursor-not-line-start": "the position asked for is not the start of an entry",
    "file-cleared": "the file was cleared or made anew since these rows were read",
    "cursor-past-end": "the position asked for lies beyond the end of the file",
    "line-too-long": "a line longer than the reader takes stops the read there",
    "file-not-found": "the file does not exist",
  };

  async function fetchPage(query, extra, signal) {
    const text = await fetchText(pageUrl(query, extra), signal, "application/json");
    let page;
    try {
      page = JSON.parse(text);
    } catch {
      throw new Error("the server's answer is not JSON");
    }
    if (!page || !Array.isArray(page.entries)) throw new Error("the server's answer is not a page");
    // A line too long ends the page with the entries before it and cursors that lead back to
    // it: those entries are good, but the read can go no further that way.
    page.stopped = page.reason === "line-too-long";
    if (page.status !== "0" && !page.stopped) {
      const why = REASONS[page.reason] ?? `status ${page.reason ?? page.status}`;
      const error = new PageError(page.parameter ? `${why} (${page.parameter})` : why);
      error.reason = page.reason;
      error.page = page;
      throw error;
    }
    for (const entry of page.entries) entry.kind = TYPES.includes(entry.type) ? entry.type : "other";
    return page;
  }

  function isAbort(error) {
    return error?.name === "AbortError";
  }

  // ---- times --------------------------------------------------------------------------------

  const pad = (value, width = 2) => String(value).padStart(width, "0");

  function localTime(written) {
    const date = new Date(written);
    if (written === "" || Number.isNaN(date.getTime())) return written;
    return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())} ` +
           `${pad(date.getHours())}:${pad(date.getMinutes())}:${pad(date.getSeconds())}.` +
           pad(date.getMilliseconds(), 3);
  }

  function shownTime(written) {
    return view.utc ? written : localTime(written);
  }

  function zoneName() {
    const minutes = -new Date().getTimezoneOffset();
    const sign = minutes < 0 ? "-" : "+";
    return `UTC${sign}${pad(Math.floor(Math.abs(minutes) / 60))}:${pad(Math.abs(minutes) % 60)}`;
  }

  // A time for since/until, cut to the minute: the module compares leading parts, so an
  // until of a minute takes in that whole minute.
  function logMinute(date) {
    return date.toISOString().slice(0, 16);
  }

  // The value of a datetime-local input for a log time, in local time or UTC as shown.
  function inputValue(logTime) {
    if (!logTime) return "";
    const date = new Date(`${logTime.length <= 10 ? `${logTime}T00:00` : logTime}Z`);
    if (Number.isNaN(date.getTime())) return "";
    if (view.utc) return logMinute(date);
    return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}T` +
           `${pad(date.getHours())}:${pad(date.getMinutes())}`;
  }

  function logTimeOfInput(value) {
    if (!value) return "";
    const date = new Date(view.utc ? `${value}Z` : value);
    return Number.isNaN(date.getTime()) ? "" : logMinute(date);
  }

  function frozenQuery() {
    const query = { types: [...view.types], sources: [...view.sources], text: view.text,
                    since: "", until: "" };
    if (view.range in RELATIVE_RANGES) {
      query.since = new Date(Date.now() - RELATIVE_RANGES[view.range]).toISOString();
    } else if (view.range === "custom") {
      query.since = view.since;
      query.until = view.until;
    }
    return query;
  }

  // ---- the URL ------------------------------------------------------------------------------

  // The view lives in the fragment, so a reload keeps it and a copied address shows the same
  // view elsewhere; the fragment never reaches the server.
  function saveViewState() {
    const state = new URLSearchParams();
    if (view.file) state.set("file", view.file);
    if (view.types.length > 0) state.set("type", view.types.join(","));
    for (const source of view.sources) state.append("source", source);
    if (view.text) state.set("q", view.text);
    if (view.range) state.set("range", view.range);
    if (view.range === "custom" && view.since) state.set("since", view.since);
    if (view.range === "custom" && view.until) state.set("until", view.until);
    if (view.oldestFirst) state.set("order", "oldest");
    if (view.utc) state.set("utc", "1");
    if (view.follow !== null) state.set("follow", view.follow ? "1" : "0");
    if (view.selected) state.set("entry", view.selected);
    const fragment = state.toString();
    history.replaceState(null, "", fragment ? `#${fragment}`
                                            : location.pathname + location.search);
  }

  function restoreViewState() {
    const state = new URLSearchParams(location.hash.slice(1));
    const file = state.get("file");
    view.file = file && LOG_FILE_NAME.test(file) ? file.toLowerCase() : null;
    view.types = (state.get("type") ?? "").split(",").filter((type) => TYPES.includes(type));
    view.sources = state.getAll("source").filter((source) => source !== "").slice(0, MOST_SOURCES);
    view.text = (state.get("q") ?? "").slice(0, Number(ui.search.maxLength));
    const range = state.get("range") ?? "";
    view.range = range in RELATIVE_RANGES || range === "custom" ? range : "";
    const time = /^\d{4}(-\d\d(-\d\d(T\d\d:\d\d(:\d\d(\.\d{3})?)?)?)?)?Z?$/;
    view.since = time.test(state.get("since") ?? "") ? state.get("since") : "";
    view.until = time.test(state.get("until") ?? "") ? state.get("until") : "";
    view.oldestFirst = state.get("order") === "oldest";
    view.utc = state.get("utc") === "1";
    const follow = state.get("follow");
    view.follow = follow === "1" ? true : follow === "0" ? false : null;
    const entry = state.get("entry");
    view.selected = entry && /^\d+(-[0-9a-f]{8})?$/.test(entry) ? entry : null;
    showControls();
  }

  function following() {
    return view.follow ?? view.file === null;
  }

  function showControls() {
    for (const box of ui.typeBoxes) box.checked = view.types.includes(box.value);
    ui.range.value = view.range;
    ui.customRange.hidden = view.range !== "custom";
    ui.since.value = inputValue(view.since);
    ui.until.value = inputValue(view.until);
    if (document.activeElement !== ui.search) ui.search.value = view.text;
    ui.oldestFirst.checked = view.oldestFirst;
    ui.utc.checked = view.utc;
    ui.follow.checked = following();
    ui.timeHeading.textContent = view.utc ? "Time (UTC)" : `Time (${zoneName()})`;
    ui.olderBanner.hidden = view.file === null;
    ui.olderText.textContent = view.file ? `Showing ${view.file}, an older log file.` : "";
    ui.viewLabel.textContent = view.file ?? "Current log";
    ui.clear.disabled = view.file !== null;
    ui.clear.title = view.file ? "Clear works on the current log only" : "";
  }

  // ---- banner and status --------------------------------------------------------------------

  let retryAction = null;

  function showFailure(text, retry) {
    ui.bannerText.textContent = text;
    ui.banner.hidden = false;
    retryAction = retry;
    ui.retry.hidden = retry === null;
  }

  function hideFailure() {
    ui.banner.hidden = true;
    retryAction = null;
  }

  function setLoadStatus(text, kind) {
    ui.loadStatus.textContent = text;
    ui.loadStatus.dataset.kind = kind;
  }

  function showCounts() {
    const rows = list.rows;
    const noun = rows === 1 ? "entry" : "entries";
    // While a page is on its way the count says so: a filter that matches little may read far
    // before it finds anything, and "0 entries" would read as the answer.
    ui.shownCount.textContent = list.farDone ? `${rows} ${noun}.`
      : list.loadingFar ? `${rows} ${noun} so far; reading…`
      : `${rows} ${noun} loaded; more as you scroll.`;
    document.body.dataset.rows = String(rows);
    document.body.dataset.inMemory = String(list.pages.reduce(
      (sum, page) => sum + (page.entries ? page.count : 0), 0));
    const filtered = list.query.types?.length || list.query.sources?.length || list.query.text ||
                     list.query.since || list.query.until;
    ui.noMatch.hidden = !(list.farDone && rows === 0 && list.held.length === 0 && filtered);
    const empty = list.farDone && rows === 0 && !filtered;
    if (empty) setLoadStatus("The log is empty.", "ok");
    else if (ui.loadStatus.dataset.kind !== "error") setLoadStatus("", "ok");
    const waiting = view.oldestFirst ? list.newBelow : list.heldEntries;
    ui.newEntries.hidden = waiting === 0;
    ui.newEntries.textContent = `${waiting} new`;
    ui.newEntries.dataset.count = String(waiting);
  }

  // ---- the pages ----------------------------------------------------------------------------

  function reindex() {
    let start = 0;
    for (const page of list.pages) {
      page.start = start;
      start += page.count;
    }
    list.rows = start;
  }

  function pageOfRow(index) {
    const pages = list.pages;
    let low = 0;
    let high = pages.length - 1;
    while (low < high) {
      const middle = (low + high + 1) >> 1;
      if (pages[middle].start <= index) low = middle; else high = middle - 1;
    }
    return low;
  }

  function entryAt(index) {
    if (index < 0 || index >= list.rows) return undefined;
    const page = list.pages[pageOfRow(index)];
    return page.entries ? page.entries[index - page.start] : null;
  }

  function makePage(page, entries) {
    return {
      ref: view.oldestFirst ? page.older : page.newer,
      count: entries.length,
      entries,
      start: 0,
      loading: false,
      failed: false,
    };
  }

  // Counted as pages arrive (not when an evicted page is read again). While a source filter is
  // on, the counts stay as they were, so the list still offers the other sources.
  function countSources(entries) {
    if (list.query.sources.length > 0) return;
    for (const entry of entries) sourceCounts.set(entry.source, (sourceCounts.get(entry.source) ?? 0) + 1);
    renderSources();
  }

  // Keeps about MOST_LOADED_ENTRIES entries, those of the pages nearest the view; a page with
  // rendered rows always stays.
  function evict() {
    const loaded = list.pages.filter((page) => page.entries !== null);
    let total = loaded.reduce((sum, page) => sum + page.count, 0);
    if (total <= MOST_LOADED_ENTRIES) return;
    const first = firstVisibleRow();
    const last = lastVisibleRow();
    const distance = (page) => last < page.start ? page.start - last
      : Math.max(0, first - (page.start + page.count - 1));
    loaded.sort((a, b) => distance(b) - distance(a));
    for (const page of loaded) {
      if (total <= MOST_LOADED_ENTRIES || distance(page) <= OVERSCAN) break;
      page.entries = null;
      total -= page.count;
    }
  }

  // A failed read is not tried again on its own (every frame of a scroll would ask): the
  // banner's Try again clears the mark.
  async function reloadPage(page) {
    if (page.loading || page.failed) return;
    page.loading = true;
    const current = list;
    const extra = view.oldestFirst ? { from: page.ref, max: page.count }
                                   : { before: page.ref, max: page.count };
    try {
      const answer = await fetchPage(current.query, extra, current.abort.signal);
      if (current !== list) return;
      if (answer.entries.length !== page.count) {
        const error = new PageError("the file changed under the rows shown");
        error.reason = "file-cleared";
        throw error;
      }
      page.entries = answer.entries;
      evict();
      render();
      if (current.toNearEnd && entryAt(0)) {
        current.toNearEnd = false;
        selectRow(0);
      }
    } catch (error) {
      if (isAbort(error) || current !== list) return;
      page.failed = true;
      showFailure(`Entries could not be read again: ${error.message}.`,
                  error.reason === "file-cleared" ? resetView : () => {
                    for (const each of list.pages) each.failed = false;
                    render();
                  });
    } finally {
      page.loading = false;
    }
  }

  // Reads pages at the far end until the view is filled with rows to spare.
  async function fillFar() {
    const current = list;
    if (current.loadingFar || current.farFailed || !current.started) return;
    if (current.farDone) {
      startFollow();
      return;
    }
    current.loadingFar = true;
    showCounts();
    try {
      while (current === list && !current.farDone &&
             (current.toFarEnd || current.rows - lastVisibleRow() < LOAD_AHEAD_ROWS)) {
        const extra = view.oldestFirst ? { from: current.farCursor, max: PAGE_ENTRIES }
                                       : { before: current.farCursor, max: PAGE_ENTRIES };
        const answer = await fetchPage(current.query, extra, current.abort.signal);
        if (current !== list) return;
        // On the way to the far end the view goes along, so that what it reads is what stays
        // in memory.
        if (current.toFarEnd) ui.viewport.scrollTop = ui.viewport.scrollHeight;
        takeFarPage(answer);
        render();
      }
    } catch (error) {
      if (isAbort(error) || current !== list) return;
      current.farFailed = true;
      showFailure(`More entries could not be loaded: ${error.message}. The rows shown stay.`,
                  error.reason === "file-cleared" ? resetView : () => {
                    current.farFailed = false;
                    fillFar();
                  });
    } finally {
      current.loadingFar = false;
      if (current === list) showCounts();
    }
    if (current === list && current.farDone && current.toFarEnd) {
      current.toFarEnd = false;
      selectRow(current.rows - 1);
    }
    if (current === list && current.farDone && view.oldestFirst) startFollow();
  }

  // Home and End: the first and the last entry of the whole log in the order shown, not only of
  // what is loaded; End reads on to the far end first.
  function selectEnd(last) {
    if (!last) {
      if (entryAt(0)) {
        selectRow(0);
        return;
      }
      // The first pages were let go on the way down: back at the top they are read again.
      list.toNearEnd = true;
      ui.viewport.scrollTop = 0;
      render();
      return;
    }
    if (list.farDone) {
      selectRow(list.rows - 1);
      return;
    }
    list.toFarEnd = true;
    fillFar();
  }

  function takeFarPage(answer) {
    if (answer.entries.length > 0) {
      list.pages.push(makePage(answer, answer.entries));
      reindex();
      countSources(answer.entries);
      evict();
    }
    if (view.oldestFirst) {
      list.farCursor = answer.newer;
      list.farDone = answer.atEnd || answer.stopped;
    } else {
      list.farCursor = answer.older;
      list.farDone = answer.atStart || answer.stopped;
    }
    if (answer.stopped) {
      list.farBlocked = true;
      showFailure("The read stops at a line longer than the reader takes; the entries beyond it " +
                  "cannot be shown.", null);
    }
  }

  // A new view: the first page replaces the rows once it is here, so a failure keeps them.
  async function resetView() {
    hideFailure();
    list.abort.abort();
    stopFollow();
    const gen = ++generation;
    const next = emptyList(gen, frozenQuery());
    const previous = list;
    // The source counts go on across a change of sources alone.
    next.countsKey = JSON.stringify([view.file, view.types, view.text, view.range, view.since,
                                     view.until]);
    if (previous.countsKey !== next.countsKey) sourceCounts = new Map();
    list = next;
    setLoadStatus("Loading…", "busy");
    ui.refresh.disabled = true;
    try {
      const answer = await fetchPage(next.query, view.oldestFirst ? { from: "0", max: PAGE_ENTRIES }
                                                                  : { max: PAGE_ENTRIES },
                                     next.abort.signal);
      if (gen !== generation) return;
      if (!view.oldestFirst) next.headCursor = answer.newer;
      takeFarPage(answer);
      next.started = true;
      setLoadStatus("", "ok");
      for (const element of rendered.values()) {
        element.remove();
        spareRows.push(element);
      }
      rendered.clear();
      ui.viewport.scrollTop = 0;
      render();
      renderSources();
      fillFar();
      startFollow();
    } catch (error) {
      if (gen !== generation || isAbort(error)) return;
      // The rows on screen stay: a failed request says nothing about the log itself.
      list = previous;
      list.abort = new AbortController();
      setLoadStatus("", "error");
      showFailure(`The log could not be loaded: ${error.message}. The rows shown are from before.`,
                  resetView);
    } finally {
      if (gen === generation) {
        ui.refresh.disabled = false;
        loadsDone += 1;
        document.body.dataset.loads = String(loadsDone);
        performance.mark(`zelto-load-${loadsDone}`);
      }
    }
  }

  // ---- follow -------------------------------------------------------------------------------

  function startFollow() {
    const current = list;
    if (!following() || current.following) return;
    if (view.oldestFirst ? !current.farDone || current.farBlocked : current.headCursor === null) return;
    current.following = true;
    current.followAbort = new AbortController();
    followLoop(current, current.followAbort);
  }

  function stopFollow() {
    list.followAbort.abort();
    list.following = false;
  }

  // Waits ms, or less when Try again is pressed; false when the follow was stopped meanwhile.
  function pauseFollow(ms, signal) {
    return new Promise((resolve) => {
      const timer = setTimeout(() => resolve(true), ms);
      const end = (going) => { clearTimeout(timer); resolve(going); };
      signal.addEventListener("abort", () => end(false), { once: true });
      retryAction = () => { hideFailure(); end(true); };
      ui.retry.hidden = false;
    });
  }

  async function followLoop(current, control) {
    const live = () => current === list && current.followAbort === control && following();
    let retries = 0;
    while (live()) {
      const cursor = view.oldestFirst ? current.farCursor : current.headCursor;
      let answer;
      try {
        // After a lost connection the first try does not wait: it tells at once that the
        // server answers again.
        answer = await fetchPage(current.query, { from: cursor,
                                                  wait: retries > 0 ? 0 : FOLLOW_WAIT_SECONDS,
                                                  max: PAGE_ENTRIES }, control.signal);
      } catch (error) {
        if (!live()) return;
        if (!isAbort(error) && isConnectionFault(error)) {
          // The server went away (a restart, a network fault): keep trying, and say so.
          retries += 1;
          const delay = Math.min(FOLLOW_RETRY_MOST_MS, FOLLOW_RETRY_FIRST_MS * 2 ** (retries - 1));
          showFailure(`The connection to zelto-host is lost (${error.message}); ` +
                      `trying again in ${Math.round(delay / 1000)} s.`, null);
          document.body.dataset.followRetries = String(retries);
          if (await pauseFollow(delay, control.signal)) continue;
          return;
        }
        current.following = false;
        if (isAbort(error)) return;
        showFailure(`Following stopped: ${error.message}.`,
                    error.reason === "file-cleared" ? resetView
                      : () => { hideFailure(); startFollow(); });
        return;
      }
      if (!live()) return;
      if (retries > 0) {
        retries = 0;
        hideFailure();
        setLoadStatus("Connected again; following.", "ok");
      }
      if (answer.entries.length > 0) takeNewEntries(answer);
      if (answer.stopped) {
        current.following = false;
        showFailure("Following stopped at a line longer than the reader takes.", null);
        return;
      }
      if (view.oldestFirst) current.farCursor = answer.newer;
      else current.headCursor = answer.newer;
      document.body.dataset.followReads = String(Number(document.body.dataset.followReads ?? 0) + 1);
    }
    if (current.followAbort === control) current.following = false;
  }

  function atNewestEnd() {
    const viewport = ui.viewport;
    return view.oldestFirst
      ? viewport.scrollTop + viewport.clientHeight >= viewport.scrollHeight - ROW_HEIGHT
      : viewport.scrollTop < ROW_HEIGHT / 2;
  }

  // New entries never move what the user reads: at the newest end they are shown at once;
  // elsewhere, newest first, they wait behind the "N new" button, and oldest first they are
  // added below the view.
  function takeNewEntries(answer) {
    countSources(answer.entries);
    if (view.oldestFirst) {
      const wasAtEnd = atNewestEnd();
      list.pages.push(makePage(answer, answer.entries));
      reindex();
      evict();
      if (wasAtEnd) {
        render();
        ui.viewport.scrollTop = ui.viewport.scrollHeight;
      } else {
        list.newBelow += answer.entries.length;
      }
      render();
      return;
    }
    const page = makePage(answer, answer.entries.reverse());
    if (list.held.length === 0 && atNewestEnd()) {
      list.pages.unshift(page);
      reindex();
      evict();
    } else {
      list.held.unshift(page);
      list.heldEntries += page.count;
      if (list.heldEntries > MOST_HELD_ENTRIES) page.entries = null;
    }
    render();
  }

  function showNewEntries() {
    if (view.oldestFirst) {
      list.newBelow = 0;
      ui.viewport.scrollTop = ui.viewport.scrollHeight;
    } else {
      list.pages.unshift(...list.held);
      list.held = [];
      list.heldEntries = 0;
      reindex();
      ui.viewport.scrollTop = 0;
      evict();
    }
    render();
  }

  // ---- the rows -----------------------------------------------------------------------------

  // The row at the top of the view, and how far into it the view starts.
  function scrollPosition() {
    const viewport = ui.viewport;
    const full = list.rows * ROW_HEIGHT;
    const shown = Math.min(full, MOST_SCROLL_PX);
    const room = shown - viewport.clientHeight;
    const top = full === shown || room <= 0 ? viewport.scrollTop
      : (viewport.scrollTop / room) * (full - viewport.clientHeight);
    return { top, full, shown };
  }

  function firstVisibleRow() {
    return Math.floor(scrollPosition().top / ROW_HEIGHT);
  }

  function lastVisibleRow() {
    return Math.floor((scrollPosition().top + ui.viewport.clientHeight) / ROW_HEIGHT);
  }

  function newRow() {
    const row = document.createElement("div");
    row.className = "row entry";
    row.setAttribute("role", "row");
    const cells = {};
    for (const name of ["time", "source", "type", "status", "information"]) {
      const cell = document.createElement("span");
      cell.className = `cell ${name}`;
      cell.setAttribute("role", "gridcell");
      row.append(cell);
      cells[name] = cell;
    }
    const badge = document.createElement("span");
    badge.className = "badge";
    cells.type.append(badge);
    row.cells = cells;
    row.badge = badge;
    return row;
  }

  const clip = (text) => text.length > CELL_CHARACTERS ? `${text.slice(0, CELL_CHARACTERS)}…` : text;

  // The module finds the search text in any field, ASCII letters in any case: so do the marks.
  const foldAscii = (text) => text.replace(/[A-Z]/g, (letter) => letter.toLowerCase());

  // The cell's text, clipped, with each place the search text was found marked; built from text
  // nodes, so that no entry's text is ever read as markup.
  function showText(cell, text) {
    const shown = clip(text);
    const wanted = foldAscii(list.query.text ?? "");
    if (wanted === "") {
      cell.textContent = shown;
      return;
    }
    const folded = foldAscii(shown);
    const parts = [];
    let at = 0;
    for (let hit = folded.indexOf(wanted); hit >= 0; hit = folded.indexOf(wanted, at)) {
      if (hit > at) parts.push(shown.slice(at, hit));
      const mark = document.createElement("mark");
      mark.textContent = shown.slice(hit, hit + wanted.length);
      parts.push(mark);
      at = hit + wanted.length;
    }
    if (at < shown.length) parts.push(shown.slice(at));
    cell.replaceChildren(...parts);
  }

  function fillRow(row, index, entry) {
    row.dataset.index = String(index);
    row.id = `entry-row-${index}`;
    row.setAttribute("aria-rowindex", String(index + 2));
    const key = entry ? `${entry.cursor}|${view.utc}|${list.query.text ?? ""}` : "";
    const selected = Boolean(entry) && entry.cursor === view.selected;
    row.classList.toggle("selected", selected);
    row.setAttribute("aria-selected", String(selected));
    if (row.key === key && key !== "") return;
    row.key = key;
    const { cells, badge } = row;
    if (!entry) {
      row.className = `row entry placeholder${selected ? " selected" : ""}`;
      delete row.dataset.type;
      delete row.dataset.cursor;
      for (const name of ["time", "source", "status", "information"]) cells[name].textContent = "";
      cells.status.textContent = "Loading…";
      badge.textContent = "";
      badge.className = "badge";
      return;
    }
    row.className = `row entry type-${entry.kind}${selected ? " selected" : ""}`;
    row.dataset.type = entry.kind;
    row.dataset.cursor = entry.cursor;
    cells.time.textContent = shownTime(entry.time);
    cells.time.title = entry.time;
    showText(cells.source, entry.source);
    showText(cells.status, entry.status);
    showText(cells.information, entry.information);
    badge.className = `badge type-${entry.kind}`;
    badge.textContent = entry.kind === "other" ? entry.type || TYPE_WORDS.other : TYPE_WORDS[entry.kind];
  }

  function render() {
    const { top, shown } = scrollPosition();
    ui.spacer.style.height = `${shown}px`;
    const viewport = ui.viewport;
    const first = Math.max(0, Math.floor(top / ROW_HEIGHT) - OVERSCAN);
    const last = Math.min(list.rows - 1,
                          Math.floor((top + viewport.clientHeight) / ROW_HEIGHT) + OVERSCAN);
    // Rows sit where their index puts them; on a scaled scroll bar, relative to the view.
    const shift = viewport.scrollTop - top;
    for (const [index, element] of rendered) {
      if (index < first || index > last) {
        rendered.delete(index);
        element.remove();
        spareRows.push(element);
      }
    }
    const missing = new Set();
    for (let index = first; index <= last; index += 1) {
      let element = rendered.get(index);
      if (!element) {
        element = spareRows.pop() ?? newRow();
        element.key = null;
        rendered.set(index, element);
        ui.rows.append(element);
      }
      const entry = entryAt(index);
      if (entry === null) missing.add(list.pages[pageOfRow(index)]);
      fillRow(element, index, entry);
      element.style.transform = `translateY(${index * ROW_HEIGHT + shift}px)`;
    }
    for (const page of missing) reloadPage(page);
    // The grid's focus stays on the viewport; the selected row is its active descendant, so
    // that a screen reader follows the arrow keys.
    const selectedRow = ui.rows.querySelector(".row.selected");
    if (selectedRow) ui.viewport.setAttribute("aria-activedescendant", selectedRow.id);
    else ui.viewport.removeAttribute("aria-activedescendant");
    showCounts();
    if (!firstRowsMarked && rendered.size > 0) {
      firstRowsMarked = true;
      performance.mark("zelto-first-rows");
    }
    if (list.started && !list.farDone && list.rows - lastVisibleRow() < LOAD_AHEAD_ROWS) fillFar();
  }

  let renderQueued = false;
  function onScroll() {
    if (atNewestEnd()) {
      if (!view.oldestFirst && list.held.length > 0) showNewEntries();
      if (view.oldestFirst) list.newBelow = 0;
    }
    if (renderQueued) return;
    renderQueued = true;
    requestAnimationFrame(() => {
      renderQueued = false;
      render();
      evict();
    });
  }

  // ---- details ------------------------------------------------------------------------------

  function entryRecord(entry) {
    return { cursor: entry.cursor, time: entry.time, source: entry.source, type: entry.type,
             status: entry.status, information: entry.information };
  }

  function showDetails(entry) {
    selectedEntry = entry;
    const opening = ui.details.hidden && entry !== null;
    ui.details.hidden = entry === null;
    ui.copyResult.textContent = "";
    if (entry === null) return;
    const fields = [
      ["Time", shownTime(entry.time)],
      [view.utc ? "Time, local" : "Time, UTC (as written)", view.utc ? localTime(entry.time) : entry.time],
      ["Source", entry.source],
      ["Type", entry.kind === "other" ? entry.type : TYPE_WORDS[entry.kind]],
      ["Status", entry.status],
      ["Information", entry.information],
      ["File", fileParameter() === "current" ? "current log" : fileParameter()],
      ["Cursor", entry.cursor],
    ];
    ui.detailsFields.replaceChildren(...fields.flatMap(([name, value]) => {
      const term = document.createElement("dt");
      term.textContent = name;
      const description = document.createElement("dd");
      description.textContent = value;
      description.dataset.field = name.toLowerCase().split(",")[0];
      return [term, description];
    }));
    // Below the table (a narrower screen) the pane may open out of sight: bring it in.
    if (opening && ui.details.getBoundingClientRect().top > window.innerHeight) {
      ui.details.scrollIntoView({ block: "nearest" });
    }
  }

  function select(entry) {
    view.selected = entry ? entry.cursor : null;
    saveViewState();
    showDetails(entry);
    render();
  }

  function selectRow(index) {
    const entry = entryAt(index);
    if (!entry) return;
    select(entry);
    const viewport = ui.viewport;
    const { top, full, shown } = scrollPosition();
    let wanted = top;
    if (index * ROW_HEIGHT < top) wanted = index * ROW_HEIGHT;
    else if ((index + 1) * ROW_HEIGHT > top + viewport.clientHeight) {
      wanted = (index + 1) * ROW_HEIGHT - viewport.clientHeight;
    }
    if (wanted === top) return;
    // The inverse of scrollPosition on a scaled scroll bar.
    const room = shown - viewport.clientHeight;
    viewport.scrollTop = full === shown || room <= 0 ? wanted
      : (wanted / (full - viewport.clientHeight)) * room;
  }

  function selectedIndex() {
    for (const [index, element] of rendered) {
      if (element.dataset.cursor === view.selected && element.classList.contains("selected")) return index;
    }
    return -1;
  }

  // A shared view names its entry by cursor: read that one entry, whatever the filters.
  async function restoreSelection() {
    const cursor = view.selected;
    if (!cursor) {
      showDetails(null);
      return;
    }
    try {
      const answer = await fetchPage({ types: [], sources: [], text: "", since: "", until: "" },
                                     { from: cursor, max: 1 });
      if (view.selected !== cursor) return;
      const entry = answer.entries[0];
      if (entry && entry.cursor === cursor) {
        showDetails(entry);
        render();
        return;
      }
      showFailure("The entry named in the address is not in this file.", null);
    } catch (error) {
      if (view.selected !== cursor) return;
      showFailure(`The entry named in the address could not be read: ${error.message}.`,
                  () => { hideFailure(); restoreSelection(); });
    }
  }

  async function copyAsJson() {
    if (!selectedEntry) return;
    const text = JSON.stringify(entryRecord(selectedEntry), null, 2);
    try {
      await navigator.clipboard.writeText(text);
      ui.copyResult.textContent = "Copied.";
      ui.copyResult.dataset.kind = "ok";
    } catch (error) {
      ui.copyResult.textContent = `Could not copy: ${error.message}`;
      ui.copyResult.dataset.kind = "error";
    }
  }

  // ---- sources ------------------------------------------------------------------------------

  function renderSources() {
    const names = [...sourceCounts.keys()].sort((a, b) =>
      sourceCounts.get(b) - sourceCounts.get(a) || (a < b ? -1 : a > b ? 1 : 0)).slice(0, 100);
    for (const source of view.sources) if (!names.includes(source)) names.unshift(source);
    const full = view.sources.length >= MOST_SOURCES;
    ui.sourceList.replaceChildren(...names.map((name) => {
      const item = document.createElement("li");
      const label = document.createElement("label");
      const box = document.createElement("input");
      box.type = "checkbox";
      box.checked = view.sources.includes(name);
      box.disabled = full && !box.checked;
      box.dataset.source = name;
      box.addEventListener("change", () => {
        view.sources = box.checked ? [...view.sources, name]
                                   : view.sources.filter((source) => source !== name);
        filtersChanged();
      });
      const text = document.createElement("span");
      text.className = "source-name";
      text.textContent = name;
      const count = document.createElement("span");
      count.className = "source-count";
      count.textContent = String(sourceCounts.get(name) ?? 0);
      label.append(box, text, count);
      item.append(label);
      item.dataset.source = name;
      return item;
    }));
    ui.sourceSummary.textContent = view.sources.length > 0 ? `(${view.sources.length} chosen)`
      : `(${sourceCounts.size} seen)`;
  }

  // ---- export -------------------------------------------------------------------------------

  const CSV_COLUMNS = ["time", "source", "type", "status", "information", "cursor"];

  // A field that a spreadsheet would take as a formula gets a leading apostrophe: log texts come
  // from any component, and "=HYPERLINK(...)" must stay text when the file is opened.
  function csvField(text) {
    const safe = /^[=+\-@\t\r]/.test(text) ? `'${text}` : text;
    return `"${safe.replaceAll('"', '""')}"`;
  }

  function csvLine(entry) {
    return `${CSV_COLUMNS.map((name) => csvField(entry[name])).join(",")}\r\n`;
  }

  // The filtered entries page by page into a stream; the Blob the download is made of takes
  // the bytes as they come, so the page's memory holds one page of entries at a time.
  function exportStream(kind, query, onProgress, signal) {
    const encoder = new TextEncoder();
    const oldestFirst = view.oldestFirst;
    let cursor = oldestFirst ? "0" : null;
    let done = false;
    let written = 0;
    return new ReadableStream({
      start(controller) {
        controller.enqueue(encoder.encode(kind === "csv" ? `\ufeff${CSV_COLUMNS.join(",")}\r\n` : "["));
      },
      async pull(controller) {
        if (done) return;
        const extra = { max: EXPORT_PAGE_ENTRIES };
        if (oldestFirst) extra.from = cursor; else if (cursor !== null) extra.before = cursor;
        const answer = await fetchPage(query, extra, signal);
        if (answer.stopped) throw new PageError(REASONS["line-too-long"]);
        let text = "";
        for (const entry of answer.entries) {
          text += kind === "csv" ? csvLine(entry)
            : `${written === 0 ? "\n" : ",\n"}${JSON.stringify(entryRecord(entry))}`;
          written += 1;
        }
        cursor = oldestFirst ? answer.newer : answer.older;
        done = oldestFirst ? answer.atEnd : answer.atStart;
        if (done && kind === "json") text += "\n]\n";
        if (text) controller.enqueue(encoder.encode(text));
        onProgress(written);
        if (done) controller.close();
      },
    }, { highWaterMark: 0 });
  }

  let exporting = null;

  async function exportAs(kind) {
    if (exporting) return;
    const abort = new AbortController();
    exporting = abort;
    ui.exportCsv.disabled = true;
    ui.exportJson.disabled = true;
    const status = (text, state) => {
      ui.exportStatus.hidden = false;
      ui.exportStatus.textContent = text;
      ui.exportStatus.dataset.kind = state;
    };
    status("Exporting…", "busy");
    let count = 0;
    try {
      const stream = exportStream(kind, frozenQuery(), (written) => {
        count = written;
        status(`Exporting… ${written} entries`, "busy");
      }, abort.signal);
      const blob = await new Response(stream).blob();
      const typed = new Blob([blob], { type: kind === "csv" ? "text/csv;charset=utf-8"
                                                             : "application/json" });
      const link = document.createElement("a");
      const stamp = new Date().toISOString().slice(0, 19).replaceAll(":", "-");
      link.download = `${(view.file ?? "current").replace(/\.log$/i, "")}-${stamp}.${kind}`;
      link.href = URL.createObjectURL(typed);
      document.body.append(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(link.href), 60_000);
      status(`Exported ${count} ${count === 1 ? "entry" : "entries"} as ${kind.toUpperCase()}.`, "ok");
    } catch (error) {
      status("", "error");
      ui.exportStatus.hidden = true;
      showFailure(`The export failed: ${error.message}.`, () => { hideFailure(); exportAs(kind); });
    } finally {
      exporting = null;
      ui.exportCsv.disabled = false;
      ui.exportJson.disabled = false;
    }
  }

  // ---- log files and Clear ------------------------------------------------------------------

  function parseXml(text) {
    const doc = new DOMParser().parseFromString(text, "application/xml");
    if (doc.getElementsByTagName("parsererror").length > 0) {
      throw new Error("the server's answer is not well-formed XML");
    }
    return doc;
  }

  function childText(parent, localName) {
    for (const child of parent.children) {
      if (child.namespaceURI === NS && child.localName === localName) return child.textContent;
    }
    return null;
  }

  // The reply to Clear: a status element inside clear-log-reply, in lower-case hexadecimal
  // without a prefix ("0" when the file was emptied).
  function parseClearReply(text) {
    const reply = parseXml(text).getElementsByTagName("clear-log-reply")[0];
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
    const files = [];
    for (const element of parseXml(text).getElementsByTagNameNS(NS, "file")) {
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

  // A file's size as people read one: bytes below a KiB, then KiB, MiB and GiB.
  function byteSize(bytes) {
    const count = Number(bytes);
    if (bytes === "" || !Number.isFinite(count)) return bytes;
    if (count < 1024) return `${count} B`;
    const units = ["KiB", "MiB", "GiB", "TiB"];
    let value = count / 1024;
    let unit = 0;
    while (value >= 1024 && unit < units.length - 1) {
      value /= 1024;
      unit += 1;
    }
    return `${value.toFixed(value < 10 ? 1 : 0)} ${units[unit]}`;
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
    // Sizes and times as the table shows its own: the exact figures on hover.
    const size = cell(byteSize(file.size), "Size", "file-size");
    size.title = `${file.size} bytes`;
    const modified = cell(shownTime(file.modified), "Modified", "file-modified");
    modified.title = file.modified;
    row.append(name, size, modified, action);
    return row;
  }

  let filesShown = null;  // the last file list read, drawn again when the time form changes

  function renderFileList() {
    ui.filesBody.replaceChildren(...(filesShown ?? []).map(fileRow));
  }

  async function loadFileList() {
    let files = null;
    try {
      files = parseFileList(await fetchText(FILE_LIST_URL, undefined, "application/xml, text/xml"));
    } catch {
      // A host without the file list is an ordinary host: the page goes on without it.
    }
    ui.files.hidden = files === null;
    filesShown = files;
    renderFileList();
    ui.files.dataset.state = files === null ? "absent" : "shown";
  }

  function showFile(name) {
    view.file = name;
    view.follow = null;
    view.selected = null;
    showDetails(null);
    filtersChanged();
  }

  function showClearResult(text, kind) {
    ui.clearResult.hidden = false;
    ui.clearResult.textContent = text;
    ui.clearResult.dataset.kind = kind;
  }

  function formatCode(value) {
    return "0x" + (value >>> 0).toString(16).toUpperCase().padStart(8, "0");
  }

  async function clearLog() {
    ui.clear.disabled = true;
    showClearResult("Clearing…", "busy");
    try {
      const reply = parseClearReply(await fetchText(CLEAR_URL, undefined, "application/xml, text/xml"));
      if (reply.code === 0) {
        showClearResult(`The log was cleared: status ${reply.text} (0x00000000, success).`, "ok");
      } else if (((reply.code & 0xc0000000) >>> 0) === 0xc0000000) {
        showClearResult(`The log was not cleared: status ${reply.text} (${formatCode(reply.code)}, failure).`,
                        "error");
      } else {
        showClearResult(`The clear answered status ${reply.text} (${formatCode(reply.code)}).`, "ok");
      }
    } catch (error) {
      showClearResult(`The log was not cleared: ${error.message}.`, "error");
    } finally {
      ui.clear.disabled = view.file !== null;
    }
    view.selected = null;
    showDetails(null);
    saveViewState();
    refresh();
  }

  // ---- wiring -------------------------------------------------------------------------------

  function filtersChanged() {
    showControls();
    saveViewState();
    resetView();
  }

  function refresh() {
    resetView();
    loadFileList();
  }

  ui.typeBoxes.forEach((box) => box.addEventListener("change", () => {
    view.types = ui.typeBoxes.filter((each) => each.checked).map((each) => each.value);
    filtersChanged();
  }));
  ui.range.addEventListener("change", () => {
    view.range = ui.range.value;
    if (view.range === "custom" && !view.since && !view.until) {
      view.since = logMinute(new Date(Date.now() - RELATIVE_RANGES["1h"]));
    }
    filtersChanged();
  });
  for (const input of [ui.since, ui.until]) {
    input.addEventListener("change", () => {
      view.since = logTimeOfInput(ui.since.value);
      view.until = logTimeOfInput(ui.until.value);
      filtersChanged();
    });
  }
  const searchNow = () => {
    clearTimeout(searchTimer);
    if (ui.search.value === view.text) return;
    view.text = ui.search.value;
    filtersChanged();
  };
  ui.search.addEventListener("input", () => {
    clearTimeout(searchTimer);
    searchTimer = setTimeout(searchNow, SEARCH_DEBOUNCE_MS);
  });
  ui.search.addEventListener("keydown", (event) => { if (event.key === "Enter") searchNow(); });
  ui.oldestFirst.addEventListener("change", () => {
    view.oldestFirst = ui.oldestFirst.checked;
    filtersChanged();
  });
  ui.utc.addEventListener("change", () => {
    view.utc = ui.utc.checked;
    showControls();
    saveViewState();
    showDetails(selectedEntry);
    render();
    renderFileList();
  });
  ui.follow.addEventListener("change", () => {
    view.follow = ui.follow.checked === (view.file === null) ? null : ui.follow.checked;
    saveViewState();
    if (following()) startFollow(); else stopFollow();
  });
  ui.newEntries.addEventListener("click", showNewEntries);
  ui.viewport.addEventListener("scroll", onScroll, { passive: true });
  // The row height follows the screen's width; what was at the top stays there.
  function rowHeightNow() {
    const height = Number.parseFloat(getComputedStyle(ui.viewport).getPropertyValue("--row-height"));
    return Number.isFinite(height) && height > 0 ? height : ROW_HEIGHT;
  }
  ROW_HEIGHT = rowHeightNow();
  window.matchMedia("(max-width: 40rem)").addEventListener("change", () => {
    const height = rowHeightNow();
    if (height === ROW_HEIGHT) return;
    const top = firstVisibleRow();
    ROW_HEIGHT = height;
    for (const row of ui.rows.querySelectorAll(".row")) row.key = null;
    ui.viewport.scrollTop = top * ROW_HEIGHT;
    render();
  });
  ui.rows.addEventListener("click", (event) => {
    const row = event.target.closest(".row");
    if (row) selectRow(Number(row.dataset.index));
  });
  ui.viewport.addEventListener("keydown", (event) => {
    const steps = { ArrowDown: 1, ArrowUp: -1, PageDown: 20, PageUp: -20 };
    if (event.key === "Escape") { select(null); return; }
    if (event.key === "Home" || event.key === "End") {
      event.preventDefault();
      selectEnd(event.key === "End");
      return;
    }
    if (event.key === "Enter") {
      // Enter opens the details of the selected row (or of the first in view) and goes there.
      event.preventDefault();
      if (selectedIndex() < 0) selectRow(firstVisibleRow());
      if (!ui.details.hidden) ui.closeDetails.focus();
      return;
    }
    if (!(event.key in steps)) return;
    event.preventDefault();
    const index = selectedIndex();
    selectRow(Math.max(0, Math.min(list.rows - 1,
                                   index < 0 ? firstVisibleRow() : index + steps[event.key])));
  });
  ui.copyJson.addEventListener("click", copyAsJson);
  ui.closeDetails.addEventListener("click", () => select(null));
  ui.exportCsv.addEventListener("click", () => exportAs("csv"));
  ui.exportJson.addEventListener("click", () => exportAs("json"));
  ui.retry.addEventListener("click", () => {
    const action = retryAction;
    hideFailure();
    action?.();
  });
  ui.refresh.addEventListener("click", refresh);
  ui.clear.addEventListener("click", () => {
    ui.confirm.returnValue = "";
    ui.confirm.showModal();
  });
  ui.confirm.addEventListener("close", () => {
    if (ui.confirm.returnValue === "clear") clearLog();
  });
  ui.backToCurrent.addEventListener("click", () => showFile(null));
  window.addEventListener("hashchange", () => {
    restoreViewState();
    resetView();
    restoreSelection();
  });
  new ResizeObserver(() => render()).observe(ui.viewport);

  restoreViewState();
  refresh();
  restoreSelection();
})();
