// Writes a log file as the module writes it, straight to disk, so a test can have a million
// entries in a second instead of reporting them one by one.
import { closeSync, openSync, writeSync } from "node:fs";

export const TYPES = ["success", "informational", "warning", "error"];

// The file's form: one CR LF line per entry, the fields quoted, a quote written twice, and the
// information left out when there is none.
export function logLine({ time, source, type, status, information = "" }) {
  const quote = (text) => `"${text.replaceAll('"', '""')}"`;
  const fields = [time, source, type, status];
  if (information !== "") fields.push(information);
  return `${fields.map(quote).join(",")}\r\n`;
}

// The i-th of count generated entries: types in turn, 40 sources, times one per `stepMs`
// ending at `endMs`, so that the last entry is the newest.
export function generatedEntry(i, count, { endMs = Date.now(), stepMs = 100 } = {}) {
  return {
    time: new Date(endMs - (count - 1 - i) * stepMs).toISOString(),
    source: `service-${String(i % 40).padStart(2, "0")}`,
    type: TYPES[i % 4],
    status: `request ${i} handled`,
    information: i % 3 === 0 ? "" : `took ${i % 997} ms on worker ${i % 16}, queue depth ${i % 31}`,
  };
}

// Writes count generated entries to path (replacing it) in chunks; returns the byte size.
export function writeGeneratedLog(path, count, options) {
  const fd = openSync(path, "w");
  let size = 0;
  try {
    let chunk = "";
    for (let i = 0; i < count; i += 1) {
      chunk += logLine(generatedEntry(i, count, options));
      if (chunk.length > 1 << 20) {
        size += writeSync(fd, chunk);
        chunk = "";
      }
    }
    size += writeSync(fd, chunk);
  } finally {
    closeSync(fd);
  }
  return size;
}
