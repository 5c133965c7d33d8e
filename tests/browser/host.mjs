// A real zelto-host for the browser test and the viewer's budgets: started on a free loopback
// port with a state directory of its own, and stopped the clean way.
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";

export function chromiumOnPath() {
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

export function newStateDir() {
  return mkdtempSync(join(tmpdir(), "zelto-viewer-"));
}

// Where the host keeps its log files below its state directory.
export function logDirOf(stateDir) {
  return join(stateDir, "root", "Windows", "System32", "LogFiles", "Zelto");
}

// Starts hostPath with stateDir (a new one unless given) and the extra arguments.
export async function startHost(hostPath, { stateDir = newStateDir(), extraArguments = [] } = {}) {
  const host = { stateDir, output: "" };
  const port = await freePort();
  host.url = `http://127.0.0.1:${port}`;
  host.process = spawn(hostPath, ["--state-dir", host.stateDir, "--listen", `127.0.0.1:${port}`,
                                  ...extraArguments], { stdio: ["ignore", "pipe", "pipe"] });
  host.process.stdout.on("data", (chunk) => { host.output += chunk; });
  host.process.stderr.on("data", (chunk) => { host.output += chunk; });
  try {
    await waitUntilServing(host.url, host.process);
  } catch (error) {
    await stopHost(host);
    throw new Error(`${error.message}\n--- zelto-host said:\n${host.output}`);
  }
  return host;
}

export async function stopHost(host) {
  if (host.process.exitCode === null && host.process.signalCode === null) {
    const exited = new Promise((resolve) => host.process.once("exit", resolve));
    host.process.kill("SIGTERM");
    await exited;
  }
  rmSync(host.stateDir, { recursive: true, force: true });
}
