'use strict';
// Profile pictures: the members' uploads (POST /user/me/picture) and the demo members' own pictures, served
// under /files/pictures/. One demo streamer (mel) has none, so the client's ask for a photo can be tried.
const zlib = require('zlib');

const WITHOUT_PICTURE = new Set(['mel']);
const MAX_BYTES = 8 * 1024 * 1024;
const TYPES = { 'image/png': 'png', 'image/jpeg': 'jpg', 'image/webp': 'webp' };

const CRC = (() => {
  const t = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    t[n] = c >>> 0;
  }
  return t;
})();

function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = CRC[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}

// A 256 x 256 portrait silhouette (head and shoulders) over a diagonal gradient in the member's own hue.
function demoPicture(seed) {
  const size = 256;
  let h = 0;
  for (const ch of String(seed)) h = (h * 31 + ch.charCodeAt(0)) % 360;
  const hsl = (hue, s, l) => {
    const a = s * Math.min(l, 1 - l);
    const f = (n) => {
      const k = (n + hue / 30) % 12;
      return Math.round(255 * (l - a * Math.max(-1, Math.min(k - 3, 9 - k, 1))));
    };
    return [f(0), f(8), f(4)];
  };
  const from = hsl(h, 0.75, 0.55), to = hsl((h + 50) % 360, 0.8, 0.35), skin = hsl((h + 20) % 360, 0.35, 0.86);
  const raw = Buffer.alloc((size * 3 + 1) * size);
  for (let y = 0; y < size; y++) {
    const row = y * (size * 3 + 1);
    raw[row] = 0; // no filter
    for (let x = 0; x < size; x++) {
      const t = (x + y) / (2 * size);
      let c = from.map((v, i) => Math.round(v + (to[i] - v) * t));
      const head = (x - 128) ** 2 + (y - 104) ** 2 < 48 ** 2;
      const shoulders = ((x - 128) / 92) ** 2 + ((y - 236) / 72) ** 2 < 1;
      if (head || shoulders) c = skin;
      raw.set(c, row + 1 + x * 3);
    }
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(size, 0);
  ihdr.writeUInt32BE(size, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 2; // RGB
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', zlib.deflateSync(raw)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// An RGB picture of w x h as PNG bytes, rgb(x, y) giving each pixel's [r, g, b].
function pngOf(w, h, rgb) {
  const raw = Buffer.alloc((w * 3 + 1) * h);
  for (let y = 0; y < h; y++)
    for (let x = 0; x < w; x++) raw.set(rgb(x, y), y * (w * 3 + 1) + 1 + x * 3);
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0);
  ihdr.writeUInt32BE(h, 4);
  ihdr[8] = 8;
  ihdr[9] = 2;
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', ihdr),
    chunk('IDAT', zlib.deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}

exports.register = (ctx) => {
  const { app } = ctx;
  // Other modules' seeded pictures.
  ctx.pngOf = pngOf;
  // name -> {type, bytes}
  let files = new Map();
  let uploads = 0;

  const seed = () => {
    files = new Map();
    const urls = new Map();
    for (const u of ctx.users()) {
      if (WITHOUT_PICTURE.has(u.username) || u.pictureUrl) continue;
      const name = `demo-${u.username}.png`;
      files.set(name, { type: 'image/png', bytes: demoPicture(u.username) });
      u.pictureUrl = `${ctx.baseUrl}/files/pictures/${name}`;
      urls.set(String(u.id), u.pictureUrl);
    }
    // Lives carry a copy of their streamer's record.
    const lives = ctx.state && (ctx.state.lives || ctx.state.live);
    const rows = Array.isArray(lives) ? lives : (lives && Array.isArray(lives.rows) ? lives.rows : []);
    for (const l of rows) {
      const s = l && l.streamer;
      if (s && !s.pictureUrl && urls.has(String(s.id))) s.pictureUrl = urls.get(String(s.id));
    }
  };
  ctx.onListen.push(seed);
  ctx.onReset.push(seed);

  app.post('/user/me/picture', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const type = String(req.headers['content-type'] || '').split(';')[0].trim().toLowerCase();
    const ext = TYPES[type];
    if (!ext) return ctx.fail(res, 400, 'Envie uma imagem PNG, JPEG ou WebP.');
    if (!req.rawBody.length) return ctx.fail(res, 400, 'A imagem está vazia.');
    if (req.rawBody.length > MAX_BYTES) return ctx.fail(res, 413, 'A imagem é grande demais.');
    const name = `${user.id}-${++uploads}.${ext}`;
    files.set(name, { type, bytes: Buffer.from(req.rawBody) });
    user.pictureUrl = `${ctx.baseUrl}/files/pictures/${name}`;
    res.json({ pictureUrl: user.pictureUrl });
  });

  app.get('/files/pictures/:name', (req, res) => {
    const f = files.get(String(req.params.name));
    if (!f) return ctx.fail(res, 404, 'Não encontrado.');
    res.set('content-type', f.type);
    res.send(f.bytes);
  });
};
