'use strict';
// Sending gifts: the balance, the member's gift settings (the confirmation switch, favourites and recently
// sent gifts), the send itself (one gift a call), and the live's ranking of gifters. A send reaches the room
// as "live:gift", raises the live's goals ("live:goals") and its ranking ("live:top").
exports.register = (ctx) => {
  const { app } = ctx;
  const MAX_FAVORITES = 4;
  const MAX_RECENT = 12;
  const TOP = 3;
  let mine = new Map(); // userId -> {confirm, favorites, recent}
  let gifters = new Map(); // liveId -> Map(userId -> coins)
  ctx.onReset.push(() => { mine = new Map(); gifters = new Map(); });
  // Other modules hear every accepted gift: fn({live, gift, user, to}).
  ctx.onGift = ctx.onGift || [];

  const liveOf = (id) => (ctx.state.lives || []).find((l) => String(l.id) === String(id));
  const giftOf = (id) => (ctx.state.gifts || []).find((g) => String(g.id) === String(id));
  const settingsOf = (user) => {
    const key = String(user.id);
    if (!mine.has(key)) mine.set(key, { confirm: true, favorites: [], recent: [] });
    return mine.get(key);
  };
  const idText = (v) => (typeof v === 'string' || (typeof v === 'number' && Number.isFinite(v)) ? String(v) : null);

  // The live's ranking, best first: [{user, coins}].
  const rankingOf = (liveId) => [...(gifters.get(String(liveId)) || new Map()).entries()]
    .sort((a, b) => b[1] - a[1])
    .map(([id, coins]) => ({ user: ctx.publicUser(ctx.userById(id)), coins }));
  // What the room's top bar shows: the first three and how many gave.
  ctx.topOf = (liveId) => {
    const rows = rankingOf(liveId);
    return { top: rows.slice(0, TOP), count: rows.length };
  };

  app.get('/wallet', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    // Other modules add the member's other balances (76-wallet.js: earnings and conversion terms).
    res.json({ coins: Number(user.coins) || 0, ...(ctx.walletExtra ? ctx.walletExtra(user) : {}) });
  });

  app.get('/wallet/gifts/mine', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const s = settingsOf(user);
    res.json({ confirm: s.confirm, favorites: s.favorites, recent: s.recent });
  });

  app.put('/wallet/gifts/confirm', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const confirm = (req.json || {}).confirm;
    if (typeof confirm !== 'boolean') return ctx.fail(res, 400, 'Valor inválido.');
    settingsOf(user).confirm = confirm;
    res.json({ confirm });
  });

  app.put('/wallet/gifts/favorites', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const list = (req.json || {}).favorites;
    if (!Array.isArray(list) || list.length > MAX_FAVORITES) return ctx.fail(res, 400, 'Você pode fixar até 4 presentes.');
    const ids = list.map(idText);
    if (ids.some((id) => id === null)) return ctx.fail(res, 400, 'Você pode fixar até 4 presentes.');
    // Ids the catalog no longer has are kept as the member sent them.
    settingsOf(user).favorites = [...new Set(ids)];
    res.json({ favorites: settingsOf(user).favorites });
  });

  app.post('/wallet/gift', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const body = req.json || {};
    const gift = giftOf(body.GiftId);
    const live = liveOf(body.LiveId);
    if (!gift || !live) return ctx.fail(res, 404, 'Presente ou live não encontrados.');
    if (body.quantity !== 1) return ctx.fail(res, 400, 'Envie um presente de cada vez.');
    const coins = Number(gift.coins) || 0;
    if ((Number(user.coins) || 0) < coins) return ctx.fail(res, 400, 'Moedas insuficientes');
    user.coins = (Number(user.coins) || 0) - coins;

    const s = settingsOf(user);
    s.recent = [String(gift.id), ...s.recent.filter((id) => id !== String(gift.id))].slice(0, MAX_RECENT);
    const byUser = gifters.get(String(live.id)) || new Map();
    byUser.set(String(user.id), (byUser.get(String(user.id)) || 0) + coins);
    gifters.set(String(live.id), byUser);

    const streamerId = live.streamer ? String(live.streamer.id) : '';
    const to = body.StreamerId !== undefined && String(body.StreamerId) !== streamerId ? ctx.userById(body.StreamerId) : null;
    ctx.io.to(`live:${live.id}`).emit('live:gift', {
      liveId: String(live.id), id: `gift-${Date.now()}-${Math.random().toString(36).slice(2, 8)}`, type: 'gift', quantity: 1,
      gift: { id: gift.id, name: gift.name, coins, imageUrl: gift.imageUrl }, user: ctx.publicUser(user),
      ...(to ? { to: ctx.publicUser(to) } : {}),
    });
    ctx.io.to(`live:${live.id}`).emit('live:top', { liveId: String(live.id), ...ctx.topOf(live.id) });
    for (const fn of ctx.onGift) fn({ live, gift, user, to });
    if (ctx.announceGift) ctx.announceGift(live, user, gift, 1);
    res.json({ level: user.level || 0, coins: user.coins });
  });

  app.get('/live/:id/gifters', (req, res) => {
    if (!ctx.requireUser(req, res)) return;
    res.json({ rows: rankingOf(req.params.id) });
  });

  // Test control: a member's balance, and what the service keeps of a member's gift settings.
  if (ctx.opts.control) {
    const express = require('express');
    const router = express.Router();
    router.post('/coins', (req, res) => {
      const { userId, coins } = req.json || {};
      const user = ctx.userById(userId);
      if (!user) return res.status(404).json({ error: 'unknown user' });
      user.coins = Number(coins) || 0;
      res.json({ coins: user.coins });
    });
    router.get('/mine/:userId', (req, res) => {
      const user = ctx.userById(req.params.userId);
      if (!user) return res.status(404).json({ error: 'unknown user' });
      res.json(settingsOf(user));
    });
    app.use('/__control/wallet', router);
  }
};
