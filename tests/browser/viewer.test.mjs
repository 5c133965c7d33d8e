// The log viewer in a real headless Chromium, served by a real zelto-host.
//
//   node --test viewer.test.mjs            with ZELTO_HOST=/path/to/zelto-host
//
// ZELTO_HOST starts a fresh host on a free loopback port with a state directory of its own.
// VIEWER_BASE_URL instead points the test at a host that is already running (the test of
// digest credentials, which needs a host of its own, is then skipped).
// VIEWER_SCREENSHOT_DIR is where the screenshots go (default: the working directory).
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import {
  appendFileSync, mkdtempSync, mkdirSync, readFileSync, readdirSync, rmSync, statSync, utimesSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";
import { chromiumOnPath, startHost as startHostProcess, stopHost } from "./host.mjs";
import { writeGeneratedLog } from "./log_file.mjs";

const screenshotDir = process.env.VIEWER_SCREENSHOT_DIR || process.cwd();

const hosts = [];

// A fresh zelto-host, stopped after the run.
async function startHost(extraArguments = []) {
  const hostPath = process.env.ZELTO_HOST;
  assert.ok(hostPath, "set ZELTO_HOST to the zelto-host to test (or VIEWER_BASE_URL)");
  const host = await startHostProcess(hostPath, { extraArguments });
  hosts.push(host);
  return host;
}

let baseUrl = process.env.VIEWER_BASE_URL?.replace(/\/$/, "");
let browser;
let page;
let pageErrors = [];

before(async () => {
  if (!baseUrl) baseUrl = (await startHost()).url;
  mkdirSync(screenshotDir, { recursive: true });
  browser = await chromium.launch({ executablePath: chromiumOnPath(), headless: true });
});

after(async () => {
  await browser?.close();
  for (const host of hosts) await stopHost(host);
});

// Any script error, failed load or policy violation on the page fails the test.
function watch(newPage) {
  pageErrors = [];
  newPage.on("pageerror", (error) => pageErrors.push(String(error)));
  newPage.on("console", (message) => {
    if (message.type() === "error") pageErrors.push(message.text());
  });
  newPage.on("dialog", (dialog) => {
    pageErrors.push(`unexpected browser dialog: ${dialog.message()}`);
    dialog.dismiss();
  });
  return newPage;
}

// Every test starts from an emptied log with these entries in it, and a fresh page.
async function startWith(entries, options = {}) {
  const cleared = await fetch(`${baseUrl}/zelto-log?x=Clear`);
  assert.equal(cleared.status, 200, "clearing before the test");
  await cleared.text();
  if (entries.length > 0) await report(entries);
  await startWithoutClearing(options);
}

let context;

async function startWithoutClearing({ viewport = { width: 1300, height: 900 }, hash = "",
                                      contextOptions = {}, beforeLoad } = {}) {
  context = await browser.newContext({ viewport, ...contextOptions });
  page = watch(await context.newPage());
  if (beforeLoad) await beforeLoad(page);
  await page.goto(`${baseUrl}/${hash}`);
  await waitForLoads(1);
}

async function report(entries) {
  const body = entries.map((e) => [e.type, e.source, e.status, e.information]
                                    .filter((field) => field !== undefined).join("\t"))
                      .join("\n") + "\n";
  const response = await fetch(`${baseUrl}/entries`, { method: "POST", body });
  const answer = await response.text();
  assert.equal(response.status, 200, `POST /entries: ${answer}`);
  // One status per line: every entry must have been taken, or the rows cannot match.
  assert.deepEqual(answer.trim().split(/\r?\n/), entries.map(() => "0x00000000"), answer);
}

// The page counts finished loads of the first page of a view on <body data-loads>.
async function waitForLoads(count) {
  await page.waitForFunction((n) => Number(document.body.dataset.loads || 0) >= n, count);
}

async function loadsSoFar() {
  return Number(await page.evaluate(() => document.body.dataset.loads || 0));
}

// Waits for the next load that the action starts.
async function reloadsAfter(action) {
  const before = await loadsSoFar();
  await action();
  await waitForLoads(before + 1);
}

// The rendered rows (those in view and a few beyond), top to bottom.
async function shownRows() {
  return page.$$eval("#rows .row", (rows) => rows
    .filter((row) => row.dataset.cursor !== undefined)
    .sort((a, b) => Number(a.dataset.index) - Number(b.dataset.index))
    .map((row) => ({
      index: Number(row.dataset.index),
      cursor: row.dataset.cursor,
      time: row.querySelector(".time").textContent,
      source: row.querySelector(".source").textContent,
      type: row.dataset.type,
      typeWord: row.querySelector(".type").textContent,
      status: row.querySelector(".status").textContent,
      information: row.querySelector(".information").textContent,
    })));
}

async function firstRow() {
  return (await shownRows())[0];
}

async function scrollTo(top) {
  await page.evaluate((px) => {
    const viewport = document.getElementById("viewport");
    viewport.scrollTop = px === "end" ? viewport.scrollHeight : px;
  }, top);
  // Rows are drawn in the next animation frame.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
}

function bodyData(name) {
  return page.evaluate((key) => document.body.dataset[key], name);
}

async function closePage(name) {
  await page.screenshot({ path: join(screenshotDir, `viewer-${name}.png`), fullPage: true });
  assert.deepEqual(pageErrors, [], "the page reported errors");
  await context.close();
}

function logDir() {
  const dir = /log files in (.*)$/m.exec(hosts[0].output)?.[1]?.trim();
  assert.ok(dir, `the host names its log directory:\n${hosts[0].output}`);
  return dir;
}

// The page's requests for the log, as URLs.
function recordRequests(target) {
  const urls = [];
  target.on("request", (request) => {
    const url = new URL(request.url());
    if (url.pathname.endsWith("/zelto-log")) urls.push(url);
  });
  return urls;
}

// Texts that would run as markup if the page ever put log data through innerHTML, quotes of
// both kinds, and control bytes (which the JSON answer escapes).
const HOSTILE = `<img src=x onerror="window.__injected=1">`;
const SCRIPT = "<script>window.__injected=2</script>";
const CONTROL = "bell \u0007 escape \u001b[31m delete \u007f start \u0001";

const ENTRIES = [
  { type: "success", source: "backup", status: "Backup finished", information: "12 files" },
  { type: "informational", source: "scheduler", status: "Job queued" },
  { type: "warning", source: "disk-monitor", status: "Disk 91% full", information: "volume C:" },
  { type: "error", source: "mailer", status: "SMTP refused", information: HOSTILE },
  { type: "warning", source: "disk-monitor", status: "Disk 95% full", information: SCRIPT },
  { type: "error", source: "<b>&amp;</b>", status: "quote \" and ' and ampersand &", information: CONTROL },
];
const NEWEST_FIRST = [...ENTRIES].reverse();

// A JSON page as the module answers it, for answers the module cannot give (its lines end at
// 4,096 bytes, so a 20,000-character information reaches the page only this way).
function pageAnswer(entries) {
  return JSON.stringify({
    entries, order: "newest-first", count: entries.length, older: "0",
    newer: entries.length ? "999-0000abcd" : "0", atStart: true, atEnd: true,
    status: "0", reason: "ok", parameter: null,
  });
}

function parseCsv(text) {
  const rows = [];
  let row = [];
  let field = "";
  let quoted = false;
  for (let i = 0; i < text.length; i += 1) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') { field += '"'; i += 1; } else if (c === '"') quoted = false;
      else field += c;
    } else if (c === '"') quoted = true;
    else if (c === ",") { row.push(field); field = ""; } else if (c === "\r" && text[i + 1] === "\n") {
      row.push(field); rows.push(row); row = []; field = ""; i += 1;
    } else field += c;
  }
  assert.equal(field + row.join(""), "", "the CSV ends with a line end");
  return rows;
}

