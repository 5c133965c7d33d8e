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
import { spawn, execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import {
  appendFileSync, mkdtempSync, mkdirSync, readdirSync, rmSync, statSync, utimesSync, writeFileSync,
} from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";

const screenshotDir = process.env.VIEWER_SCREENSHOT_DIR || process.cwd();

function chromiumOnPath() {
  for (const name of ["chromium", "chromium-browser"]) {
    try {
      return execFileSync("sh", ["-c", `command -v ${name}`], { encoding: "utf8" }).trim();
    } catch {
      // not this name
    }
  }
  throw new Error("no chromium on PATH");
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Polls until the host answers at all (401 counts: a host with a password file answers so);
// bounded, so a host that never comes up fails the run instead of hanging it.
async function waitUntilServing(url, hostProcess) {
  const deadline = Date.now() + 20000;
  for (;;) {
    if (hostProcess.exitCode !== null) {
      throw new Error(`zelto-host exited with ${hostProcess.exitCode} before serving`);
    }
    try {
      const response = await fetch(`${url}/zelto-log`);
      await response.arrayBuffer();
      if (response.status === 200 || response.status === 401) return;
    } catch {
      // not listening yet
    }
    if (Date.now() > deadline) throw new Error(`zelto-host did not serve ${url} in time`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

const hosts = [];

// A fresh zelto-host on a free loopback port, with a state directory of its own.
async function startHost(extraArguments = []) {
  const hostPath = process.env.ZELTO_HOST;
  assert.ok(hostPath, "set ZELTO_HOST to the zelto-host to test (or VIEWER_BASE_URL)");
  const host = { stateDir: mkdtempSync(join(tmpdir(), "zelto-viewer-")), output: "" };
  hosts.push(host);
  const port = await freePort();
  host.url = `http://127.0.0.1:${port}`;
  host.process = spawn(hostPath, ["--state-dir", host.stateDir, "--listen", `127.0.0.1:${port}`,
                                  ...extraArguments], { stdio: ["ignore", "pipe", "pipe"] });
  host.process.stdout.on("data", (chunk) => { host.output += chunk; });
  host.process.stderr.on("data", (chunk) => { host.output += chunk; });
  try {
    await waitUntilServing(host.url, host.process);
  } catch (error) {
    throw new Error(`${error.message}\n--- zelto-host said:\n${host.output}`);
  }
  return host;
}

async function stopHost(host) {
  if (host.process.exitCode === null && host.process.signalCode === null) {
    const exited = new Promise((resolve) => host.process.once("exit", resolve));
    host.process.kill("SIGTERM");
    await exited;
  }
  rmSync(host.stateDir, { recursive: true, force: true });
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
async function startWith(entries, viewport) {
  const cleared = await fetch(`${baseUrl}/zelto-log?x=Clear`);
  assert.equal(cleared.status, 200, "clearing before the test");
  await cleared.text();
  if (entries.length > 0) await report(entries);
  await startWithoutClearing(viewport);
}

async function startWithoutClearing(viewport = { width: 1200, height: 900 }) {
  page = watch(await browser.newPage({ viewport }));
  await page.goto(`${baseUrl}/`);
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

// The page counts finished loads of the table on <body data-loads>.
async function waitForLoads(count) {
  await page.waitForFunction((n) => Number(document.body.dataset.loads || 0) >= n, count);
}

async function loadsSoFar() {
  return Number(await page.evaluate(() => document.body.dataset.loads || 0));
}

async function visibleRows() {
  return page.$$eval("#entries tbody tr:not([hidden])", (rows) => rows.map((row) => ({
    time: row.querySelector(".time").textContent,
    source: row.querySelector(".source").textContent,
    type: row.dataset.type,
    typeWord: row.querySelector(".type").textContent,
    status: row.querySelector(".status").textContent,
    information: row.querySelector(".information").textContent,
  })));
}

async function chartCounts() {
  return page.$$eval("#chart li", (items) =>
    Object.fromEntries(items.map((item) => [item.dataset.type, Number(item.dataset.count)])));
}

async function closePage(name) {
  await page.screenshot({ path: join(screenshotDir, `viewer-${name}.png`), fullPage: true });
  assert.deepEqual(pageErrors, [], "the page reported errors");
  await page.close();
}

// Texts that would run as markup if the page ever put log data through innerHTML.
const HOSTILE = `<img src=x onerror="window.__injected=1">`;

const ENTRIES = [
  { type: "success", source: "backup", status: "Backup finished", information: "12 files" },
  { type: "informational", source: "scheduler", status: "Job queued" },
  { type: "warning", source: "disk-monitor", status: "Disk 91% full", information: "volume C:" },
  { type: "error", source: "mailer", status: "SMTP refused", information: HOSTILE },
  { type: "warning", source: "disk-monitor", status: "Disk 95% full", information: "volume D:" },
  { type: "error", source: "<b>&amp;</b>", status: "quote \" and ampersand &" },
];

describe("the log viewer", () => {
  test("lists every entry in file order, its type as word and colour, log texts as text", async () => {
    await startWith(ENTRIES);
    const rows = await visibleRows();
    assert.deepEqual(rows.map(({ source, type, status, information }) =>
                       ({ source, type, status, information })),
                     ENTRIES.map(({ source, type, status, information = "" }) =>
                       ({ source, type, status, information })));
    assert.deepEqual(rows.map((row) => row.typeWord),
                     ["Success", "Informational", "Warning", "Error", "Warning", "Error"]);
    for (const row of rows) {
      assert.match(row.time, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/, "time of each row");
    }
    assert.ok(rows.every((row, i) => i === 0 || rows[i - 1].time <= row.time), "newest last");
    // Distinct colours per type: the colour carries the type along with the word.
    const colours = await page.$$eval("#entries tbody .badge",
                                      (badges) => badges.map((b) => getComputedStyle(b).color));
    assert.equal(new Set([colours[0], colours[1], colours[2], colours[3]]).size, 4);
    assert.equal(await page.evaluate(() => window.__injected), undefined);
    assert.equal(await page.locator("#entries img, #entries b").count(), 0);
    assert.deepEqual(await chartCounts(), { success: 1, informational: 1, warning: 2, error: 2 });
    await closePage("entries");
  });

  test("filter and search narrow the rows, and a refresh keeps both", async () => {
    await startWith(ENTRIES);
    const cases = [
      { type: "warning", search: "", sources: ["disk-monitor", "disk-monitor"] },
      { type: "warning", search: "95%", sources: ["disk-monitor"] },
      { type: "", search: "SMTP", sources: ["mailer"] },
      { type: "", search: "volume", sources: ["disk-monitor", "disk-monitor"] },
      { type: "error", search: "AMPERSAND", sources: ["<b>&amp;</b>"] },
      { type: "success", search: "refused", sources: [] },
      { type: "", search: "", sources: ENTRIES.map((e) => e.source) },
    ];
    for (const { type, search, sources } of cases) {
      await page.selectOption("#type-filter", type);
      await page.fill("#search", search);
      assert.deepEqual((await visibleRows()).map((row) => row.source), sources,
                       `type "${type}", search "${search}"`);
      assert.equal(await page.isVisible("#no-match"), sources.length === 0);
    }

    await page.selectOption("#type-filter", "warning");
    await page.fill("#search", "disk");
    await report([{ type: "warning", source: "disk-monitor", status: "Disk 99% full" },
                  { type: "error", source: "disk-monitor", status: "Disk failed" }]);
    const before = await loadsSoFar();
    await page.click("#refresh");
    await waitForLoads(before + 1);
    assert.equal(await page.inputValue("#type-filter"), "warning");
    assert.equal(await page.inputValue("#search"), "disk");
    assert.deepEqual((await visibleRows()).map((row) => row.status),
                     ["Disk 91% full", "Disk 95% full", "Disk 99% full"]);
    assert.deepEqual(await chartCounts(), { success: 1, informational: 1, warning: 3, error: 3 });

    // A reload of the page itself keeps them too.
    await page.reload();
    await waitForLoads(1);
    assert.equal(await page.inputValue("#type-filter"), "warning");
    assert.equal(await page.inputValue("#search"), "disk");
    assert.equal((await visibleRows()).length, 3);
    await closePage("filtered");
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

    const before = await loadsSoFar();
    await page.click("#clear");
    await page.click("#confirm-ok");
    await page.waitForFunction(() => document.getElementById("clear-result").dataset.kind === "ok");
    await waitForLoads(before + 1);
    const result = await page.textContent("#clear-result");
    assert.match(result, /status 0 \(0x00000000, success\)/);
    assert.equal(await page.getAttribute("#clear-result", "aria-live"), "polite");
    assert.equal((await visibleRows()).length, 0);
    assert.match(await page.textContent("#load-status"), /empty/);
    assert.deepEqual(await chartCounts(), { success: 0, informational: 0, warning: 0, error: 0 });
    await closePage("cleared");

    await startWith([]);
    assert.equal((await visibleRows()).length, 0, "still empty on a fresh page");
    await page.close();
  });

  test("lists the log files that exist and shows an older one on request",
       { skip: Boolean(process.env.VIEWER_BASE_URL) }, async () => {
    const logDir = /log files in (.*)$/m.exec(hosts[0].output)?.[1]?.trim();
    assert.ok(logDir, `the host names its log directory:\n${hosts[0].output}`);
    // As an earlier process would have left it; the host stats the files at every request.
    const olderLine = '"2026-01-02T03:04:05.000Z","old-service","warning","left by an earlier run"\r\n';
    writeFileSync(join(logDir, "zeerror2.log"), olderLine);
    const modified = new Date(Date.UTC(2026, 0, 2, 3, 4, 5));
    utimesSync(join(logDir, "zeerror2.log"), modified, modified);
    await startWith(ENTRIES.slice(0, 2));
    await page.waitForFunction(() => document.getElementById("files").dataset.state);
    assert.equal(await page.getAttribute("#files", "data-state"), "shown");

    const files = await page.$$eval("#files-table tbody tr", (rows) => rows.map((row) => ({
      name: row.dataset.name,
      current: row.querySelector(".current") !== null,
      size: row.querySelector(".file-size").textContent,
      modified: row.querySelector(".file-modified").textContent,
    })));
    const onDisk = readdirSync(logDir).filter((name) => /^zeerror([1-9]|10)\.log$/.test(name))
      .sort((a, b) => Number(/\d+/.exec(a)[0]) - Number(/\d+/.exec(b)[0]));
    assert.deepEqual(files.map((file) => file.name), onDisk);
    assert.deepEqual(files.filter((file) => file.current).map((file) => file.name), ["zeerror1.log"]);
    for (const file of files) {
      assert.equal(file.size, String(statSync(join(logDir, file.name)).size), file.name);
    }
    const older = files.find((file) => file.name === "zeerror2.log");
    assert.equal(older.modified, "2026-01-02T03:04:05.000Z");

    const before = await loadsSoFar();
    await page.click('#files-table button[aria-label="Show zeerror2.log"]');
    await waitForLoads(before + 1);
    assert.ok(await page.isVisible("#older-banner"));
    assert.ok(await page.isDisabled("#clear"), "Clear works on the current log only");
    assert.deepEqual((await visibleRows()).map(({ source, status }) => ({ source, status })),
                     [{ source: "old-service", status: "left by an earlier run" }]);
    await page.screenshot({ path: join(screenshotDir, "viewer-older-file.png"), fullPage: true });
    await page.click("#back-to-current");
    await waitForLoads(before + 2);
    assert.equal(await page.isVisible("#older-banner"), false);
    assert.equal((await visibleRows()).length, 2);
    await closePage("files");
    rmSync(join(logDir, "zeerror2.log"));
  });

  test("tells an unreadable log from an empty one", { skip: Boolean(process.env.VIEWER_BASE_URL) },
       async () => {
    // Only a hand-made file has a line longer than the reader takes: the writer cuts its own.
    const logDir = /log files in (.*)$/m.exec(hosts[0].output)?.[1];
    assert.ok(logDir, `the host names its log directory:\n${hosts[0].output}`);
    await startWith([]);
    assert.match(await page.textContent("#load-status"), /empty/);
    await page.close();
    appendFileSync(join(logDir.trim(), "zeerror1.log"), `"${"x".repeat(5000)}"\r\n`);
    await startWithoutClearing();
    assert.match(await page.textContent("#load-status"), /could not be read: status 0xC7A90001/);
    assert.equal(await page.getAttribute("#load-status", "data-kind"), "error");
    assert.equal((await visibleRows()).length, 0);
    await closePage("unreadable");
  });

  test("tells a listing cut short from a whole one", { skip: Boolean(process.env.VIEWER_BASE_URL) },
       async () => {
    const logDir = /log files in (.*)$/m.exec(hosts[0].output)?.[1];
    assert.ok(logDir, `the host names its log directory:\n${hosts[0].output}`);
    await startWith(ENTRIES.slice(0, 2));
    assert.equal(await page.textContent("#load-status"), "");
    await page.close();
    appendFileSync(join(logDir.trim(), "zeerror1.log"), `"${"x".repeat(5000)}"\r\n`);
    await startWithoutClearing();
    assert.match(await page.textContent("#load-status"),
                 /Only the first 2 entries could be read: status 0xC7A90001/);
    assert.equal(await page.getAttribute("#load-status", "data-kind"), "error");
    assert.equal((await visibleRows()).length, 2);
    await closePage("cut-short");
  });

  test("a failed refresh keeps the rows on screen and offers to try again", async () => {
    await startWith(ENTRIES);
    // The listing alone fails, as a dropped connection would; the file list still answers.
    await page.route("**/zelto-log", (route) => route.abort());
    const loads = await loadsSoFar();
    await page.click("#refresh");
    await waitForLoads(loads + 1);
    assert.equal((await visibleRows()).length, ENTRIES.length);
    assert.match(await page.textContent("#load-status"), /could not be loaded/);
    assert.equal(await page.getAttribute("#load-status", "data-kind"), "error");
    assert.equal(await page.isVisible("#retry"), true);
    await page.unroute("**/zelto-log");
    await page.click("#retry");
    await waitForLoads(loads + 2);
    assert.equal(await page.isVisible("#retry"), false);
    assert.notEqual(await page.getAttribute("#load-status", "data-kind"), "error");
    assert.equal((await visibleRows()).length, ENTRIES.length);
    // The aborted request is reported on the console, as the test meant it to fail.
    pageErrors = pageErrors.filter((error) => !/Failed to load resource/.test(error));
    await closePage("failed-refresh");
  });

  test("fits a narrow screen", async () => {
    await startWith(ENTRIES, { width: 360, height: 740 });
    const overflow = await page.evaluate(() =>
      document.documentElement.scrollWidth - document.documentElement.clientWidth);
    assert.ok(overflow <= 0, `the page is ${overflow}px wider than the screen`);
    assert.equal((await visibleRows()).length, ENTRIES.length);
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
    const context = await browser.newContext({ httpCredentials: { username: user, password } });
    page = watch(await context.newPage());
    await page.goto(`${host.url}/`);
    await waitForLoads(1);
    // The browser answers the digest challenge for the page's own requests too.
    const answer = await page.evaluate(async (body) => {
      const response = await fetch("entries", { method: "POST", body, credentials: "same-origin" });
      return `${response.status} ${(await response.text()).trim()}`;
    }, "error\tauth-check\tbehind digest\n");
    assert.equal(answer, "200 0x00000000");
    let before = await loadsSoFar();
    await page.click("#refresh");
    await waitForLoads(before + 1);
    assert.deepEqual((await visibleRows()).map((row) => row.source), ["auth-check"]);

    before = await loadsSoFar();
    await page.click("#clear");
    await page.click("#confirm-ok");
    await page.waitForFunction(() => document.getElementById("clear-result").dataset.kind === "ok");
    await waitForLoads(before + 1);
    assert.equal((await visibleRows()).length, 0);
    await closePage("digest");
    await context.close();
  });
});
