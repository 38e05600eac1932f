// The JSON atlas judged by real engines in a real browser: a sheet of a few
// strips made with --png --json (and --json-array), loaded by PixiJS and by
// Phaser (both forms) in headless Chromium; every frame drawn by its name at its size, its pixels read back
// and compared with the cel's; every strip played as an animation, by its
// `animations` entry (PixiJS) and by frame names (Phaser's
// generateFrameNames), each frame compared again. And a padded, extruded
// sheet drawn by PixiJS scaled 2.5 times with linear filtering, where no
// frame may show a neighbour's colour at its edge (as the same cels flush
// do). And the README's two snippets, as written, on the example's sheet.
//
// Usage: node engine_test.mjs PLENKART [ENGINES]
// The engines are installed from this folder's lock file into ENGINES (by
// default this folder), once, with npm ci. Exits 77 (skipped), saying why
// on a line of its own, where no Chromium is found (on PATH, or named by
// $CHROMIUM) or the engines cannot be installed.

import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const tool = path.resolve(process.argv[2]);
const engines = path.resolve(process.argv[3] || here);

// The lock file's engines in ENGINES, installed where they are not, or
// were from another lock file.
function installEngines() {
  const lock = fs.readFileSync(path.join(here, 'package-lock.json'));
  const installed = path.join(engines, 'node_modules', '.package-lock.json');
  const stamp = path.join(engines, 'node_modules', '.plenkart-lock');
  if (fs.existsSync(installed) && fs.existsSync(stamp) &&
      fs.readFileSync(stamp).equals(lock)) {
    return;
  }
  fs.mkdirSync(engines, { recursive: true });
  if (engines !== here) {
    for (const name of ['package.json', 'package-lock.json']) {
      fs.copyFileSync(path.join(here, name), path.join(engines, name));
    }
  }
  try {
    execFileSync('npm', ['ci', '--no-audit', '--no-fund'], { cwd: engines, stdio: 'inherit' });
  } catch (e) {
    console.log('skipped: npm ci could not install the engines (npm and the npm registry are ' +
                'needed once): ' + e.message);
    process.exit(77);
  }
  fs.writeFileSync(stamp, lock);
}

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      try {
        // A program, not whatever may stand in its place (a device).
        if (fs.statSync(candidate).isFile()) {
          fs.accessSync(candidate, fs.constants.X_OK);
          return candidate;
        }
      } catch {
      }
    }
  }
  return null;
}

const chromiumPath = findChromium();
if (!chromiumPath) {
  console.log('skipped: no Chromium here (Debian: apt-get install chromium, or name it in ' +
              '$CHROMIUM)');
  process.exit(77);
}
installEngines();
const { chromium } = createRequire(path.join(engines, 'node_modules', 'x'))('playwright-core');

// A cel of opaque pixels, every one unlike its neighbours: TGA bytes, and
// its RGBA top row first.
function makeCel(width, height, seed) {
  const header = Buffer.alloc(18);
  header[2] = 2;
  header.writeUInt16LE(width, 12);
  header.writeUInt16LE(height, 14);
  header[16] = 24;
  header[17] = 0x20;
  const bgr = Buffer.alloc(width * height * 3);
  const rgba = Buffer.alloc(width * height * 4);
  for (let i = 0; i < width * height; ++i) {
    const r = (i * 37 + seed * 71) & 255;
    const g = (i * 11 + seed * 29 + 64) & 255;
    const b = (i * 5 + seed * 53 + 128) & 255;
    bgr.set([b, g, r], i * 3);
    rgba.set([r, g, b, 255], i * 4);
  }
  return { tga: Buffer.concat([header, bgr]), rgba };
}

const strips = [
  ['Walk', [[9, 12], [7, 12], [11, 10]]],
  ['fx', [[5, 5], [6, 3]]],
  ['Coin', [[8, 8]]],
];
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'plenkart-engines-'));
let merge = '';
const expected = {};  // frame name -> RGBA, base64
const animations = {};
let seed = 0;
for (const [name, cels] of strips) {
  merge += `$STRIP = ${name}\n`;
  animations[name] = [];
  cels.forEach(([w, h], i) => {
    const cel = makeCel(w, h, ++seed);
    const file = `${name}${i}.tga`;
    fs.writeFileSync(path.join(work, file), cel.tga);
    merge += `$CEL = ${file}\n`;
    expected[`${name}_${i}`] = { w, h, rgba: cel.rgba.toString('base64') };
    animations[name].push(`${name}_${i}`);
  });
}
fs.writeFileSync(path.join(work, 'm.mrg'), merge);
execFileSync(tool, ['--png', '--json', 'm.json', '--json-array', 'ma.json', 'm.mrg'], { cwd: work });

