'use strict';
// Gift effects and pictures on the content delivery, and the announcement of big gifts.
//   GET /fx/<name>   a file of data/fx (the seeded gifts' pictures, animations and sounds) or one a test added
// Control (with --control):
//   POST /__control/giftfx/file  {name, base64 | text, status, delayMs, stallAfter, length, chunked, redirect}
//        serves those bytes under /fx/<name>: after delayMs, with that status; stallAfter sends that many bytes
//        and then nothing more; length announces a Content-Length other than the real one (then closes);
//        chunked announces no length; redirect answers 302 to that location instead
//   POST /__control/giftfx/announce  {liveId, giftId, userId, quantity}  the announcement a send would make
// ctx.announceGift(live, user, gift, quantity) tells every client of a gift of "announceGiftCoins" coins and up
// (a parameter, 999 by default).
const fs = require('fs');
const path = require('path');

const types = { '.webp': 'image/webp', '.png': 'image/png', '.m4a': 'audio/mp4' };

exports.register = (ctx) => {
  const dir = path.join(__dirname, '..', '..', 'data', 'fx');
  let added = new Map();
  ctx.onReset.push(() => { added = new Map(); });

  ctx.announceGift = (live, user, gift, quantity = 1) => {
    if (!live || !gift || (Number(gift.coins) || 0) < ctx.param('announceGiftCoins')) return false;
    const streamer = live.streamer ? (ctx.userById(live.streamer.id) || live.streamer) : {};
    const abs = ctx.fxUrl ? ctx.fxUrl(gift.imageUrl) : gift.imageUrl;
    ctx.io.emit('live:announce', {
      liveId: String(live.id),
      gift: { id: gift.id, name: gift.name, coins: gift.coins, imageUrl: abs || '' },
      user: user ? ctx.publicUser(user) : {},
      streamer: streamer.nickname !== undefined ? ctx.publicUser(streamer) : {},
      quantity,
    });
    return true;
  };

  ctx.app.get('/fx/:name', (req, res) => {
    const name = String(req.params.name);
    const f = added.get(name);
    if (f) return serveAdded(req, res, f);
    if (name.includes('/') || name.startsWith('.')) return res.status(404).end();
    const file = path.join(dir, name);
    fs.readFile(file, (err, bytes) => {
      if (err) return res.status(404).json({ $error: { msg: 'Arquivo não encontrado.' } });
      res.set('Content-Type', types[path.extname(name)] || 'application/octet-stream');
      res.send(bytes);
    });
  });

  function serveAdded(req, res, f) {
    const go = () => {
      if (f.redirect) return res.redirect(302, f.redirect);
      res.status(f.status);
      res.set('Content-Type', 'application/octet-stream');
      if (f.length !== null) {
        // A false length: the connection ends after the real bytes.
        res.socket.write(`HTTP/1.1 ${f.status} OK\r\nContent-Length: ${f.length}\r\nConnection: close\r\n\r\n`);
        res.socket.end(f.bytes);
        return;
      }
      if (f.chunked) {
        res.write(f.bytes);
        return res.end();
      }
      if (f.stallAfter === null) return res.send(f.bytes);
      res.set('Content-Length', String(f.bytes.length));
      res.write(f.bytes.subarray(0, f.stallAfter));
      req.on('close', () => res.destroy());
    };
    if (f.delayMs > 0) {
      const t = setTimeout(go, f.delayMs);
      req.on('close', () => clearTimeout(t));
    } else go();
  }

  if (!ctx.opts.control) return;
  ctx.control.router.post('/giftfx/file', (req, res) => {
    const b = req.json || {};
    const bytes = typeof b.base64 === 'string' ? Buffer.from(b.base64, 'base64') : Buffer.from(String(b.text || ''));
    added.set(String(b.name), {
      bytes,
      status: Number.isInteger(b.status) ? b.status : 200,
      delayMs: Number(b.delayMs) || 0,
      stallAfter: Number.isInteger(b.stallAfter) ? Math.min(b.stallAfter, bytes.length) : null,
      length: Number.isInteger(b.length) ? b.length : null,
      redirect: typeof b.redirect === 'string' ? b.redirect : null,
      chunked: b.chunked === true,
    });
    res.json({ ok: true, url: `${ctx.baseUrl}/fx/${encodeURIComponent(String(b.name))}` });
  });
  ctx.control.router.post('/giftfx/announce', (req, res) => {
    const b = req.json || {};
    const live = (ctx.state.lives || []).find((l) => String(l.id) === String(b.liveId));
    const gift = (ctx.state.gifts || []).find((g) => String(g.id) === String(b.giftId));
    const user = ctx.userById(b.userId);
    res.json({ ok: ctx.announceGift(live, user, gift, Number(b.quantity) || 1) });
  });
};
