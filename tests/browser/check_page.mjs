// Loads the page `qdxtool html` makes of the sample board's colour menu in headless
// Chromium and reads back what the browser laid out: every screen 80 cells wide, every
// character on the cell grid and drawn in one font, the vertical lines of the frame joined
// from row to row (in the layout and in the pixels), and the palette's colours on known
// cells. It keeps a screenshot of the first framed screen.
//
//   node check_page.mjs QDXTOOL QDX WORKDIR
//
// Exit status: 0 passed, 1 failed, 77 skipped (no Chromium or no puppeteer-core), unless
// QDX_REQUIRE_BROWSER=1 makes a missing piece a failure.
import { execFileSync } from "node:child_process";
import { accessSync, constants, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { delimiter, join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

const skipStatus = 77;
const required = process.env.QDX_REQUIRE_BROWSER === "1";
const deadline = setTimeout(() => {
  console.error("browser check: no result within 90 s");
  process.exit(1);
}, 90_000);

function missing(what) {
  console.error(`browser check: ${what}`);
  process.exit(required ? 1 : skipStatus);
}

function findChromium() {
  const named = process.env.QDX_CHROMIUM;
  if (named) return named;
  for (const folder of (process.env.PATH || "").split(delimiter)) {
    for (const name of ["chromium", "chromium-browser"]) {
      const path = join(folder, name);
      try {
        accessSync(path, constants.X_OK);
        return path;
      } catch {}
    }
  }
  return null;
}

const [qdxtool, qdx, workArg] = process.argv.slice(2);
if (!qdxtool || !qdx || !workArg) {
  console.error("usage: node check_page.mjs QDXTOOL QDX WORKDIR");
  process.exit(2);
}
const chromium = findChromium();
if (!chromium) missing("no chromium on PATH and QDX_CHROMIUM not set");
let puppeteer;
try {
  puppeteer = (await import("puppeteer-core")).default;
} catch {
  missing("puppeteer-core is not installed (run npm ci in tests/browser)");
}

// The page: the sample board's colour menu, then a file of every character the
// host shows (the line-end bytes as blanks) and a blinking cell.
const work = resolve(workArg);
rmSync(work, { recursive: true, force: true });
mkdirSync(work, { recursive: true });
execFileSync(qdxtool, ["sample", join(work, "board")]);
execFileSync(qdx, [join(work, "board", "QDX.CFG")], { stdio: "ignore" });
const table = [];
for (let row = 0; row < 16; ++row) {
  for (let column = 0; column < 16; ++column) {
    const byte = row * 16 + column;
    table.push(byte === 0x0a || byte === 0x0d ? 0x20 : byte);
  }
  table.push(0x0d, 0x0a);
}
table.push(...Buffer.from("@X8EBlink@X07 and @X1Fblue\r\n", "latin1"));
writeFileSync(join(work, "CHARS.BBS"), Buffer.from(table));
const pagePath = join(work, "forums.html");
writeFileSync(pagePath, execFileSync(qdxtool, ["html", "--title", "Harbour Lights",
  join(work, "board", "FORUMS.BBSG"), join(work, "CHARS.BBS")]));

const failures = [];
function expect(ok, what) {
  if (!ok) failures.push(what);
}

const profile = mkdtempSync(join(tmpdir(), "qdx-chromium-"));
const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
  "--disable-background-networking", "--disable-component-update", "--disable-sync",
  `--user-data-dir=${profile}`];
if (process.getuid?.() === 0) args.push("--no-sandbox");
const browser = await puppeteer.launch({ executablePath: chromium, args, headless: true,
  timeout: 30_000, protocolTimeout: 30_000, userDataDir: profile });

// Each screen's rows as the page holds them: for every cell its character and the
// box the browser gave it, measured with a range over that one character.
function readScreens() {
  return [...document.querySelectorAll(".screen")].map((screen) => {
    const box = screen.getBoundingClientRect();
    const rows = [[]];
    const walker = document.createTreeWalker(screen, NodeFilter.SHOW_TEXT);
    const range = document.createRange();
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const text = node.data;
      for (let at = 0; at < text.length;) {
        const code = text.codePointAt(at);
        const size = code > 0xffff ? 2 : 1;
        if (text[at] === "\n") {
          rows.push([]);
        } else {
          range.setStart(node, at);
          range.setEnd(node, at + size);
          const r = range.getBoundingClientRect();
          let holder = node.parentElement;
          const style = getComputedStyle(holder);
          let background = style.backgroundColor;
          while (background === "rgba(0, 0, 0, 0)" && holder !== screen) {
            holder = holder.parentElement;
            background = getComputedStyle(holder).backgroundColor;
          }
          rows[rows.length - 1].push({ glyph: String.fromCodePoint(code), left: r.left,
            right: r.right, top: r.top, bottom: r.bottom, color: style.color, background,
            animation: style.animationName });
        }
        at += size;
      }
    }
    return { left: box.left, top: box.top, width: box.width, height: box.height,
      scrollWidth: screen.scrollWidth, clientWidth: screen.clientWidth, rows };
  });
}