// Cels of one flat colour each, unlike their neighbours in at least a channel
// another leaves at 0, on a sheet padded and extruded, and on one flush: drawn
// scaled with linear filtering, the first must show no neighbour's colour at
// any frame's edge, and the second (the check's own control) must.
const flat = [[[255, 0, 0], [0, 255, 0], [0, 0, 255]], [[255, 255, 0], [255, 0, 255], [0, 255, 255]]];
let flatMerge = '';
const flatColours = {};
flat.forEach((strip, s) => {
  flatMerge += `$STRIP = f${s}\n`;
  strip.forEach((rgb, i) => {
    const header = Buffer.alloc(18);
    header[2] = 2;
    header.writeUInt16LE(4, 12);
    header.writeUInt16LE(4, 14);
    header[16] = 24;
    header[17] = 0x20;
    const pixels = Buffer.alloc(4 * 4 * 3);
    for (let p = 0; p < 16; ++p) pixels.set([rgb[2], rgb[1], rgb[0]], p * 3);
    fs.writeFileSync(path.join(work, `flat${s}${i}.tga`), Buffer.concat([header, pixels]));
    flatMerge += `$CEL = flat${s}${i}.tga\n`;
    flatColours[`f${s}_${i}`] = rgb;
  });
});
// Padded 1 to 4 pixels and extruded 1 or 2, every pair the options take.
const scaledAtlases = [];
for (const [padding, extrude] of [[1, 1], [2, 1], [2, 2], [3, 1], [3, 2], [4, 1], [4, 2]]) {
  const name = `pad-${padding}-${extrude}`;
  fs.writeFileSync(path.join(work, name + '.mrg'), flatMerge);
  execFileSync(tool, ['--png', '--alpha', '--padding', String(padding), '--extrude',
                      String(extrude), '--json', name + '.json', name + '.mrg'], { cwd: work });
  scaledAtlases.push(name + '.json');
}
fs.writeFileSync(path.join(work, 'flush.mrg'), flatMerge);
execFileSync(tool, ['--png', '--alpha', '--json', 'flush.json', 'flush.mrg'], { cwd: work });
scaledAtlases.push('flush.json');
fs.writeFileSync(path.join(work, 'flat.json'), JSON.stringify(flatColours));
fs.writeFileSync(path.join(work, 'scaled.json'), JSON.stringify(scaledAtlases));

// The README's snippets, on the example's sheet made as the README says,
// in a folder of their own.
const root = path.resolve(here, '..', '..');
function readmeBlock(mark) {
  const readme = fs.readFileSync(path.join(root, 'README.md'), 'utf8');
  const found = readme.split('<!-- test: ' + mark + ' -->\n```js\n');
  if (found.length !== 2) throw new Error('the README marks ' + (found.length - 1) + ' js blocks ' + mark);
  return found[1].slice(0, found[1].indexOf('```\n'));
}
const example = path.join(work, 'readme');
fs.mkdirSync(example);
for (const name of fs.readdirSync(path.join(root, 'examples'))) {
  if (name.endsWith('.tga') || name.endsWith('.mrg')) {
    fs.copyFileSync(path.join(root, 'examples', name), path.join(example, name));
  }
}
execFileSync(tool, ['--png', '--output-dir', 'gfx', '--json', 'gfx/hero.json', 'hero.mrg'],
             { cwd: example });
fs.writeFileSync(path.join(work, 'expected.json'), JSON.stringify({ expected, animations }));

// The page's own code, shared by both engines: how drawn pixels compare.
const common = `
async function expectedFrames() {
  const data = await (await fetch('expected.json')).json();
  for (const f of Object.values(data.expected)) {
    f.rgba = Uint8Array.from(atob(f.rgba), c => c.charCodeAt(0));
  }
  return data;
}
function differs(pixels, frame) {
  if (pixels.length !== frame.rgba.length) return 'size ' + pixels.length;
  for (let i = 0; i < pixels.length; ++i) {
    if (pixels[i] !== frame.rgba[i]) return 'byte ' + i + ': ' + pixels[i] + ' not ' + frame.rgba[i];
  }
  return '';
}`;

