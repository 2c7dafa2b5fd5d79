'use strict';
// What the live screens' sheets call: viewers and top gifters of a live, sending a gift (which reaches the
// room as "live:gift"), the wallet balance, joining a streamer's club, reports and blocks.
exports.register = (ctx) => {
  const { app } = ctx;
  const liveOf = (id) => (ctx.state.lives || []).find((l) => String(l.id) === String(id));
  let gifters = new Map(); // liveId -> Map(userId -> coins)
  let reports = [];
  ctx.onReset.push(() => { gifters = new Map(); reports = []; });

  app.get('/live/:id/viewers', (req, res) => {
    if (!ctx.requireUser(req, res)) return;
    const live = liveOf(req.params.id);
    if (!live) return ctx.fail(res, 404, 'Esta live não existe mais.');
    const rows = ctx.users().filter((u) => !live.streamer || String(u.id) !== String(live.streamer.id))
      .slice(0, 20).map(ctx.publicUser);
    res.json({ rows, viewers: Number(live.viewers) || rows.length });
  });

  app.get('/live/:id/gifters', (req, res) => {
    if (!ctx.requireUser(req, res)) return;
    const byUser = gifters.get(String(req.params.id)) || new Map();
    const rows = [...byUser.entries()].sort((a, b) => b[1] - a[1])
      .map(([id, coins]) => ({ user: ctx.publicUser(ctx.userById(id)), coins }));
    res.json({ rows });
  });

  app.get('/wallet', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    res.json({ coins: Number(user.coins) || 0 });
  });

  app.post('/wallet/gift', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const body = req.json || {};
    const gift = (ctx.state.gifts || []).find((g) => String(g.id) === String(body.GiftId));
    const live = liveOf(body.LiveId);
    if (!gift || !live) return ctx.fail(res, 404, 'Presente ou live não encontrados.');
    const coins = Number(gift.coins) || 0;
    if ((Number(user.coins) || 0) < coins) return ctx.fail(res, 400, 'Moedas insuficientes');
    user.coins = (Number(user.coins) || 0) - coins;
    const byUser = gifters.get(String(live.id)) || new Map();
    byUser.set(String(user.id), (byUser.get(String(user.id)) || 0) + coins);
    gifters.set(String(live.id), byUser);
    const to = body.StreamerId && live.streamer && String(body.StreamerId) !== String(live.streamer.id)
      ? ctx.userById(body.StreamerId) : null;
    ctx.io.to(`live:${live.id}`).emit('live:gift', {
      liveId: String(live.id), id: `gift-${Date.now()}`, type: 'gift', quantity: 1,
      gift: { id: gift.id, name: gift.name, coins }, user: ctx.publicUser(user),
      ...(to ? { to: ctx.publicUser(to) } : {}),
    });
    for (const hook of ctx.giftHooks || []) hook({ liveId: live.id, coins, user });
    res.json({ level: user.level || 0, coins: user.coins });
  });

  app.post('/member/:streamerId', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    if (!ctx.userById(req.params.streamerId)) return ctx.fail(res, 404, 'Streamer não encontrado.');
    res.json({ member: { level: 1, lit: true, streamerId: req.params.streamerId } });
  });

  app.post('/report', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const body = req.json || {};
    if (!body.UserId || !body.reason) return ctx.fail(res, 400, 'Escolha um motivo.');
    reports.push({ by: user.id, ...body });
    res.json({});
  });

  app.post('/user/:id/block', (req, res) => {
    if (!ctx.requireUser(req, res)) return;
    if (!ctx.userById(req.params.id)) return ctx.fail(res, 404, 'Usuário não encontrado.');
    res.json({});
  });
};
