// The game's page in headless Chromium: it starts on the attract screen, keys
// reach the menus and a match, a scripted match shows the native game's pixels
// at the same ticks, settings survive a reload in the native file layout, and
// nothing is written to the console as an error.
//
// Needs VORTELING_SITE (the built page, build-web/site) and VORTELING_GAME_DIR
// (the native build's game folder, for the side-by-side match).
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const site = path.resolve(process.env.VORTELING_SITE || path.join(here, '../../build-web/site'));
const gameDir = path.resolve(process.env.VORTELING_GAME_DIR || path.join(here, '../../build/game'));
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vorteling-page-'));

const W = 640, H = 480;
const PAUSE_BOX = [275, 227, 365, 253];
const MAIN_MENU_BOX = [7, 10, 236, 114];
const LOGO_BOX = [0, 0, 288, 64];
const ROW = 26;
const labelBox = (i, chars = 17) => [10, 10 + ROW * i, 10 + 18 * chars, 10 + ROW * (i + 1)];
const valueBox = (i, chars = 10) => [334, 10 + ROW * i, 334 + 18 * chars, 10 + ROW * (i + 1)];
const cursorBox = (i) => [7, 10 + ROW * i, 25, 10 + ROW * (i + 1)];
// The defaults of "config" as the native game writes them (key codes of SDL 1.2 on Linux).
const DEFAULT_CONFIG = [276, 275, 273, 274, 305, 97, 100, 119, 115, 102, 106, 108, 105, 107, 104,
    260, 262, 264, 261, 256, 1, 1, 80, 1, 10, 100, 400, 150, 500, 200, 4, 3, 2, 0, 0, 0, 1];

// The scripted match: seed, the ticks the match pauses at, and what the keys
// do at each pause before P lets it go on (player 1 walks right, then down
// laying bombs).
const SCRIPT = {
    seed: 4242,
    pauses: [60, 200, 420],
    steps: [
        { hold: ['ArrowRight'] },
        { release: ['ArrowRight'], hold: ['ArrowDown', 'ControlRight'] },
        { release: ['ArrowDown', 'ControlRight'] },
    ],
};

let server, url, browser, native;

async function withDeadline(what, seconds, probe, interval = 30) {
    const end = Date.now() + seconds * 1000;
    for (;;) {
        const value = await probe();
        if (value) return value;
        if (Date.now() > end) throw new Error('timed out waiting for ' + what);
        await new Promise((r) => setTimeout(r, interval));
    }
}

before(async () => {
    // The native side first: the same match in a real X window.
    const scriptPath = path.join(work, 'script.json');
    fs.writeFileSync(scriptPath, JSON.stringify(SCRIPT));
    execFileSync('/usr/bin/python3', [path.join(here, 'native_frames.py'), gameDir, scriptPath, work],
        { stdio: 'inherit', timeout: 120000 });
    native = JSON.parse(fs.readFileSync(path.join(work, 'native.json')));

    server = spawn('/usr/bin/python3', [path.join(here, '../../tools/serve_page.py'), site, '0'],
        { stdio: ['ignore', 'pipe', 'inherit'] });
    url = await new Promise((resolve, reject) => {
        server.stdout.on('data', (d) => { const m = /http:\S+/.exec(String(d)); if (m) resolve(m[0]); });
        server.on('exit', () => reject(new Error('the page server ended')));
    });
    browser = await puppeteer.launch({
        executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
        headless: true,
        args: ['--no-sandbox', '--disable-gpu', '--autoplay-policy=no-user-gesture-required'],
        userDataDir: path.join(work, 'profile'),
    });
});

after(async () => {
    if (browser) await browser.close();
    if (server) server.kill();
    if (!process.env.VORTELING_KEEP_PAGE_TEST) fs.rmSync(work, { recursive: true, force: true });
});

