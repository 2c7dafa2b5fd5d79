'use strict';
// What the live screens' sheets call: viewers of a live, joining a streamer's club, reports and blocks.
// Gifts, the wallet balance and the gifters of a live are in 35-wallet-gifts.js.
exports.register = (ctx) => {
  const { app } = ctx;
  const liveOf = (id) => (ctx.state.lives || []).find((l) => String(l.id) === String(id));
  // Every report is kept for the staff's list (79-staff.js): an id, an open status and when it came.
  let reports = [];
  let nextReport = 1;
  ctx.reports = {
    list: () => reports,
    add: (r) => {
      const report = { ...r, id: nextReport++, status: 'OPEN', createdAt: r.createdAt || new Date().toISOString() };
      reports.push(report);
      return report;
    },
  };
  ctx.onReset.push(() => { reports = []; nextReport = 1; });

  app.get('/live/:id/viewers', (req, res) => {
    if (!ctx.requireUser(req, res)) return;
    const live = liveOf(req.params.id);
    if (!live) return ctx.fail(res, 404, 'Esta live não existe mais.');
    const rows = ctx.users().filter((u) => !live.streamer || String(u.id) !== String(live.streamer.id))
      .slice(0, 20).map(ctx.publicUser);
    res.json({ rows, viewers: Number(live.viewers) || rows.length });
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
    ctx.reports.add({ ...body, by: user.id });
    res.json({});
  });

  app.post('/user/:id/block', (req, res) => {
    if (!ctx.requireUser(req, res)) return;
    if (!ctx.userById(req.params.id)) return ctx.fail(res, 404, 'Usuário não encontrado.');
    res.json({});
  });
};