// The fonts the browser drew each screen's text with.
async function screenFonts(page) {
  const client = await page.createCDPSession();
  await client.send("DOM.enable");
  await client.send("CSS.enable");
  const { root } = await client.send("DOM.getDocument", { depth: -1 });
  const { nodeIds } = await client.send("DOM.querySelectorAll",
    { nodeId: root.nodeId, selector: ".screen" });
  const fonts = [];
  for (const nodeId of nodeIds) {
    const { nodeIds: spans } = await client.send("DOM.querySelectorAll",
      { nodeId, selector: "span" });
    const used = new Map();
    for (const id of [nodeId, ...spans]) {
      const { fonts: platform } = await client.send("CSS.getPlatformFontsForNode", { nodeId: id });
      for (const font of platform) used.set(font.familyName, (used.get(font.familyName) || 0) + font.glyphCount);
    }
    fonts.push(used);
  }
  await client.detach();
  return fonts;
}

// Brightness down one column of pixels of a PNG screenshot, read back through a canvas.
async function pixelColumns(page, png, xs) {
  return page.evaluate(async (data, xs) => {
    const image = new Image();
    image.src = "data:image/png;base64," + data;
    await image.decode();
    const canvas = document.createElement("canvas");
    canvas.width = image.width;
    canvas.height = image.height;
    const context = canvas.getContext("2d");
    context.drawImage(image, 0, 0);
    const pixels = context.getImageData(0, 0, image.width, image.height).data;
    return xs.map((x) => {
      const column = [];
      for (let y = 0; y < image.height; ++y) {
        const at = (y * image.width + x) * 4;
        column.push(Math.max(pixels[at], pixels[at + 1], pixels[at + 2]));
      }
      return column;
    });
  }, png, xs);
}

const palette = {
  yellow: "rgb(255, 255, 85)", lightBlue: "rgb(85, 85, 255)", lightCyan: "rgb(85, 255, 255)",
  white: "rgb(255, 255, 255)", lightRed: "rgb(255, 85, 85)", lightGreen: "rgb(85, 255, 85)",
  grey: "rgb(170, 170, 170)", black: "rgb(0, 0, 0)", blue: "rgb(0, 0, 170)",
};