// A page of the game, with every console error and page error kept.
async function openPage(query = '') {
    const page = await browser.newPage();
    page.errors = [];
    page.on('console', (m) => { if (m.type() === 'error') page.errors.push(m.text()); });
    page.on('pageerror', (e) => page.errors.push(String(e)));
    await page.setViewport({ width: 700, height: 540 });
    await loadGame(page, query);
    return page;
}

async function loadGame(page, query = '') {
    await page.goto(url + query);
    await page.waitForFunction('window.Module && (Module.webStarted || Module.webFailed)', { timeout: 30000 });
    assert.equal(await page.evaluate('!!Module.webStarted'), true, 'the game started in the page');
    await page.focus('canvas');
}

// The canvas as 640 x 480 RGB bytes.
async function canvasRgb(page) {
    const rgba = await page.evaluate(() => {
        const c = document.getElementById('canvas');
        return Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data);
    });
    const rgb = Buffer.alloc(W * H * 3);
    for (let i = 0, j = 0; i < rgba.length; i += 4) {
        rgb[j++] = rgba[i]; rgb[j++] = rgba[i + 1]; rgb[j++] = rgba[i + 2];
    }
    return rgb;
}

function countColours(rgb, colours, [x0, y0, x1, y1]) {
    const wanted = new Set(colours.map(([r, g, b]) => (r << 16) | (g << 8) | b));
    let n = 0;
    for (let y = y0; y < y1; ++y)
        for (let x = x0; x < x1; ++x) {
            const i = (y * W + x) * 3;
            if (wanted.has((rgb[i] << 16) | (rgb[i + 1] << 8) | rgb[i + 2])) ++n;
        }
    return n;
}

function textMask(rgb, box) {
    const wanted = new Set(native.font.map(([r, g, b]) => (r << 16) | (g << 8) | b));
    let mask = '';
    for (let y = box[1]; y < box[3]; ++y)
        for (let x = box[0]; x < box[2]; ++x) {
            const i = (y * W + x) * 3;
            mask += wanted.has((rgb[i] << 16) | (rgb[i + 1] << 8) | rgb[i + 2]) ? '1' : '0';
        }
    return mask;
}

const textPixels = (rgb, box) => countColours(rgb, native.font, box);

async function waitCanvas(page, what, predicate, seconds = 15) {
    return withDeadline(what, seconds, async () => {
        const rgb = await canvasRgb(page);
        return predicate(rgb) ? rgb : null;
    });
}

async function keys(page, ...names) {
    for (const name of names) await page.keyboard.press(name, { delay: 20 });
}

async function wakeMenu(page) {
    await keys(page, 'Space');
    await waitCanvas(page, 'the main menu', (s) => textPixels(s, MAIN_MENU_BOX) > 300);
}

async function openOptions(page) {
    await wakeMenu(page);
    await keys(page, 'Enter');
    await waitCanvas(page, 'the options page', (s) => textPixels(s, labelBox(16, 4)) > 100);
}

async function configInts(page) {
    const bytes = await page.evaluate(() => Array.from(FS.readFile('/save/config')));
    const out = [];
    for (let i = 0; i + 4 <= bytes.length; i += 4)
        out.push(bytes[i] | (bytes[i + 1] << 8) | (bytes[i + 2] << 16) | (bytes[i + 3] << 24));
    return out;
}

test('the page starts on the attract screen, and its network page says there is none', async () => {
    const page = await openPage();
    const first = await waitCanvas(page, 'the logo', (s) => countColours(s, native.logo, LOGO_BOX) > 500);
    // The demonstration moves behind the logo.
    await waitCanvas(page, 'the demonstration moving', (s) => !s.equals(first));
    // "Gra sieciowa" opens its page with the line that says why nothing can be hosted or joined.
    const statusLine = [0, H - 26 - 6, W, H - 6];
    await wakeMenu(page);
    assert.equal(textPixels(await canvasRgb(page), statusLine), 0);
    await keys(page, 'ArrowDown', 'ArrowDown', 'Enter');
    await waitCanvas(page, 'the line about network play', (s) => textPixels(s, statusLine) > 300);
    await keys(page, 'ArrowDown', 'Enter');  // "Zaloz gre": refused, the page stays
    await waitCanvas(page, 'the network page after hosting', (s) => textPixels(s, statusLine) > 300 &&
        textPixels(s, labelBox(1, 9)) > 50);
    assert.deepEqual(page.errors, []);
    await page.close();
});

