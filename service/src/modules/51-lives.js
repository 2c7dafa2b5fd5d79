'use strict';
// The lives on air: GET /live lists them for the home shell and feed ("tab": "following" keeps the followed streamers; "limit",
// "page" from 1); GET /live/:id one record. Other modules add listed-only lives through ctx.moreLives.
exports.register = (ctx) => {
  const { app } = ctx;
  const lives = () => ctx.state.lives || [];

  app.get('/live', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const limit = Math.min(Math.max(parseInt(req.query.limit, 10) || 20, 1), 100);
    const following = req.query.tab === 'following';
    const page = Math.max(parseInt(req.query.page, 10) || 1, 1);
    const rows = lives().concat(ctx.moreLives ? ctx.moreLives() : []).filter((l) => l.status !== 'ENDED')
      .filter((l) => !following || (ctx.isFollowing && l.streamer && ctx.isFollowing(user.id, l.streamer.id)))
      .sort((a, b) => (Number(b.viewers) || 0) - (Number(a.viewers) || 0))
      .slice((page - 1) * limit, page * limit);
    res.json({ rows });
  });

  app.get('/live/:id', (req, res) => {
    if (!ctx.requireUser(req, res)) return;
    const live = lives().find((l) => String(l.id) === req.params.id);
    if (!live) return ctx.fail(res, 404, 'Esta live não existe mais.');
    res.json(live);
  });
};