const pages = {
  'pixi.html': `<!doctype html><body><script type="module">
import { Application, Assets, Container, Sprite, AnimatedSprite } from '/node_modules/pixi.js/dist/pixi.min.mjs';
${common}
const lines = [];
try {
  const { expected, animations } = await expectedFrames();
  const app = new Application();
  await app.init({ width: 64, height: 64, preference: 'webgl', backgroundAlpha: 0 });
  const sheet = await Assets.load('m.json');
  for (const [name, frame] of Object.entries(expected)) {
    const sprite = new Sprite(sheet.textures[name]);
    const got = app.renderer.extract.pixels(sprite);
    const why = got.width !== frame.w || got.height !== frame.h
        ? 'drawn ' + got.width + ' x ' + got.height : differs(got.pixels, frame);
    lines.push('frame ' + name + ' ' + frame.w + 'x' + frame.h + ': ' + (why || 'ok'));
  }
  // Each flat frame scaled 2.5 times with linear filtering: which show a
  // colour in a channel their own leaves at 0.
  const colours = await (await fetch('flat.json')).json();
  for (const atlas of await (await fetch('scaled.json')).json()) {
    const flatSheet = await Assets.load(atlas);
    const bleeding = [];
    for (const [name, rgb] of Object.entries(colours)) {
      const texture = flatSheet.textures[name];
      texture.source.scaleMode = 'linear';
      const sprite = new Sprite(texture);
      sprite.scale.set(2.5);
      // Held by a container, so that its scale counts in what is drawn.
      const holder = new Container();
      holder.addChild(sprite);
      const got = app.renderer.extract.pixels(holder).pixels;
      for (let i = 0; i < got.length; i += 4) {
        if (got[i + 3] === 0) continue;
        if ([0, 1, 2].some(c => rgb[c] === 0 && got[i + c] > 8)) {
          bleeding.push(name);
          break;
        }
      }
    }
    lines.push('scaled 2.5 x, linear, ' + atlas + ': ' + (bleeding.length ? 'a neighbour shows in ' + bleeding.join(' ') : 'no neighbour shows'));
  }
  for (const [strip, names] of Object.entries(animations)) {
    const textures = sheet.animations[strip];
    if (!textures || textures.length !== names.length) {
      lines.push('animation ' + strip + ': ' + (textures ? textures.length : 'no') + ' frames');
      continue;
    }
    const anim = new AnimatedSprite(textures);
    names.forEach((name, i) => {
      anim.gotoAndStop(i);
      const got = app.renderer.extract.pixels(anim);
      lines.push('animation ' + strip + ' frame ' + i + ': ' + (differs(got.pixels, expected[name]) || 'ok'));
    });
  }
} catch (e) {
  lines.push('failed: ' + e);
}
window.result = lines;
</script></body>`,
};
// Phaser reads the hash form and the array form alike: the page for each.
for (const [page, atlas] of [['phaser.html', 'm.json'], ['phaser-array.html', 'ma.json']]) {
  pages[page] = `<!doctype html><body><script src="/node_modules/phaser/dist/phaser.min.js"></script><script>
${common}
(async () => {
  const lines = [];
  const { expected, animations } = await expectedFrames();
  // Every frame drawn at its own place on the canvas, a column apart.
  const places = [];
  let x = 0;
  const size = { width: 1, height: 1 };
  for (const [name, frame] of Object.entries(expected)) {
    places.push({ name, x, y: 0, frame });
    x += frame.w + 2;
  }
  for (const [strip, names] of Object.entries(animations)) {
    names.forEach((name, i) => {
      places.push({ name, x, y: 20, frame: expected[name], strip, index: i });
      x += expected[name].w + 2;
    });
  }
  size.width = x;
  size.height = 40;
  new Phaser.Game({
    type: Phaser.CANVAS, width: size.width, height: size.height, pixelArt: true,
    backgroundColor: '#000000', banner: false, audio: { noAudio: true },
    scene: {
      preload() { this.load.atlas('sheet', 'm.PNG', '${atlas}'); },
      create() {
        for (const [strip, names] of Object.entries(animations)) {
          const frames = this.anims.generateFrameNames('sheet',
              { prefix: strip + '_', start: 0, end: names.length - 1 });
          this.anims.create({ key: strip, frames, frameRate: 10 });
        }
        for (const p of places) {
          if (p.strip === undefined) {
            this.add.image(p.x, p.y, 'sheet', p.name).setOrigin(0, 0);
          } else {
            const sprite = this.add.sprite(p.x, p.y, 'sheet').setOrigin(0, 0);
            sprite.play(p.strip);
            sprite.anims.pause(this.anims.get(p.strip).frames[p.index]);
          }
        }
        this.game.events.once('postrender', () => {
          const context = this.game.canvas.getContext('2d');
          for (const p of places) {
            const got = context.getImageData(p.x, p.y, p.frame.w, p.frame.h).data;
            const what = p.strip === undefined ? 'frame ' + p.name
                : 'animation ' + p.strip + ' frame ' + p.index;
            lines.push(what + ': ' + (differs(got, p.frame) || 'ok'));
          }
          window.result = lines;
        });
      },
    },
  });
})().catch(e => { window.result = ['failed: ' + e]; });
</script></body>`;
}
// What the snippets made: the walk animation of the strip's two frames,
// playing, and the coin, the Items strip's second cel, at its rectangle.
pages['readme/pixi.html'] = `<!doctype html><body><script type="module">
import { Application, Assets, AnimatedSprite, Sprite } from '/node_modules/pixi.js/dist/pixi.min.mjs';
try {
  const app = new Application();
  await app.init({ width: 160, height: 80, preference: 'webgl' });
${readmeBlock('pixi')}
  const f = coin.texture.frame;
  const frames = walk.textures.map(t => [t.frame.x, t.frame.y, t.frame.width, t.frame.height].join(' '));
  window.result = ['README snippet: ' + (walk.playing && frames.join(', ') === '0 0 32 48, 32 0 32 48' &&
      [f.x, f.y, f.width, f.height].join(' ') === '16 48 24 24' ? 'ok'
      : 'walk ' + frames.join(', ') + ', coin ' + [f.x, f.y, f.width, f.height].join(' '))];
} catch (e) {
  window.result = ['README snippet failed: ' + e];
}
</script></body>`;
pages['readme/phaser.html'] = `<!doctype html><body><script src="/node_modules/phaser/dist/phaser.min.js"></script><script>
const readme = {
${readmeBlock('phaser')}
};
new Phaser.Game({
  type: Phaser.CANVAS, width: 160, height: 80, banner: false, audio: { noAudio: true },
  scene: {
    preload() { readme.preload.call(this); },
    create() {
      readme.create.call(this);
      const walk = this.anims.get('walk');
      const names = walk ? walk.frames.map(f => f.textureFrame).join(' ') : 'none';
      const sprite = this.children.list.find(c => c.anims && c.anims.isPlaying);
      const coin = this.children.list.find(c => c.frame && c.frame.name === 'Items_1');
      const cut = coin ? [coin.frame.cutX, coin.frame.cutY, coin.frame.cutWidth, coin.frame.cutHeight].join(' ') : 'none';
      window.result = ['README snippet: ' + (names === 'Walk_0 Walk_1' && sprite &&
          cut === '16 48 24 24' ? 'ok' : 'walk ' + names + ', coin ' + cut)];
    },
  },
});
window.addEventListener('error', e => { window.result = ['README snippet failed: ' + e.message]; });
</script></body>`;
for (const [name, text] of Object.entries(pages)) fs.writeFileSync(path.join(work, name), text);