test('keys start a match that shows the native game\'s pixels at the same ticks, and it is heard', async () => {
    const page = await openPage(`?seed=${SCRIPT.seed}&pause=${SCRIPT.pauses.join(',')}`);
    // The loudest sample of each buffer the game hands to the browser's audio.
    await page.evaluate(() => {
        const push = SDL.audio.pushAudio;
        window.audioPeaks = [];
        SDL.audio.pushAudio = function (ptr, bytes) {
            let peak = 0;
            for (let i = ptr >> 1; i < (ptr + bytes) >> 1; ++i) peak = Math.max(peak, Math.abs(HEAP16[i]));
            window.audioPeaks.push(peak);
            return push.apply(this, arguments);
        };
    });
    await openOptions(page);
    await keys(page, ...Array(17).fill('ArrowDown'));
    await waitCanvas(page, 'the cursor on Graj', (s) => countColours(s, native.select, cursorBox(17)) > 30);
    await keys(page, 'Enter');
    await waitCanvas(page, 'the match without menu', (s) => textPixels(s, [0, 0, 320, 220]) === 0);
    for (let i = 0; i < SCRIPT.steps.length; ++i) {
        const shown = await waitCanvas(page, `pause ${i} (tick ${SCRIPT.pauses[i]})`,
            (s) => textPixels(s, PAUSE_BOX) > 100, 30);
        const expected = fs.readFileSync(path.join(work, `frame-${i}.rgb`));
        let differ = 0;
        for (let p = 0; p < W * H; ++p)
            if (shown[p * 3] !== expected[p * 3] || shown[p * 3 + 1] !== expected[p * 3 + 1] ||
                shown[p * 3 + 2] !== expected[p * 3 + 2]) ++differ;
        if (differ) {
            const canvas = await page.$('canvas');
            await canvas.screenshot({ path: path.join(work, `page-${i}.png`) });
            process.env.VORTELING_KEEP_PAGE_TEST = '1';
        }
        assert.equal(differ, 0, `pixels that differ from the native game at tick ${SCRIPT.pauses[i]} (see ${work})`);
        const step = SCRIPT.steps[i];
        for (const k of step.release || []) await page.keyboard.up(k);
        for (const k of step.hold || []) await page.keyboard.down(k);
        if (i + 1 < SCRIPT.steps.length) {
            await keys(page, 'KeyP');
            await waitCanvas(page, 'the match going on', (s) => textPixels(s, PAUSE_BOX) === 0);
        }
    }
    // The round's fanfare and its explosions were played, and between sounds
    // the output fell silent again (each buffer is mixed from silence).
    const peaks = await page.evaluate(() => window.audioPeaks);
    const loud = peaks.findIndex((p) => p > 2000);
    assert.ok(loud >= 0, 'a sound was played');
    assert.ok(peaks.slice(loud).some((p) => p === 0), 'silence after a sound');
    assert.equal(await page.evaluate(() => SDL.audioContext.state), 'running');
    assert.deepEqual(page.errors, []);
    await page.close();
});