async function download(selector) {
  const [file] = await Promise.all([page.waitForEvent("download"), page.click(selector)]);
  return { name: file.suggestedFilename(), text: readFileSync(await file.path(), "utf8") };
}

describe("the log viewer", () => {
  test("shows the newest entries first, types as word and colour, hostile texts as text", async () => {
    await startWith(ENTRIES);
    const rows = await shownRows();
    assert.deepEqual(rows.map(({ source, type, status, information }) =>
                       ({ source, type, status, information })),
                     NEWEST_FIRST.map(({ source, type, status, information = "" }) =>
                       ({ source, type, status, information })));
    assert.deepEqual(rows.map((row) => row.typeWord),
                     ["Error", "Warning", "Error", "Warning", "Informational", "Success"]);
    assert.ok(rows.every((row) => /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}$/.test(row.time)), "local times");
    assert.ok(rows.every((row, i) => i === 0 || rows[i - 1].time >= row.time), "newest first");
    // Distinct colours per type: the colour carries the type along with the word.
    const colours = await page.$$eval("#rows .badge", (badges) =>
      Object.fromEntries(badges.map((b) => [b.textContent, getComputedStyle(b).color])));
    assert.equal(new Set(Object.values(colours)).size, 4);
    assert.equal(await page.evaluate(() => window.__injected), undefined);
    assert.equal(await page.locator("#rows img, #rows b, #rows script").count(), 0);
    assert.equal(await page.textContent("#shown-count"), "6 entries.");
    // The no-script notice links to the XML listing and to a JSON page.
    assert.deepEqual(await page.$$eval("noscript", (els) => els.map((e) => e.textContent.match(/href="[^"]+"/g))),
                     [['href="zelto-log"', 'href="zelto-log?x=Enum&amp;path=current&amp;format=json"']]);
    await closePage("entries");
  });

  test("a 20,000-character information keeps its row and columns, and shows whole in the details",
       async () => {
    const long = `${"0123456789 ".repeat(1818)}end`.slice(0, 20000);
    const entries = [
      { cursor: "200-0000abcd", time: "2026-12-30T10:00:02.000Z", source: "short", type: "warning", status: "after", information: "" },
      { cursor: "100-0000abcd", time: "2026-12-30T10:00:01.000Z", source: "long-one", type: "error", status: "the long one", information: long },
      { cursor: "0", time: "2026-12-30T10:00:00.000Z", source: "short", type: "success", status: "before", information: "x" },
    ];
    await startWithoutClearing({
      hash: "#follow=0",
      contextOptions: { permissions: ["clipboard-read", "clipboard-write"] },
      beforeLoad: (newPage) => newPage.route((url) => url.searchParams.get("format") === "json",
        (route) => route.fulfill({ contentType: "application/json", body: pageAnswer(entries) })),
    });
    const boxes = await page.$$eval("#rows .row", (rows) => rows.map((row) => ({
      height: row.getBoundingClientRect().height,
      cells: [...row.children].map((cell) => Math.round(cell.getBoundingClientRect().width)),
      information: row.querySelector(".information").textContent.length,
    })));
    assert.equal(boxes.length, 3);
    assert.ok(boxes.every((box) => box.height === 28), JSON.stringify(boxes.map((b) => b.height)));
    assert.deepEqual(boxes[1].cells, boxes[0].cells, "the long text widens no column");
    assert.ok(boxes[1].information <= 401, "the table shows the start of the text only");

    await page.click('#rows .row[data-cursor="100-0000abcd"]');
    assert.ok(await page.isVisible("#details"));
    const shown = await page.$eval('#details dd[data-field="information"]', (dd) =>
      ({ text: dd.textContent, scrolls: dd.scrollHeight > dd.clientHeight,
         wrap: getComputedStyle(dd).whiteSpace }));
    assert.equal(shown.text, long);
    assert.ok(shown.scrolls, "a long text scrolls in its field");
    assert.equal(shown.wrap, "pre-wrap");
    assert.equal(await page.textContent('#details dd[data-field="cursor"]'), "100-0000abcd");
    assert.match(page.url(), /entry=100-0000abcd/);

    await page.click("#copy-json");
    await page.waitForFunction(() => document.getElementById("copy-result").textContent === "Copied.");
    const copied = JSON.parse(await page.evaluate(() => navigator.clipboard.readText()));
    const { cursor, time, source, type, status, information } = entries[1];
    assert.deepEqual(copied, { cursor, time, source, type, status, information });
    await closePage("long-text");
  });

  test("pages through a large file as the user scrolls, reads pages again, sorts and exports",
       { skip: Boolean(process.env.VIEWER_BASE_URL) }, async () => {
    const count = 40000;
    const file = join(logDir(), "zeerror3.log");
    writeGeneratedLog(file, count);
    await startWithoutClearing({ hash: "#file=zeerror3.log" });
    const requests = recordRequests(page);
    assert.equal((await firstRow()).status, `request ${count - 1} handled`);
    assert.equal(await page.textContent("#shown-count"), "1000 entries loaded; more as you scroll.");
    assert.equal(await page.isChecked("#follow"), false, "an older file is not followed");

    // Down to the oldest entry, a page at a time.
    for (let loaded = 0; loaded < count;) {
      await scrollTo("end");
      await page.waitForFunction((n) => Number(document.body.dataset.rows) > n ||
                                        Number(document.body.dataset.rows) === 40000, loaded);
      loaded = Number(await bodyData("rows"));
    }
    await page.waitForFunction(() => document.getElementById("shown-count").textContent === "40000 entries.");
    await scrollTo("end");
    const rows = await shownRows();
    assert.equal(rows.at(-1).status, "request 0 handled");
    assert.equal(rows.at(-1).index, count - 1);
    assert.ok(Number(await bodyData("inMemory")) <= 31000, "pages far from the view are let go");

    // Back at the top, the first pages are read again.
    await scrollTo(0);
    await page.waitForFunction(() => document.querySelector('#rows .row[data-index="0"]')?.dataset.cursor);
    assert.equal((await firstRow()).status, `request ${count - 1} handled`);
    assert.equal(await page.locator("#rows .row.placeholder").count(), 0);
    // The arrow keys move the selection and keep it in view.
    await page.click('#rows .row[data-index="0"]');
    for (let i = 0; i < 40; i += 1) await page.keyboard.press("ArrowDown");
    await page.waitForFunction(() => document.querySelector("#rows .row.selected")?.dataset.index === "40");
    assert.equal(await page.textContent('#details dd[data-field="status"]'), `request ${count - 41} handled`);
    assert.ok(await page.$eval("#rows .row.selected", (row) => {
      const box = row.getBoundingClientRect();
      const view = document.getElementById("viewport").getBoundingClientRect();
      return box.top >= view.top && box.bottom <= view.bottom + 1;
    }), "the selected row is in view");
    assert.equal(await page.getAttribute("#viewport", "aria-activedescendant"),
                 await page.getAttribute("#rows .row.selected", "id"));
    await page.keyboard.press("Escape");
    assert.equal(await page.isVisible("#details"), false);
    assert.equal(await page.getAttribute("#viewport", "aria-activedescendant"), null);
    // Enter opens the details of the first row in view and takes the focus there.
    await page.focus("#viewport");
    await page.keyboard.press("Enter");
    assert.ok(await page.isVisible("#details"));
    assert.equal(await page.evaluate(() => document.activeElement.id), "close-details");
    await page.keyboard.press("Enter");  // the close button
    assert.equal(await page.isVisible("#details"), false);
    await scrollTo(0);
    // Everything came from the paged read; never the whole listing.
    assert.ok(requests.length >= 40, `${requests.length} reads: 39 pages on, and the first again`);
    for (const url of requests) {
      assert.equal(url.searchParams.get("x"), "Enum", url.href);
      assert.equal(url.searchParams.get("format"), "json", url.href);
      assert.equal(url.searchParams.get("path"), "zeerror3.log", url.href);
    }

    // Home and End go to the newest and the oldest entry of the whole file.
    await reloadsAfter(() => page.click("#refresh"));
    await page.focus("#viewport");
    await page.keyboard.press("End");
    await page.waitForFunction((last) => document.querySelector("#rows .row.selected")?.dataset.index === last,
                               String(count - 1));
    assert.equal(await page.textContent('#details dd[data-field="status"]'), "request 0 handled");
    await page.keyboard.press("Home");
    await page.waitForFunction(() => document.querySelector("#rows .row.selected")?.dataset.index === "0");
    assert.equal(await page.textContent('#details dd[data-field="status"]'), `request ${count - 1} handled`);
    await page.keyboard.press("Escape");
    await scrollTo(0);

    await reloadsAfter(() => page.check("#oldest-first"));
    assert.equal((await firstRow()).status, "request 0 handled");
    assert.match(page.url(), /order=oldest/);

    // JSON export: every entry, in the order shown, over several pages of the paged read.
    const json = await download("#export-json");
    assert.match(json.name, /^zeerror3-.*\.json$/);
    const exported = JSON.parse(json.text);
    assert.equal(exported.length, count);
    assert.deepEqual(exported.slice(0, 2).map((e) => e.status), ["request 0 handled", "request 1 handled"]);
    assert.equal(exported.at(-1).status, `request ${count - 1} handled`);
    assert.deepEqual(Object.keys(exported[0]), ["cursor", "time", "source", "type", "status", "information"]);
    assert.match(await page.textContent("#export-status"), /Exported 40000 entries as JSON/);

    // CSV export of the filtered entries only.
    await reloadsAfter(() => page.check('input[name="type"][value="error"]'));
    const csv = await download("#export-csv");
    assert.ok(csv.text.startsWith("\ufeff"), "a byte order mark, for spreadsheets");
    const table = parseCsv(csv.text.slice(1));
    assert.deepEqual(table[0], ["time", "source", "type", "status", "information", "cursor"]);
    assert.equal(table.length - 1, count / 4);
    assert.ok(table.slice(1).every((row) => row[2] === "error" && row.length === 6));
    assert.equal(table[1][3], "request 3 handled");
    await closePage("paging");
    rmSync(file);
  });

  test("filters go to the module, combine, and live in the address", async () => {
    await startWith(ENTRIES);
    const requests = recordRequests(page);
    const lastPage = () => [...requests].reverse().find((url) => url.searchParams.get("wait") === null);

    await reloadsAfter(() => page.check('input[name="type"][value="warning"]'));
    await reloadsAfter(() => page.check('input[name="type"][value="error"]'));
    assert.deepEqual((await shownRows()).map((row) => row.status),
                     ["quote \" and ' and ampersand &", "Disk 95% full", "SMTP refused", "Disk 91% full"]);
    assert.equal(lastPage().searchParams.get("type"), "warning,error");

    // Typing is debounced into one read.
    const loads = await loadsSoFar();
    await page.type("#search", "disk", { delay: 20 });
    await waitForLoads(loads + 1);
    await page.waitForTimeout(400);
    assert.equal(await loadsSoFar(), loads + 1, "one read for the whole word");
    assert.equal(lastPage().searchParams.get("text"), "disk");
    assert.deepEqual((await shownRows()).map((row) => row.status), ["Disk 95% full", "Disk 91% full"]);
    // Where the text was found is marked, in the case it was written.
    assert.deepEqual(await page.$$eval("#rows .row .status mark", (marks) => marks.map((mark) => mark.textContent)),
                     ["Disk", "Disk"]);

    // The sources seen, with their counts; choosing one asks the module for it.
    await page.fill("#search", "");
    await page.press("#search", "Enter");
    await page.uncheck('input[name="type"][value="error"]');
    await reloadsAfter(() => page.uncheck('input[name="type"][value="warning"]'));
    await page.click("#sources summary");
    const sources = await page.$$eval("#source-list li", (items) =>
      items.map((item) => [item.dataset.source, item.querySelector(".source-count").textContent]));
    assert.deepEqual(sources[0], ["disk-monitor", "2"]);
    assert.equal(sources.length, 5);
    await reloadsAfter(() => page.check('#source-list input[data-source="<b>&amp;</b>"]'));
    assert.deepEqual(lastPage().searchParams.getAll("source"), ["<b>&amp;</b>"]);
    assert.deepEqual((await shownRows()).map((row) => row.source), ["<b>&amp;</b>"]);
    assert.equal(await page.locator("#source-list li").count(), 5, "the other sources stay on offer");
    await reloadsAfter(() => page.uncheck('#source-list input[data-source="<b>&amp;</b>"]'));

    // Time ranges: the last 15 minutes hold every entry; a day in the past none.
    await reloadsAfter(() => page.selectOption("#range", "15m"));
    const since = Date.parse(lastPage().searchParams.get("since"));
    assert.ok(Math.abs(Date.now() - 15 * 60e3 - since) < 60e3, lastPage().href);
    assert.equal((await shownRows()).length, ENTRIES.length);
    await reloadsAfter(() => page.selectOption("#range", "custom"));
    await page.fill("#until", "2020-01-02T00:00");
    await reloadsAfter(() => page.fill("#since", "2020-01-01T00:00"));
    assert.equal((await shownRows()).length, 0);
    assert.ok(await page.isVisible("#no-match"));
    assert.ok(lastPage().searchParams.get("until").startsWith("2020-01-0"));

    // A view as the address holds it: reloaded, and opened afresh elsewhere.
    await reloadsAfter(() => page.selectOption("#range", ""));
    await reloadsAfter(() => page.check('input[name="type"][value="warning"]'));
    await page.click('#rows .row:nth-child(1)');
    const selected = (await shownRows()).find((row) => row.status === "Disk 95% full")?.cursor;
    await page.click(`#rows .row[data-cursor="${selected}"]`);
    const address = page.url();
    assert.match(address, /#.*type=warning.*entry=/);
    for (const open of ["reload", "new page"]) {
      if (open === "reload") {
        await page.reload();
        await waitForLoads(1);
      } else {
        await context.close();
        await startWithoutClearing({ hash: new URL(address).hash });
      }
      assert.equal(await page.isChecked('input[name="type"][value="warning"]'), true, open);
      assert.equal(await page.isChecked('input[name="type"][value="error"]'), false, open);
      assert.deepEqual((await shownRows()).map((row) => row.status), ["Disk 95% full", "Disk 91% full"], open);
      await page.waitForFunction(() => !document.getElementById("details").hidden);
      assert.equal(await page.textContent('#details dd[data-field="status"]'), "Disk 95% full", open);
      assert.equal(await page.getAttribute(`#rows .row[data-cursor="${selected}"]`, "aria-selected"), "true");
    }
    await closePage("filtered");
  });

  test("follows the current log without moving what the user reads", async () => {
    const many = Array.from({ length: 200 }, (_, i) => ({ type: "informational", source: "batch", status: `old ${i}` }));
    await startWith(many);
    assert.equal(await page.isChecked("#follow"), true, "on by default for the current log");

    // How soon it shows is a budget (budgets.mjs), not a check here.
    await report([{ type: "error", source: "live", status: "live 1" }]);
    await page.waitForFunction(() => document.querySelector('#rows .row[data-index="0"] .status')?.textContent === "live 1");

    // Away from the newest end, new entries wait behind a button.
    await scrollTo(100 * 28);
    const reading = await page.evaluate(() => document.getElementById("viewport").scrollTop);
    const topBefore = (await shownRows()).find((row) => row.index === 100).cursor;
    await report([1, 2, 3].map((n) => ({ type: "warning", source: "live", status: `more ${n}` })));
    await page.waitForFunction(() => document.getElementById("new-entries").dataset.count === "3");
    assert.equal(await page.textContent("#new-entries"), "3 new");
    assert.equal(await page.evaluate(() => document.getElementById("viewport").scrollTop), reading);
    assert.equal((await shownRows()).find((row) => row.index === 100).cursor, topBefore);
    await page.click("#new-entries");
    await scrollTo(0);
    assert.deepEqual((await shownRows()).slice(0, 4).map((row) => row.status), ["more 3", "more 2", "more 1", "live 1"]);
    assert.equal(await page.isVisible("#new-entries"), false);

    // Off: nothing comes until it is on again.
    await page.uncheck("#follow");
    assert.match(page.url(), /follow=0/);
    await report([{ type: "success", source: "live", status: "quiet" }]);
    await page.waitForTimeout(1500);
    assert.equal((await firstRow()).status, "more 3");
    await page.check("#follow");
    await page.waitForFunction(() => document.querySelector('#rows .row[data-index="0"] .status')?.textContent === "quiet");

    // Oldest first, the newest end is the bottom: a tail there keeps showing the newest.
    await reloadsAfter(() => page.check("#oldest-first"));
    await page.waitForFunction(() => document.getElementById("shown-count").textContent === "205 entries.");
    await scrollTo("end");
    await report([{ type: "success", source: "live", status: "tail" }]);
    await page.waitForFunction(() => document.body.dataset.rows === "206");
    await scrollTo(await page.evaluate(() => document.getElementById("viewport").scrollTop));
    assert.equal((await shownRows()).at(-1).status, "tail");
    assert.ok(await page.evaluate(() => {
      const v = document.getElementById("viewport");
      return v.scrollTop + v.clientHeight >= v.scrollHeight - 1;
    }), "still at the end");
    await closePage("follow");
  });

  test("a follow that loses its connection says so, tries again and goes on by itself", async () => {
    await startWith(ENTRIES);
    assert.equal(await page.isChecked("#follow"), true);
    // From now on every waiting read fails, as when the server is gone; the one that waits now
    // is answered by an entry, and the next is the first to fail.
    const follows = (url) => url.searchParams.get("wait") !== null;
    await page.route(follows, (route) => route.abort());
    await report([{ type: "warning", source: "live", status: "before the outage" }]);
    await page.waitForFunction(() =>
      document.querySelector('#rows .row[data-index="0"] .status')?.textContent === "before the outage");
    await page.waitForFunction(() => !document.getElementById("banner").hidden, null, { timeout: 2000 });
    assert.match(await page.textContent("#banner-text"), /connection to zelto-host is lost.*trying again in 1 s/);
    await page.waitForFunction(() => Number(document.body.dataset.followRetries ?? 0) >= 2);
    assert.match(await page.textContent("#banner-text"), /trying again in [24] s/);
    // The server is back: the next try, by itself, finds it; the banner goes, new entries come.
    await page.unroute(follows);
    await page.waitForFunction(() =>
      document.getElementById("load-status").textContent === "Connected again; following.");
    assert.equal(await page.isVisible("#banner"), false);
    await report([{ type: "error", source: "live", status: "after the outage" }]);
    await page.waitForFunction(() =>
      document.querySelector('#rows .row[data-index="0"] .status')?.textContent === "after the outage");
    pageErrors = pageErrors.filter((error) => !/Failed to load resource/.test(error));
    await closePage("follow-reconnect");
  });

  test("shows times in the browser's zone, and as written with UTC", async () => {
    await startWith(ENTRIES.slice(0, 1), { contextOptions: { timezoneId: "Asia/Kolkata" } });
    const written = await page.getAttribute('#rows .row[data-index="0"] .time', "title");
    const local = new Date(Date.parse(written) + 330 * 60e3).toISOString().replace("T", " ").slice(0, 23);
    assert.equal((await firstRow()).time, local);
    assert.equal(await page.textContent("#time-heading"), "Time (UTC+05:30)");
    await page.check("#utc");
    await scrollTo(0);
    assert.equal((await firstRow()).time, written);
    assert.equal(await page.textContent("#time-heading"), "Time (UTC)");
    await page.reload();
    await waitForLoads(1);
    assert.equal((await firstRow()).time, written, "the choice is kept in the address");
    await closePage("utc");
  });

  test("while a page is on its way the count says it is reading", async () => {
    await startWith(ENTRIES);
    await report(Array.from({ length: 1500 }, (_, i) => ({ type: "success", source: "bulk", status: `bulk ${i}` })));
    await reloadsAfter(() => page.click("#refresh"));
    // The next page, read while scrolling, takes a second to come.
    const older = (url) => url.searchParams.get("before") !== null;
    await page.route(older, async (route) => {
      await new Promise((resolve) => setTimeout(resolve, 1000));
      await route.continue();
    });
    await scrollTo("end");
    await page.waitForFunction(() => /so far; reading…$/.test(document.getElementById("shown-count").textContent));
    await page.waitForFunction(() => document.body.dataset.rows === "1506");
    await page.unroute(older);
    await page.waitForFunction(() => !/reading/.test(document.getElementById("shown-count").textContent));
    await closePage("reading");
  });

  test("a failed request keeps the rows on screen and offers to try again", async () => {
    await startWith(ENTRIES);
    // The page reads fail, as a dropped connection would; the file list still answers.
    const pages = (url) => url.searchParams.get("format") === "json";
    await page.route(pages, (route) => route.abort());
    await reloadsAfter(() => page.click("#refresh"));
    assert.equal((await shownRows()).length, ENTRIES.length);
    assert.ok(await page.isVisible("#banner"));
    assert.equal(await page.getAttribute("#banner", "role"), "alert");
    assert.match(await page.textContent("#banner-text"), /could not be loaded.*rows shown are from before/);
    await page.unroute(pages);
    await reloadsAfter(() => page.click("#retry"));
    assert.equal(await page.isVisible("#banner"), false);
    assert.equal((await shownRows()).length, ENTRIES.length);

    // The next page, read while scrolling, fails the same way and is asked for once.
    await report(Array.from({ length: 1500 }, (_, i) => ({ type: "success", source: "bulk", status: `bulk ${i}` })));
    await reloadsAfter(() => page.click("#refresh"));
    const older = (url) => url.searchParams.get("before") !== null;
    let refused = 0;
    await page.route(older, (route) => { refused += 1; return route.abort(); });
    await scrollTo("end");
    await page.waitForFunction(() => !document.getElementById("banner").hidden);
    assert.match(await page.textContent("#banner-text"), /More entries could not be loaded.*rows shown stay/);
    await scrollTo(0);
    await scrollTo("end");
    assert.equal(refused, 1, "a failed page is not asked for again until Try again");
    assert.equal(await bodyData("rows"), "1000");
    await page.unroute(older);
    await page.click("#retry");
    await page.waitForFunction(() => document.body.dataset.rows === "1506");
    assert.equal(await page.isVisible("#banner"), false);
    // The aborted requests are reported on the console, as the test meant them to fail.
    pageErrors = pageErrors.filter((error) => !/Failed to load resource/.test(error));
    await closePage("failed-refresh");
  });

  test("a line longer than the reader takes is reported, not passed for the end of the log",
       { skip: Boolean(process.env.VIEWER_BASE_URL) }, async () => {
    await startWith([ENTRIES[0]]);
    await context.close();
    // Only a hand-made file has such a line: the writer cuts its own.
    appendFileSync(join(logDir(), "zeerror1.log"), `"${"x".repeat(5000)}"\r\n`);
    await report([ENTRIES[1]]);
    await startWithoutClearing();
    // The entries after it are shown, the read stops at it, and says so.
    assert.deepEqual((await shownRows()).map((row) => row.status), [ENTRIES[1].status]);
    assert.ok(await page.isVisible("#banner"));
    assert.match(await page.textContent("#banner-text"), /stops at a line longer than the reader takes/);
    assert.equal(await page.textContent("#shown-count"), "1 entry.");
    // Oldest first the same, from the other side.
    await reloadsAfter(() => page.check("#oldest-first"));
    assert.deepEqual((await shownRows()).map((row) => row.status), [ENTRIES[0].status]);
    assert.match(await page.textContent("#banner-text"), /stops at a line longer/);
    await page.waitForTimeout(300);
    assert.match(await page.textContent("#banner-text"), /stops at a line longer/, "no follow past it");
    await closePage("line-too-long");
  });

  test("Clear asks first, does nothing when cancelled, then reports success and empties the table", async () => {
    await startWith(ENTRIES);
    await page.click("#clear");
    assert.ok(await page.isVisible("#confirm-clear"), "the confirmation dialog is open");
    await page.click("#confirm-cancel");
    assert.equal(await page.isVisible("#confirm-clear"), false);
    assert.equal(await page.isVisible("#clear-result"), false, "no clear ran");
    const listing = await (await fetch(`${baseUrl}/zelto-log`)).text();
    assert.match(listing, /<z:entry>/, "the log still holds its entries");

    await reloadsAfter(async () => {
      await page.click("#clear");
      await page.click("#confirm-ok");
      await page.waitForFunction(() => document.getElementById("clear-result").dataset.kind === "ok");
    });
    const result = await page.textContent("#clear-result");
    assert.match(result, /status 0 \(0x00000000, success\)/);
    assert.equal(await page.getAttribute("#clear-result", "aria-live"), "polite");
    assert.equal((await shownRows()).length, 0);
    assert.match(await page.textContent("#load-status"), /empty/);
    // Following goes on in the emptied file.
    await report([{ type: "success", source: "after", status: "after the clear" }]);
    await page.waitForFunction(() => document.querySelector('#rows .row[data-index="0"] .status')?.textContent === "after the clear");

    // A clear by someone else, under the waiting follow read: said, the rows kept until retried.
    await (await fetch(`${baseUrl}/zelto-log?x=Clear`)).text();
    await page.waitForFunction(() => !document.getElementById("banner").hidden);
    assert.match(await page.textContent("#banner-text"), /cleared or made anew/);
    assert.equal((await shownRows()).length, 1);
    await reloadsAfter(() => page.click("#retry"));
    assert.equal((await shownRows()).length, 0);
    assert.equal(await page.isVisible("#banner"), false);
    await closePage("cleared");
  });

  test("lists the log files that exist and shows an older one on request",
       { skip: Boolean(process.env.VIEWER_BASE_URL) }, async () => {
    const dir = logDir();
    // As an earlier process would have left it; the host stats the files at every request.
    const olderLine = '"2026-01-02T03:04:05.000Z","old-service","warning","left by an earlier run"\r\n';
    writeFileSync(join(dir, "zeerror2.log"), olderLine);
    const modified = new Date(Date.UTC(2026, 0, 2, 3, 4, 5));
    utimesSync(join(dir, "zeerror2.log"), modified, modified);
    await startWith(ENTRIES.slice(0, 2), { contextOptions: { timezoneId: "Asia/Kolkata" } });
    await page.waitForFunction(() => document.getElementById("files").dataset.state);
    assert.equal(await page.getAttribute("#files", "data-state"), "shown");

    const files = await page.$$eval("#files-table tbody tr", (rows) => rows.map((row) => ({
      name: row.dataset.name,
      current: row.querySelector(".current") !== null,
      size: row.querySelector(".file-size").textContent,
      bytes: row.querySelector(".file-size").title,
      modified: row.querySelector(".file-modified").textContent,
      written: row.querySelector(".file-modified").title,
    })));
    const onDisk = readdirSync(dir).filter((name) => /^zeerror([1-9]|10)\.log$/.test(name))
      .sort((a, b) => Number(/\d+/.exec(a)[0]) - Number(/\d+/.exec(b)[0]));
    assert.deepEqual(files.map((file) => file.name), onDisk);
    assert.deepEqual(files.filter((file) => file.current).map((file) => file.name), ["zeerror1.log"]);
    // Sizes read as people read them, the bytes on hover; times as the table shows them.
    for (const file of files) {
      const bytes = statSync(join(dir, file.name)).size;
      assert.equal(file.bytes, `${bytes} bytes`, file.name);
      assert.match(file.size, bytes < 1024 ? new RegExp(`^${bytes} B$`) : /^[\d.]+ (KiB|MiB|GiB)$/);
    }
    const older = files.find((file) => file.name === "zeerror2.log");
    assert.equal(older.size, `${Buffer.byteLength(olderLine)} B`);
    assert.equal(older.modified, "2026-01-02 08:34:05.000");
    assert.equal(older.written, "2026-01-02T03:04:05.000Z");
    await page.check("#utc");
    assert.equal(await page.textContent('#files-table tr[data-name="zeerror2.log"] .file-modified'),
                 "2026-01-02T03:04:05.000Z");
    await page.uncheck("#utc");

    await reloadsAfter(() => page.click('#files-table button[aria-label="Show zeerror2.log"]'));
    assert.ok(await page.isVisible("#older-banner"));
    assert.ok(await page.isDisabled("#clear"), "Clear works on the current log only");
    assert.equal(await page.isChecked("#follow"), false);
    assert.match(page.url(), /file=zeerror2\.log/);
    assert.deepEqual((await shownRows()).map(({ source, status }) => ({ source, status })),
                     [{ source: "old-service", status: "left by an earlier run" }]);
    await page.screenshot({ path: join(screenshotDir, "viewer-older-file.png"), fullPage: true });
    await reloadsAfter(() => page.click("#back-to-current"));
    assert.equal(await page.isVisible("#older-banner"), false);
    assert.equal((await shownRows()).length, 2);
    await closePage("files");
    rmSync(join(dir, "zeerror2.log"));
  });

  test("the details never push a column out of view, and open in view on a narrow screen", async () => {
    for (const width of [1280, 1500]) {
      await startWith(ENTRIES, { viewport: { width, height: 900 } });
      await page.click('#rows .row[data-index="0"]');
      assert.ok(await page.isVisible("#details"));
      const hidden = await page.$eval("#entries", (table) => table.scrollWidth - table.clientWidth);
      assert.ok(hidden <= 0, `${width} px: ${hidden} px of the table are out of view`);
      const pageOverflow = await page.evaluate(() =>
        document.documentElement.scrollWidth - document.documentElement.clientWidth);
      assert.ok(pageOverflow <= 0, `${width} px: the page is ${pageOverflow} px too wide`);
      await closePage(`details-${width}`);
    }
    await startWith(ENTRIES, { viewport: { width: 390, height: 740 } });
    await page.click('#rows .row[data-index="0"]');
    assert.ok(await page.$eval("#details", (pane) => {
      const box = pane.getBoundingClientRect();
      return box.top < window.innerHeight && box.bottom > 0;
    }), "the details are in view");
    await closePage("details-narrow");
  });

  test("fits a narrow screen", async () => {
    await startWith(ENTRIES, { viewport: { width: 360, height: 740 } });
    // Each row stacks its time and type, its source and its status, all of them in view.
    const inView = await page.$eval('#rows .row[data-index="0"]', (row) => {
      const screen = document.documentElement.clientWidth;
      return ["time", "type", "source", "status"].map((name) => {
        const box = row.querySelector(`.cell.${name}`).getBoundingClientRect();
        return box.width > 0 && box.left >= 0 && box.right <= screen + 1;
      });
    });
    assert.deepEqual(inView, [true, true, true, true]);
    assert.equal(await page.$eval('#rows .row[data-index="0"]', (row) => row.getBoundingClientRect().height), 66);
    const overflow = await page.evaluate(() =>
      document.documentElement.scrollWidth - document.documentElement.clientWidth);
    assert.ok(overflow <= 0, `the page is ${overflow}px wider than the screen`);
    assert.equal((await shownRows()).length, ENTRIES.length);
    await closePage("narrow");
  });
});

describe("the log viewer behind digest credentials", { skip: !process.env.ZELTO_HOST }, () => {
  const user = "admin";
  const password = "viewer test secret";
  let host;
  let passwordDir;

  before(async () => {
    const realm = "zelto-host";
    passwordDir = mkdtempSync(join(tmpdir(), "zelto-viewer-auth-"));
    const passwordFile = join(passwordDir, "htdigest");
    const ha1 = createHash("md5").update(`${user}:${realm}:${password}`).digest("hex");
    writeFileSync(passwordFile, `${user}:${realm}:${ha1}\n`, { mode: 0o600 });
    host = await startHost(["--password-file", passwordFile]);
  });

  after(() => rmSync(passwordDir, { recursive: true, force: true }));

  test("without credentials the page is refused", async () => {
    // A headless browser has no dialog to ask for the password and fails the navigation
    // itself, so the answer is read without one.
    const context = await browser.newContext();
    const response = await context.request.get(`${host.url}/`);
    assert.equal(response.status(), 401);
    await context.close();
  });

  test("with credentials the page lists, reports through the same origin and clears", async () => {
    context = await browser.newContext({ httpCredentials: { username: user, password } });
    page = watch(await context.newPage());
    await page.goto(`${host.url}/`);
    await waitForLoads(1);
    // The browser answers the digest challenge for the page's own requests too, the waiting
    // follow read among them.
    const answer = await page.evaluate(async (body) => {
      const response = await fetch("entries", { method: "POST", body, credentials: "same-origin" });
      return `${response.status} ${(await response.text()).trim()}`;
    }, "error\tauth-check\tbehind digest\n");
    assert.equal(answer, "200 0x00000000");
    await page.waitForFunction(() => document.body.dataset.rows === "1");
    assert.deepEqual((await shownRows()).map((row) => row.source), ["auth-check"]);

    await reloadsAfter(async () => {
      await page.click("#clear");
      await page.click("#confirm-ok");
      await page.waitForFunction(() => document.getElementById("clear-result").dataset.kind === "ok");
    });
    assert.equal((await shownRows()).length, 0);
    await closePage("digest");
  });
});
