// Measures the web page in headless Chromium beside the native game, in one
// run: the first frame (page: from the start of the navigation; native: from
// exec, bench/first_frame.c), CPU in the menu demonstration (page: every
// Chromium process; native: the game process), the play passes of a minute of
// an all-CPU match (ticks a second, passes that had to run two ticks or
// more), and what the page downloads, compressed. For scale, both bare
// programs that only move one 32 x 32 square every 20 ms are measured the
// same way: bench/bare_square.c natively, bench/bare_page.html in Chromium.
//
//   node bench/measure_page.mjs SITE NATIVE_GAME_DIR [RUNS]
//
// SITE is build-web/site (./web.sh --build); NATIVE_GAME_DIR a native
// Release build's game/ folder. Needs tests/web/node_modules (npm ci there),
// Xvfb and a C compiler with the X11 headers for the native side.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '../tests/web/package.json'));
const puppeteer = require('puppeteer-core');

const [site, nativeDir, runsArg] = process.argv.slice(2);
const runs = Number(runsArg || 3);
const seconds = Number(process.env.MEASURE_SECONDS || 10);
const playSeconds = Number(process.env.MEASURE_PLAY_SECONDS || 60);
const clk = Number(execFileSync('getconf', ['CLK_TCK']).toString());
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (a) => { const s = [...a].sort((x, y) => x - y); const m = s.length >> 1; return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2; };

function cpuTicks(pid) {
    try {
        const f = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
        return Number(f[11]) + Number(f[12]);
    } catch { return 0; }
}

// Every process under pid, pid itself included.
function tree(pid) {
    const out = [pid];
    for (const p of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
        try {
            const ppid = Number(fs.readFileSync(`/proc/${p}/stat`, 'utf8').split(') ')[1].split(' ')[1]);
            if (ppid === pid) out.push(...tree(Number(p)));
        } catch { /* gone */ }
    }
    return out;
}

// The bare native program, as a build folder that measure_process.sh can run.
function bareNativeBuild() {
    const build = fs.mkdtempSync(path.join(os.tmpdir(), 'vorteling-bare-'));
    fs.mkdirSync(path.join(build, 'game'));
    const flags = execFileSync('pkg-config', ['--cflags', '--libs', 'sdl']).toString().trim().split(/\s+/);
    execFileSync('cc', ['-O2', '-o', path.join(build, 'game', 'vorteling'), path.join(here, 'bare_square.c'), ...flags]);
    return build;
}

function nativeRuns(build) {
    const script = path.join(here, 'measure_process.sh');
    const text = execFileSync('bash', [script, build, String(runs)], {
        env: { ...process.env, MEASURE_SECONDS: String(seconds) } }).toString();
    const first = [], cpu = [];
    for (const m of text.matchAll(/first frame ([\d.]+) ms, CPU ([\d.]+) %/g)) {
        first.push(Number(m[1]));
        cpu.push(Number(m[2]));
    }
    return { first, cpu };
}

