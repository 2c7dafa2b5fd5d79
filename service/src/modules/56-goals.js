'use strict';
// A live's gift goals: the streamer sets at most four, each a gift of the catalog and a target count;
// the room hears the new list as "live:goals".
exports.register = (ctx) => {
  const { app, io } = ctx;
  const MAX_GOALS = 4;
  // liveId -> goals [{gift, target, count}]
  let goals = new Map();
  ctx.onReset.push(() => { goals = new Map(); });

  const lives = () => (Array.isArray(ctx.state.lives) ? ctx.state.lives : []);
  const giftOf = (id) => (Array.isArray(ctx.state.gifts) ? ctx.state.gifts : []).find((g) => String(g.id) === String(id));

  app.put('/live/:id/goals', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const live = lives().find((l) => String(l.id) === String(req.params.id));
    if (!live) return ctx.fail(res, 404, 'Esta live não existe mais.');
    if (!live.streamer || String(live.streamer.id) !== String(user.id)) return ctx.fail(res, 403, 'Esta live não é sua.');
    const list = (req.json || {}).goals;
    if (!Array.isArray(list)) return ctx.fail(res, 400, 'Metas inválidas.');
    if (list.length > MAX_GOALS) return ctx.fail(res, 400, 'No máximo 4 metas.');
    const before = goals.get(String(live.id)) || [];
    const next = [];
    for (const item of list) {
      const gift = item && giftOf(item.GiftId);
      const target = item && Number(item.target);
      if (!gift || !Number.isInteger(target) || target < 1) return ctx.fail(res, 400, 'Metas inválidas.');
      // A goal kept for the same gift keeps what it has counted so far.
      const old = before.find((g) => String(g.gift.id) === String(gift.id));
      next.push({ gift: { id: gift.id, name: gift.name, coins: gift.coins, imageUrl: gift.imageUrl }, target, count: old ? old.count : 0 });
    }
    goals.set(String(live.id), next);
    io.to(`live:${live.id}`).emit('live:goals', { liveId: String(live.id), goals: next });
    res.json({ goals: next });
  });

  // What a room hears when it joins.
  ctx.goalsOf = (liveId) => goals.get(String(liveId)) || [];
  // A gift to the live's streamer counts towards the goal of that gift.
  (ctx.onGift = ctx.onGift || []).push(({ live, gift, to }) => {
    if (to) return;
    const list = goals.get(String(live.id));
    const goal = list && list.find((g) => String(g.gift.id) === String(gift.id));
    if (!goal) return;
    goal.count += 1;
    io.to(`live:${live.id}`).emit('live:goals', { liveId: String(live.id), goals: list });
  });

  app.get('/__control/goals/:id', (req, res) => res.json(goals.get(String(req.params.id)) || []));
};