async function check(viewport, label, screenshotPath) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  await page.goto(pathToFileURL(pagePath).href, { waitUntil: "load", timeout: 30_000 });
  await page.evaluate(() => document.fonts.ready);
  const screens = await page.evaluate(readScreens);
  expect(screens.length === 8, `${label}: ${screens.length} screens, not 8`);

  // Every screen whole within the page's width, none scrolled sideways; on a page too
  // narrow for the screens' full size, each scaled to fill most of what is there.
  const fit = await page.evaluate(() => {
    const padding = parseFloat(getComputedStyle(document.body).paddingLeft);
    const menus = [...document.querySelectorAll(".menu")];
    return { width: document.documentElement.clientWidth, padding,
      scrolled: menus.some((menu) => menu.scrollWidth > menu.clientWidth) };
  });
  expect(!fit.scrolled, `${label}: the screens scroll sideways`);
  for (const [s, screen] of screens.entries()) {
    expect(screen.left + screen.width <= fit.width + 0.5,
      `${label}: screen ${s} ends at ${screen.left + screen.width} px, past the page's ${fit.width}`);
    const room = fit.width - 2 * fit.padding;
    if (room < 770) {
      expect(screen.width >= 0.85 * room,
        `${label}: screen ${s} is ${screen.width} px wide of the ${room} px there`);
    }
  }

  let cellWidth = 0;
  for (const [s, screen] of screens.entries()) {
    // The cell's width, from the screen's widest row.
    const widest = screen.rows.reduce((a, b) => (b.length > a.length ? b : a));
    cellWidth = (widest[widest.length - 1].right - widest[0].left) / widest.length;
    const rowHeight = screen.height / screen.rows.length;
    expect(Math.abs(screen.width - 80 * cellWidth) < 0.5,
      `${label}: screen ${s} is ${screen.width / cellWidth} cells wide`);
    expect(screen.scrollWidth <= screen.clientWidth, `${label}: screen ${s} overflows its width`);
    for (const [r, row] of screen.rows.entries()) {
      expect(row.length <= 80, `${label}: screen ${s} row ${r} holds ${row.length} cells`);
      for (const [c, cell] of row.entries()) {
        const onGrid = Math.abs(cell.left - (screen.left + c * cellWidth)) < 0.1 &&
          Math.abs(cell.right - cell.left - cellWidth) < 0.1 &&
          Math.abs(cell.top - (screen.top + r * rowHeight)) < 1 + rowHeight / 2;
        expect(onGrid, `${label}: screen ${s} row ${r} column ${c} "${cell.glyph}" is off the grid` +
          ` (left ${cell.left - screen.left}, width ${cell.right - cell.left}, cell ${cellWidth})`);
      }
    }
    // The frame's vertical lines: each "║" directly above another reaches it.
    for (let r = 0; r + 1 < screen.rows.length; ++r) {
      for (const [c, cell] of screen.rows[r].entries()) {
        const below = screen.rows[r + 1][c];
        if (cell.glyph !== "║" || !below || below.glyph !== "║") continue;
        expect(below.top <= cell.bottom, `${label}: screen ${s} column ${c}: a gap of ` +
          `${below.top - cell.bottom} px between rows ${r} and ${r + 1}`);
      }
    }
  }

  const fonts = await screenFonts(page);
  const families = new Set(fonts.flatMap((used) => [...used.keys()]));
  expect(families.size === 1, `${label}: the screens use ${[...families].join(", ")}`);

  // Known cells of the first framed screen (screen 1; screen 0 is the header) and of the
  // character table (the last).
  const framed = screens[1];
  const chars = screens[screens.length - 1];
  const known = [
    [framed, 0, 1, "╔", palette.lightBlue, palette.black],
    [framed, 0, 5, "H", palette.yellow, palette.black],
    [framed, 1, 1, "║", palette.lightBlue, palette.black],
    [framed, 1, 9, "1", palette.lightCyan, palette.black],
    [framed, 1, 12, "S", palette.white, palette.black],
    [framed, 1, 34, "P", palette.lightRed, palette.black],
    [framed, 1, 39, "│", palette.grey, palette.black],
    [framed, 1, 73, "F", palette.lightGreen, palette.black],
    [screens[0], 1, 3, "H", palette.yellow, palette.black],
    [chars, 16, 0, "B", palette.yellow, palette.black],
    [chars, 16, 6, "a", palette.grey, palette.black],
    [chars, 16, 10, "b", palette.white, palette.blue],
  ];
  for (const [screen, r, c, glyph, color, background] of known) {
    const cell = screen.rows[r]?.[c];
    expect(cell && cell.glyph === glyph && cell.color === color && cell.background === background,
      `${label}: row ${r} column ${c}: want "${glyph}" ${color} on ${background}, got ` +
      JSON.stringify(cell && [cell.glyph, cell.color, cell.background]));
  }
  expect(chars.rows[16][0].animation === "blink", `${label}: the blinking cell does not blink`);
  await page.emulateMediaFeatures([{ name: "prefers-reduced-motion", value: "reduce" }]);
  const still = await page.$eval(".blink", (e) => getComputedStyle(e).animationName);
  expect(still === "none", `${label}: the blinking cell blinks when motion is to be reduced`);
  await page.emulateMediaFeatures([]);

  // In the pixels: down the strokes of the left "║" from the first framed row to the
  // last, nothing dark.
  const frame = await page.$$(".screen");
  const clip = await frame[1].boundingBox();
  const png = await page.screenshot({ clip, encoding: "base64", captureBeyondViewport: true });
  const scale = viewport.deviceScaleFactor || 1;
  const rowsWithBars = framed.rows.map((row) => row[1]?.glyph === "║");
  const firstBar = rowsWithBars.indexOf(true);
  const lastBar = rowsWithBars.lastIndexOf(true);
  const barCell = framed.rows[firstBar][1];
  const xs = [];
  for (let x = Math.floor((barCell.left - framed.left) * scale);
    x < Math.ceil((barCell.right - framed.left) * scale); ++x) xs.push(x);
  const columns = await pixelColumns(page, png, xs);
  const middle = Math.floor(((barCell.top + barCell.bottom) / 2 - framed.top) * scale);
  const brightest = Math.max(...columns.map((column) => column[middle]));
  const strokes = columns.filter((column) => column[middle] >= brightest * 0.5);
  const top = Math.ceil((barCell.top - framed.top) * scale);
  const bottom = Math.floor((framed.rows[lastBar][1].bottom - framed.top) * scale);
  let weakest = 1;
  for (const column of strokes)
    for (let y = top; y < bottom; ++y) weakest = Math.min(weakest, column[y] / column[middle]);
  expect(strokes.length >= 2 && weakest >= 0.5,
    `${label}: the left frame line breaks between rows (${strokes.length} stroke columns, ` +
    `${Math.round(weakest * 100)}% at its weakest)`);
  if (screenshotPath) writeFileSync(screenshotPath, Buffer.from(png, "base64"));
  console.log(`${label}: ${screens.length} screens, cells ${cellWidth.toFixed(3)} px wide, ` +
    `font ${[...families].join(", ")}, frame line of ${strokes.length} pixel columns ` +
    `over ${bottom - top} px, ${Math.round(weakest * 100)}% bright at its weakest`);
  await page.close();
}

