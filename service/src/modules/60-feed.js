'use strict';
// The home feed and the posting limits (registered before the single-video routes, whose "/video/:id"
// would take these paths):
//   GET /video/feed   "tab" ("foryou" | "following"), "skip" (ids already placed, comma separated) or "page";
//                     {rows, liveEvery}: 8 ready videos a page, newest first; fewer on the last page.
//                     "following" holds the videos of the members the asking member follows.
//   GET /video/limits {maxSeconds, maxMb, perDay} from the short-video parameters
// The parameters themselves are keys of the parameter map (16-params.js).
const pageSize = 8;

exports.register = (ctx) => {
  const { app } = ctx;
  const param = (key, fallback) => {
    const v = ctx.param(key);
    return Number.isInteger(v) ? v : fallback;
  };
  ctx.videoParam = param;

  const statusOf = (v, viewer) => (ctx.videoRecord(v, viewer).status || 'READY');

  app.get('/video/feed', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const tab = req.query.tab === 'following' ? 'following' : 'foryou';
    let list = ctx.videos().filter((v) => statusOf(v, user) === 'READY')
      .filter((v) => !(ctx.isBlocked && ctx.isBlocked(user.id, v.authorId)))
      .sort((a, b) => (a.createdAt < b.createdAt ? 1 : a.createdAt > b.createdAt ? -1 : b.id - a.id));
    let rows;
    if (tab === 'following') {
      list = list.filter((v) => ctx.isFollowing && ctx.isFollowing(user.id, v.authorId));
      const page = Math.max(1, parseInt(req.query.page, 10) || 1);
      rows = list.slice((page - 1) * pageSize, page * pageSize);
    } else {
      const skip = new Set(String(req.query.skip || '').split(',').filter(Boolean));
      rows = list.filter((v) => !skip.has(String(v.id))).slice(0, pageSize);
    }
    res.json({ rows: rows.map((v) => ctx.videoRecord(v, user)), liveEvery: param('videoLiveEvery', 5) });
  });

  app.get('/video/limits', (req, res) => {
    if (!ctx.requireUser(req, res)) return;
    res.json({ maxSeconds: param('videoMaxSeconds', 60), maxMb: param('videoMaxMb', 300), perDay: param('videoPerDay', 10) });
  });
};