const types = { '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript',
                '.json': 'application/json', '.png': 'image/png', '.PNG': 'image/png' };
const server = http.createServer((request, response) => {
  const url = decodeURIComponent(new URL(request.url, 'http://x').pathname);
  const file = url.startsWith('/node_modules/') ? path.join(engines, url) : path.join(work, url);
  if (!fs.existsSync(file) || !fs.statSync(file).isFile()) {
    response.writeHead(404);
    response.end();
    return;
  }
  response.writeHead(200, { 'content-type': types[path.extname(file)] || 'application/octet-stream' });
  response.end(fs.readFileSync(file));
});
await new Promise(resolve => server.listen(0, '127.0.0.1', resolve));
const base = `http://127.0.0.1:${server.address().port}/`;

const browser = await chromium.launch({
  executablePath: chromiumPath,
  args: ['--disable-quic', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync', '--use-angle=swiftshader',
         '--enable-unsafe-swiftshader'],
});
let failures = 0;
try {
  for (const [engine, page] of [['PixiJS', 'pixi.html'], ['Phaser', 'phaser.html'],
                                ['Phaser', 'phaser-array.html'],
                                ['PixiJS', 'readme/pixi.html'], ['Phaser', 'readme/phaser.html']]) {
    const tab = await browser.newPage();
    const errors = [];
    tab.on('pageerror', e => errors.push(String(e)));
    await tab.goto(base + page);
    await tab.waitForFunction(() => window.result !== undefined, null, { timeout: 60000 });
    const lines = await tab.evaluate(() => window.result);
    const scaled = engine === 'PixiJS' ? scaledAtlases.length : 0;
    const wanted = page.startsWith('readme/') ? 1 : Object.keys(expected).length + scaled +
        Object.values(animations).reduce((n, a) => n + a.length, 0);
    for (const line of lines.concat(errors)) {
      console.log(engine + ': ' + line);
      // The padded and extruded sheet shows no neighbour; the flush one, its
      // control, does, or the check sees nothing.
      const ok = !line.startsWith('scaled') ? line.endsWith(': ok')
          : line.includes('flush.json') ? line.includes('a neighbour shows')
          : line.endsWith('no neighbour shows');
      if (!ok) ++failures;
    }
    if (lines.length !== wanted) {
      console.log(engine + ': ' + lines.length + ' lines, where ' + wanted + ' were due');
      ++failures;
    }
    await tab.close();
  }
} finally {
  await browser.close();
  server.close();
  fs.rmSync(work, { recursive: true, force: true });
}
process.exit(failures ? 1 : 0);