const isRenderer = (pid) => { try { return fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer'); } catch { return false; } };

async function pageRuns(url) {
    const first = [], cpu = [], renderer = [];
    for (let run = 0; run < runs; ++run) {
        const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vorteling-measure-'));
        const browser = await puppeteer.launch({ executablePath: '/usr/bin/chromium', headless: true,
            args: ['--no-sandbox', '--disable-gpu'], userDataDir: profile });
        const page = await browser.newPage();
        await page.setViewport({ width: 700, height: 540 });
        await page.goto(url);
        await page.waitForFunction('window.Module && Module.webFirstFrameAt', { timeout: 30000 });
        first.push(await page.evaluate('Module.webFirstFrameAt'));
        const marks = await page.evaluate(() => Object.entries(Module.marks || {})
            .map(([k, v]) => `${k} ${v.toFixed(0)}`).join(', '));
        const pids = tree(browser.process().pid);
        const rpids = pids.filter(isRenderer);
        const sum = (list) => list.reduce((s, p) => s + cpuTicks(p), 0);
        const c0 = sum(pids), r0 = sum(rpids), t0 = Date.now();
        await sleep(seconds * 1000);
        const c1 = sum(pids), r1 = sum(rpids), t1 = Date.now();
        cpu.push(100 * (c1 - c0) / clk / ((t1 - t0) / 1000));
        renderer.push(100 * (r1 - r0) / clk / ((t1 - t0) / 1000));
        console.log(`page run ${run + 1}: first frame ${first.at(-1).toFixed(1)} ms, CPU ${cpu.at(-1).toFixed(2)} % of a core ` +
            `(the page's renderer ${renderer.at(-1).toFixed(2)} %)${marks ? '; ms from the navigation: ' + marks : ''}`);
        await browser.close();
        fs.rmSync(profile, { recursive: true, force: true });
    }
    return { first, cpu, renderer };
}

// A minute of an all-CPU match: four CPU players, started through the menus.
async function playMinute(url) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vorteling-measure-'));
    const browser = await puppeteer.launch({ executablePath: '/usr/bin/chromium', headless: true,
        args: ['--no-sandbox', '--disable-gpu'], userDataDir: profile });
    const page = await browser.newPage();
    await page.goto(url);
    await page.waitForFunction('window.Module && Module.webStarted', { timeout: 30000 });
    await page.focus('canvas');
    const press = async (k, n = 1) => { for (let i = 0; i < n; ++i) { await page.keyboard.press(k); await sleep(60); } };
    await press('Space'); await sleep(300);
    await press('Enter'); await sleep(300);
    await press('ArrowDown', 2); await press('ArrowRight', 3);  // CPU players: 4
    await press('ArrowDown', 15); await press('Enter');
    await page.waitForFunction('!Module._webMenuActive()', { timeout: 10000 });
    const at = async () => page.evaluate(() => ({ t: performance.now(), ticks: Module._webPlayTicks(),
        passes: Module._webPlayPasses(), catchUp: Module._webCatchUpPasses() }));
    await sleep(1000);
    const a = await at();
    await sleep(playSeconds * 1000);
    const b = await at();
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
    return { seconds: (b.t - a.t) / 1000, ticks: b.ticks - a.ticks, passes: b.passes - a.passes,
        catchUp: b.catchUp - a.catchUp };
}

function downloads() {
    let raw = 0, gz = 0;
    const rows = [];
    for (const name of fs.readdirSync(site)) {
        const data = fs.readFileSync(path.join(site, name));
        const z = zlib.gzipSync(data, { level: 9 }).length;
        raw += data.length; gz += z;
        rows.push(`  ${name.padEnd(12)} ${(data.length / 1024).toFixed(0).padStart(6)} kB, gzip -9 ${(z / 1024).toFixed(0).padStart(5)} kB`);
    }
    return { raw, gz, rows };
}

function serve(folder) {
    const server = spawn('python3', [path.join(here, '../tools/serve_page.py'), folder, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
    servers.push(server);
    return new Promise((r) => server.stdout.on('data', (d) => { const m = /http:\S+/.exec(String(d)); if (m) r(m[0]); }));
}

const servers = [];
const bareFolder = fs.mkdtempSync(path.join(os.tmpdir(), 'vorteling-bare-page-'));
fs.copyFileSync(path.join(here, 'bare_page.html'), path.join(bareFolder, 'index.html'));
const url = await serve(site);
const bareUrl = await serve(bareFolder);
const bareBuild = bareNativeBuild();
try {
    // One side after the other, each its runs, at the same load of the machine.
    const native = nativeRuns(path.dirname(nativeDir));
    const bare = nativeRuns(bareBuild);
    const page = await pageRuns(url);
    const barePage = await pageRuns(bareUrl);
    const play = await playMinute(url);
    const dl = downloads();
    const nf = median(native.first), pf = median(page.first), nc = median(native.cpu), pc = median(page.cpu);
    console.log(`\nmedians of ${runs} runs each (menu demonstration, ${seconds} s):`);
    console.log(`  first frame   native ${nf.toFixed(1)} ms, page ${pf.toFixed(1)} ms: ${(pf / nf).toFixed(2)} x (goal 2 x)`);
    const rc = median(page.renderer);
    const bc = median(bare.cpu), bpc = median(barePage.cpu), bpf = median(barePage.first), bf = median(bare.first);
    console.log(`  CPU           native ${nc.toFixed(2)} %, page (all Chromium processes) ${pc.toFixed(2)} %: ${(pc / nc).toFixed(2)} x (goal 2 x); ` +
        `the page's renderer alone ${rc.toFixed(2)} %: ${(rc / nc).toFixed(2)} x`);
    console.log(`  bare programs native ${bc.toFixed(2)} % (first frame ${bf.toFixed(1)} ms), page ${bpc.toFixed(2)} % ` +
        `(first frame ${bpf.toFixed(1)} ms): the game over its bare program natively ${(nc / bc).toFixed(2)} x, in the page ${(pc / bpc).toFixed(2)} x`);
    console.log(`  all-CPU match in the page, ${play.seconds.toFixed(1)} s: ${(play.ticks / play.seconds).toFixed(2)} ticks a second, ` +
        `${play.passes} play passes, ${play.catchUp} with two ticks or more`);
    console.log(`  download      ${(dl.raw / 1024).toFixed(0)} kB, gzip -9 ${(dl.gz / 1024).toFixed(0)} kB (goal 3 MB)`);
    for (const r of dl.rows) console.log(r);
} finally {
    for (const server of servers) server.kill();
    fs.rmSync(bareBuild, { recursive: true, force: true });
    fs.rmSync(bareFolder, { recursive: true, force: true });
}
