'use strict';
// The activity feed: likes and comments on the member's videos and new followers, newest first, 20 a page
// ("before" the "at" of the last one held, "more" while older ones remain); marking them seen; and
// "activity:unread" with the new count to the member whenever it changes.

const PAGE = 20;

exports.register = (ctx) => {
  const { app } = ctx;
  const key = (id) => String(id);
  let items = []; // {id, userId, type, actorId, videoId, others, text, commentId, at, seen}
  let nextId = 1;

  const videoOf = (id) => (ctx.videos ? ctx.videos().find((v) => key(v.id) === key(id)) : undefined);
  const recordOf = (it, user) => {
    const actor = ctx.userById(it.actorId);
    const out = { id: key(it.id), type: it.type, actor: actor ? ctx.publicUser(actor) : {}, at: it.at, seen: it.seen };
    if (it.videoId !== undefined) {
      const v = videoOf(it.videoId);
      out.video = { id: key(it.videoId), coverUrl: v ? `${ctx.baseUrl}/file/video/${v.file}.jpg` : null };
    }
    if (it.others !== undefined) out.others = it.others;
    if (it.text !== undefined) out.text = it.text;
    if (it.commentId !== undefined) out.commentId = it.commentId;
    if (it.type === 'FOLLOW') out.isFollowing = ctx.isFollowing ? ctx.isFollowing(user.id, it.actorId) : false;
    return out;
  };
  const unreadOf = (userId) => items.filter((it) => key(it.userId) === key(userId) && !it.seen).length;
  ctx.activityUnread = (user) => unreadOf(user.id);
  const announce = (userId) => { if (ctx.chatToUser) ctx.chatToUser(userId, 'activity:unread', { unread: unreadOf(userId) }); };

  const push = (userId, it, at) => {
    const row = { id: nextId++, userId: key(userId), seen: false, ...it, at: new Date(at).toISOString() };
    items.push(row);
    items.sort((a, b) => (a.at < b.at ? 1 : a.at > b.at ? -1 : b.id - a.id));
    return row;
  };

  const seed = () => {
    items = [];
    nextId = 1;
    const now = Date.now();
    const hour = 3600 * 1000;
    // Ana (1) and her video 105: every kind of activity.
    push(1, { type: 'FOLLOW', actorId: 6 }, now - 0.5 * hour);
    push(1, { type: 'LIKE', actorId: 5, videoId: 105, others: 0 }, now - 1 * hour);
    push(1, { type: 'COMMENT', actorId: 2, videoId: 105, text: 'Que vídeo incrível! 👏', commentId: 'c-demo-1' }, now - 2 * hour);
    push(1, { type: 'LIKE', actorId: 2, videoId: 105, others: 1 }, now - 5 * hour);
    push(1, { type: 'FOLLOW', actorId: 7 }, now - 26 * hour);
    push(1, { type: 'LIKE', actorId: 7, videoId: 105, others: 1500 }, now - 30 * hour);
    push(1, { type: 'COMMENT', actorId: 4, videoId: 105, text: '', commentId: 'c-demo-2' }, now - 50 * hour);
    push(1, { type: 'MENTION', actorId: 5, videoId: 105 }, now - 60 * hour);
    push(1, { type: 'FOLLOW', actorId: 5 }, now - 72 * hour);
    push(1, { type: 'LIKE', actorId: 3 }, now - 80 * hour);
    // Older ones, already seen, so that the feed pages.
    for (let i = 0; i < 24; ++i) {
      const r = push(1, { type: 'LIKE', actorId: [2, 4, 5, 6, 7][i % 5], videoId: 105, others: i % 3 }, now - (100 + i * 10) * hour);
      r.seen = true;
    }
    items.filter((it) => Date.parse(it.at) < now - 40 * hour).forEach((it) => { it.seen = true; });
  };
  seed();
  ctx.onReset.push(seed);

  app.get('/activity', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const before = typeof req.query.before === 'string' ? Date.parse(req.query.before) : undefined;
    if (Number.isNaN(before)) return res.json({ rows: [], more: false });
    const mine = items.filter((it) => key(it.userId) === key(user.id) && (before === undefined || Date.parse(it.at) < before));
    res.json({ rows: mine.slice(0, PAGE).map((it) => recordOf(it, user)), more: mine.length > PAGE });
  });

  app.post('/activity/seen', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    for (const it of items) if (key(it.userId) === key(user.id)) it.seen = true;
    res.json({ unread: 0 });
    announce(user.id);
  });

  if (ctx.opts.control) {
    // {userId, type, actorId, videoId, others, text, commentId}: a new activity now, announced.
    app.post('/__control/activity/add', (req, res) => {
      const { userId, ...rest } = req.json || {};
      const row = push(userId, rest, Date.now());
      announce(userId);
      res.json(recordOf(row, ctx.userById(userId) || { id: userId }));
    });
  }
};
