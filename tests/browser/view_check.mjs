// Opens a page written by "vexmont view" in headless Chromium and reports
// what it shows, as JSON on stdout: console errors, the triangles drawn,
// the altitude picked at the middle of the view; saves a screenshot.
//   node view_check.mjs PAGE.html SHOT.png
import { createRequire } from "node:module";
import { execFileSync } from "node:child_process";
import path from "node:path";
import { pathToFileURL } from "node:url";

const require = createRequire(path.join(process.env.VX_VIEWER_DIR || process.cwd(), "package.json"));
const { chromium } = require("playwright-core");

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ["chromium", "chromium-browser", "google-chrome"]) {
    try {
      return execFileSync("which", [name]).toString().trim();
    } catch {}
  }
  throw new Error("no Chromium on PATH (set CHROMIUM)");
}

const [page_, shot] = process.argv.slice(2);
const browser = await chromium.launch({
  executablePath: findChromium(),
  args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
         "--disable-component-update", "--disable-sync", "--use-angle=swiftshader", "--enable-unsafe-swiftshader"],
});
try {
  const page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
  const errors = [];
  const requests = [];
  page.on("console", (m) => { if (m.type() === "error") errors.push(m.text()); });
  page.on("pageerror", (e) => errors.push(String(e)));
  page.on("request", (r) => { if (!/^(file|blob|data):/.test(r.url())) requests.push(r.url()); });
  await page.goto(pathToFileURL(path.resolve(page_)).href);
  await page.waitForFunction(() => window.vexmontView && (window.vexmontView.ready || window.vexmontView.errors.length),
                             null, { timeout: 60000 });
  await page.waitForTimeout(500);
  const state = await page.evaluate(() => ({
    ready: window.vexmontView.ready, errors: window.vexmontView.errors,
    triangles: window.vexmontView.triangles, drawnTriangles: window.vexmontView.drawnTriangles,
    lineSegments: window.vexmontView.lineSegments, breakSegments: window.vexmontView.breakSegments,
    pick: window.vexmontView.ready ? window.vexmontView.pickAt(600, 400) : null,
    cursor: document.getElementById("cursor").textContent,
  }));
  await page.mouse.move(600, 400);
  await page.screenshot({ path: shot });
  console.log(JSON.stringify({ ...state, consoleErrors: errors, requests }));
} finally {
  await browser.close();
}