try {
  const screenshot = join(work, "first-screen.png");
  await check({ width: 1280, height: 900 }, "desktop", screenshot);
  await check({ width: 700, height: 900 }, "narrow window", null);
  const phone = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
  await check(phone, "phone", join(work, "first-screen-phone.png"));
  // The page of list --format html on the phone: nothing wider than the page.
  const listPath = join(work, "list.html");
  writeFileSync(listPath, execFileSync(qdxtool, ["list", "--format", "html",
    join(work, "board", "QDX.CFG")]));
  const listPage = await browser.newPage();
  await listPage.setViewport(phone);
  await listPage.goto(pathToFileURL(listPath).href, { waitUntil: "load", timeout: 30_000 });
  const listWidths = await listPage.evaluate(() =>
    [document.documentElement.scrollWidth, document.documentElement.clientWidth]);
  expect(listWidths[0] <= listWidths[1],
    `phone: the forum list is ${listWidths[0]} px wide, past the page's ${listWidths[1]}`);
  await listPage.close();
  console.log(`screenshot: ${screenshot}`);
} finally {
  await browser.close();
  rmSync(profile, { recursive: true, force: true });
  clearTimeout(deadline);
}
for (const failure of failures.slice(0, 40)) console.error(failure);
if (failures.length > 0) {
  console.error(`browser check: ${failures.length} failures`);
  process.exit(1);
}
console.log("browser check: passed");
