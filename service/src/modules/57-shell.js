'use strict';
// What the home shell asks at start: unread counters, agencies waiting for review, video posting limits.
exports.register = (ctx) => {
  const { app } = ctx;
  const counters = { chat: 0, activity: 0, inbox: 0 };
  ctx.onReset.push(() => Object.assign(counters, { chat: 0, activity: 0, inbox: 0 }));

  app.get('/chat/unread', (req, res) => {
    if (!ctx.requireUser(req, res)) return;
    res.json({ unread: counters.chat });
  });
  app.get('/activity/unread', (req, res) => {
    if (!ctx.requireUser(req, res)) return;
    res.json({ unread: counters.activity });
  });
  app.get('/inbox/unread', (req, res) => {
    if (!ctx.requireAdmin(req, res)) return;
    res.json({ unread: counters.inbox });
  });
  app.get('/agency/pending/count', (req, res) => {
    if (!ctx.requireAdmin(req, res)) return;
    const pending = (ctx.state.agencies || []).filter((a) => a.status === 'PENDING').length;
    res.json({ pending });
  });

  // Test control: set the counters.
  if (ctx.opts.control) {
    app.post('/__control/shell/unread', (req, res) => {
      for (const k of Object.keys(counters)) if (Number.isInteger((req.json || {})[k])) counters[k] = req.json[k];
      res.json(counters);
    });
  }
};
