// Measures the log viewer against its budgets on a large log, in headless Chromium against a
// real zelto-host, and prints one TARGET line per budget as zelto-bench does:
//
//   node budgets.mjs --host PATH-TO-zelto-host [--entries N]     (default 1,000,000)
//
// The log is written straight into the host's state directory before it starts (the host then
// begins a new file of its own, so the prepared one is read as zeerror1.log). A measurement
// is a figure, not a verdict: SHORT lines do not fail the run; a viewer that shows no rows does.
import assert from "node:assert/strict";
import { mkdirSync, statSync } from "node:fs";
import { join } from "node:path";
import { parseArgs } from "node:util";
import { chromium } from "playwright-core";
import { chromiumOnPath, logDirOf, newStateDir, startHost, stopHost } from "./host.mjs";
import { writeGeneratedLog } from "./log_file.mjs";

const { values } = parseArgs({
  options: {
    host: { type: "string", default: process.env.ZELTO_HOST },
    entries: { type: "string", default: "1000000" },
  },
});
assert.ok(values.host, "--host PATH-TO-zelto-host (or ZELTO_HOST)");
const entries = Number(values.entries);
assert.ok(Number.isInteger(entries) && entries > 0, "--entries takes a whole number");

const targets = [];
const target = (name, measured, goal) => targets.push({ name: `viewer_${entries}_${name}`, measured, goal });

const stateDir = newStateDir();
mkdirSync(logDirOf(stateDir), { recursive: true });
const started = Date.now();
// Two days of entries, so that the time ranges pick out part of them.
const bytes = writeGeneratedLog(join(logDirOf(stateDir), "zeerror1.log"), entries,
                                { stepMs: (2 * 24 * 3600e3) / entries });
console.log(`log of ${entries} entries, ${(bytes / 1048576).toFixed(1)} MiB, written in ${Date.now() - started} ms`);