test('a native config works in the page and a changed setting survives a reload', async () => {
    const page = await openPage();
    // A file from the native game: three players, player 1 on the keypad.
    const nativeFile = DEFAULT_CONFIG.slice();
    nativeFile.splice(0, 5, 260, 262, 264, 261, 256);
    nativeFile[30] = 3;
    await page.evaluate(async (ints) => {
        Module._webLeave = () => {};  // the running game must not write over it when the page goes
        FS.writeFile('/save/config', new Uint8Array(new Int32Array(ints).buffer));
        await new Promise((resolve) => FS.syncfs(false, resolve));
    }, nativeFile);
    await loadGame(page);
    await openOptions(page);
    let shown = await canvasRgb(page);
    // "Ilosc graczy" shows 3 like "Kafelki" (row 13) shows its 2 plus one: compared
    // with the value drawn after one step right, which must differ.
    const three = textMask(shown, valueBox(1));
    await keys(page, 'ArrowDown', 'ArrowRight');
    shown = await waitCanvas(page, 'four players', (s) => textMask(s, valueBox(1)) !== three);
    const four = textMask(shown, valueBox(1));
    // Saved at the change, in the native layout, the keypad keys kept.
    const saved = await withDeadline('the saved change', 10, async () => {
        const ints = await configInts(page);
        return ints[30] === 4 ? ints : null;
    });
    assert.equal(await page.evaluate(() => FS.stat('/save/config').mode & 0o444), 0o444, 'saved readable');
    assert.deepEqual(saved.slice(0, 20), nativeFile.slice(0, 20));
    assert.deepEqual(saved.slice(20, nativeFile.length), [...nativeFile.slice(20, 30), 4, ...nativeFile.slice(31)]);

    await page.reload();
    await loadGame(page);
    await openOptions(page);
    await waitCanvas(page, 'four players after the reload', (s) => textMask(s, valueBox(1)) === four);
    assert.deepEqual(page.errors, []);
    await page.close();
});

test('a pad works the menus through the browser\'s Gamepad API, as natively', async () => {
    const page = await browser.newPage();
    page.errors = [];
    page.on('console', (m) => { if (m.type() === 'error') page.errors.push(m.text()); });
    page.on('pageerror', (e) => page.errors.push(String(e)));
    // One pad in the browser's standard layout, its buttons set by the test.
    await page.evaluateOnNewDocument(() => {
        const pad = { id: 'test pad', index: 0, connected: true, mapping: 'standard', timestamp: 0,
            axes: [0, 0, 0, 0], buttons: Array.from({ length: 17 }, () => ({ pressed: false, value: 0 })) };
        window.testPad = pad;
        Object.defineProperty(navigator, 'getGamepads', { value: () => [pad, null, null, null] });
    });
    await loadGame(page);
    const tap = async (button) => {
        await page.evaluate((b) => { testPad.buttons[b].pressed = true; testPad.buttons[b].value = 1; }, button);
        await new Promise((r) => setTimeout(r, 120));
        await page.evaluate((b) => { testPad.buttons[b].pressed = false; testPad.buttons[b].value = 0; }, button);
        await new Promise((r) => setTimeout(r, 120));
    };
    const A = 0, BACK = 8, UP = 12, DOWN = 13;  // the standard layout's numbers
    await tap(A);  // wakes the menu
    await waitCanvas(page, 'the main menu', (s) => textPixels(s, MAIN_MENU_BOX) > 300);
    await tap(A);  // "Nowa gra"
    await waitCanvas(page, 'the options page', (s) => textPixels(s, labelBox(16, 4)) > 100);
    await tap(DOWN);
    await waitCanvas(page, 'the cursor one row down', (s) => countColours(s, native.select, cursorBox(1)) > 30);
    await tap(UP);
    await tap(UP);  // over the top to "Graj"
    await waitCanvas(page, 'the cursor on Graj', (s) => countColours(s, native.select, cursorBox(17)) > 30);
    await tap(A);
    await waitCanvas(page, 'the match', (s) => textPixels(s, [0, 0, 320, 220]) === 0);
    await tap(BACK);  // pauses the match
    await waitCanvas(page, 'Pauza', (s) => textPixels(s, PAUSE_BOX) > 100);
    assert.deepEqual(page.errors, []);
    await page.close();
});
