'use strict';
// What the home shell asks at start: unread counters, agencies waiting for review, video posting limits (the
// support inbox's count is the inbox module's, 81-inbox.js).
exports.register = (ctx) => {
  const { app } = ctx;
  // The chat and activity counts come from their stores (70-chat.js, 71-activity.js) unless a test set them.
  const counters = { chat: null, activity: null };
  ctx.onReset.push(() => Object.assign(counters, { chat: null, activity: null }));
  const countOf = (k, fn, user) => (counters[k] !== null ? counters[k] : (typeof ctx[fn] === 'function' ? ctx[fn](user) : 0));

  app.get('/chat/unread', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    res.json({ unread: countOf('chat', 'chatUnread', user) });
  });
  app.get('/activity/unread', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    res.json({ unread: countOf('activity', 'activityUnread', user) });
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