const host = await startHost(values.host, { stateDir });
const browser = await chromium.launch({ executablePath: chromiumOnPath(), headless: true });
try {
  const context = await browser.newContext({ viewport: { width: 1400, height: 1000 } });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(String(error)));
  await page.addInitScript(() => {
    window.longTasks = [];
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.longTasks.push(entry.duration);
    }).observe({ type: "longtask", buffered: true });
    // When a control last changed: the clock of a filter change starts there.
    for (const type of ["change", "keydown"]) {
      document.addEventListener(type, () => { window.changedAt = performance.now(); }, { capture: true });
    }
  });
  const cdp = await context.newCDPSession(page);
  await cdp.send("Performance.enable");
  let heapPeak = 0;
  const sampleHeap = async () => {
    const { metrics } = await cdp.send("Performance.getMetrics");
    const used = metrics.find((metric) => metric.name === "JSHeapUsedSize").value;
    heapPeak = Math.max(heapPeak, used);
    return used;
  };
  const loads = () => page.evaluate(() => Number(document.body.dataset.loads || 0));

  // First rows: from the start of the navigation to the first rows drawn.
  await page.goto(`${host.url}/#file=zeerror1.log`);
  await page.waitForFunction(() => performance.getEntriesByName("zelto-first-rows").length > 0);
  const firstRows = await page.evaluate(() => performance.getEntriesByName("zelto-first-rows")[0].startTime);
  assert.ok(await page.isVisible('#rows .row[data-index="0"]'), "rows are shown");
  console.log(`first rows ${firstRows.toFixed(0)} ms after navigation`);
  target("first_rows_ms", firstRows, 1000);
  await sampleHeap();

  // Filter changes: from the change to the new first rows drawn.
  const changes = [
    ["one source", async () => {
      await page.click("#sources summary");
      await page.check('#source-list input[data-source="service-03"]');
    }],
    ["no source", () => page.uncheck('#source-list input[data-source="service-03"]')],
    ["type error", () => page.check('input[name="type"][value="error"]')],
    ["types warning,error", () => page.check('input[name="type"][value="warning"]')],
    ["last hour", () => page.selectOption("#range", "1h")],
    ["text 'worker 7,'", async () => {
      await page.fill("#search", "worker 7,");
      await page.press("#search", "Enter");
    }],
    ["no text", async () => {
      await page.fill("#search", "");
      await page.press("#search", "Enter");
    }],
    ["any time", () => page.selectOption("#range", "")],
    ["type error", () => page.uncheck('input[name="type"][value="warning"]')],
    ["every type", () => page.uncheck('input[name="type"][value="error"]')],
    ["oldest first", () => page.check("#oldest-first")],
    ["newest first", () => page.uncheck("#oldest-first")],
  ];
  let slowest = 0;
  for (const [name, change] of changes) {
    const before = await loads();
    await change();
    const after = await page.waitForFunction((n) => Number(document.body.dataset.loads) > n &&
                                                    Number(document.body.dataset.loads), before)
                            .then((handle) => handle.jsonValue());
    const took = await page.evaluate((n) =>
      performance.getEntriesByName(`zelto-load-${n}`)[0].startTime - window.changedAt, after);
    const rows = await page.evaluate(() => document.body.dataset.rows);
    console.log(`filter ${name}: ${took.toFixed(0)} ms to the new first rows (${rows} loaded)`);
    slowest = Math.max(slowest, took);
  }
  target("filter_change_ms", slowest, 200);
  await sampleHeap();

  // Scrolling: 2,000 px a frame (about 70 rows) down for 8 s, then back up for 4 s, as a fast
  // wheel would; pages load and drop on the way, and no task may block the page long.
  await page.evaluate(() => { window.longTasks = []; });
  const scroll = async (pxPerFrame, ms) => page.evaluate(([step, duration]) => new Promise((resolve) => {
    const viewport = document.getElementById("viewport");
    const end = performance.now() + duration;
    const frame = () => {
      viewport.scrollTop += step;
      if (performance.now() < end) requestAnimationFrame(frame); else resolve();
    };
    requestAnimationFrame(frame);
  }), [pxPerFrame, ms]);
  for (const [step, ms] of [[2000, 8000], [-2000, 4000], [30000, 3000]]) {
    await scroll(step, ms);
    await sampleHeap();
  }
  // Then held at the far end until every entry is loaded, and a while back up: past about
  // 535,000 rows the scroll bar is scaled, and rows are placed relative to the view.
  const throughStarted = Date.now();
  while (await page.evaluate(() => document.body.dataset.rows) !== String(entries)) {
    await scroll(1e9, 1000);
    await sampleHeap();
    assert.ok(Date.now() - throughStarted < 600_000, "every entry loaded within 10 minutes");
  }
  await scroll(1e9, 200);
  const last = await page.evaluate(() => {
    const rows = [...document.querySelectorAll("#rows .row")];
    const viewport = document.getElementById("viewport").getBoundingClientRect();
    const inView = rows.filter((row) => {
      const box = row.getBoundingClientRect();
      return box.top >= viewport.top - 1 && box.bottom <= viewport.bottom + 1;
    }).sort((a, b) => Number(a.dataset.index) - Number(b.dataset.index));
    const bottom = inView.at(-1);
    return { index: Number(bottom.dataset.index), status: bottom.querySelector(".status").textContent,
             gaps: inView.some((row, i) => i > 0 && Number(row.dataset.index) !== Number(inView[i - 1].dataset.index) + 1) };
  });
  assert.deepEqual(last, { index: entries - 1, status: "request 0 handled", gaps: false });
  console.log(`scrolled through all ${entries} entries in ${Date.now() - throughStarted} ms`);
  await scroll(-3000, 3000);
  await sampleHeap();
  const scrolled = await page.evaluate(() => ({
    longest: Math.max(0, ...window.longTasks),
    over: window.longTasks.filter((duration) => duration > 100).length,
    count: window.longTasks.length,
    rows: document.body.dataset.rows,
    inMemory: document.body.dataset.inMemory,
    placeholders: document.querySelectorAll("#rows .row.placeholder").length,
  }));
  console.log(`scrolling: ${scrolled.count} long tasks, the longest ${scrolled.longest.toFixed(0)} ms, ` +
              `${scrolled.over} over 100 ms; ${scrolled.rows} rows loaded, ${scrolled.inMemory} in memory`);
  target("scroll_longest_task_ms", scrolled.longest, 100);

  // Export of every entry as JSON, streamed page by page into the download.
  const exportStarted = Date.now();
  let sampling = true;
  const sampler = (async () => {
    while (sampling) {
      await sampleHeap();
      await new Promise((resolve) => setTimeout(resolve, 250));
    }
  })();
  const [download] = await Promise.all([page.waitForEvent("download", { timeout: 600_000 }),
                                        page.click("#export-json")]);
  const exportMs = Date.now() - exportStarted;
  sampling = false;
  await sampler;
  const exportedBytes = statSync(await download.path()).size;
  console.log(`export: ${entries} entries as JSON, ${(exportedBytes / 1048576).toFixed(1)} MiB in ${exportMs} ms`);

  const heapNow = await sampleHeap();
  console.log(`JavaScript heap: ${(heapNow / 1048576).toFixed(1)} MB now, peak sampled ${(heapPeak / 1048576).toFixed(1)} MB`);
  target("js_heap_peak_mb", heapPeak / 1048576, 150);
  // Follow: from a POST of an entry to its row drawn at the top of the current log.
  await page.goto(`${host.url}/index.html`);
  await page.waitForFunction(() => Number(document.body.dataset.loads || 0) >= 1);
  let slowestFollow = 0;
  for (let round = 0; round < 10; round += 1) {
    const shownAfter = await page.evaluate((status) => new Promise((resolve, reject) => {
      const started = performance.now();
      const look = () => {
        if (document.querySelector('#rows .row[data-index="0"] .status')?.textContent === status) {
          resolve(performance.now() - started);
        } else if (performance.now() - started > 30000) {
          reject(new Error("the entry never showed"));
        } else {
          requestAnimationFrame(look);
        }
      };
      fetch("entries", { method: "POST", body: `warning\tfollow-check\t${status}\n` });
      look();
    }), `followed ${round}`);
    slowestFollow = Math.max(slowestFollow, shownAfter);
  }
  console.log(`follow: a reported entry shown at most ${slowestFollow.toFixed(0)} ms after its POST (10 rounds)`);
  target("follow_shown_ms", slowestFollow, 1000);
  assert.deepEqual(errors, [], "the page reported errors");
  await context.close();
} finally {
  await browser.close();
  await stopHost(host);
}

console.log("");
for (const { name, measured, goal } of targets) {
  console.log(`TARGET ${name} ${measured.toFixed(3)} ${goal.toFixed(3)} ${measured < goal ? "PASS" : "SHORT"}`);
}
