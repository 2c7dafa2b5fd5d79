'use strict';
// One video, a member's video grid, and what a member does on a video page.
//   GET    /video/<id>                 the record as the member sees it
//   GET    /video/user/<userId>        {rows, total}: 20 a page by "page" (1 when absent), newest first;
//                                     "total" only on page 1
//   POST   /video/<id>/view            {views}
//   POST   /video/<id>/like            {likes, liked}    DELETE the same: unlike
//   PUT    /video/<id> {caption}       the record; owner or administrator, caption up to 300 characters
//   DELETE /video/<id>                 {ok}; owner or administrator
// Records carry "status" ("READY", "PROCESSING", "FAILED") and "liked" for the asking member.
// Seed: luna (5) has 25 videos in all, one of them "PROCESSING" for about 10 s after a start or reset and
// one "FAILED"; ana (1) has two.
// Control (with --control):
//   POST /__control/videos/status {id, status}   sets a video's status
const pageSize = 20;
const processingMs = 10000;

exports.register = (ctx) => {
  const { app } = ctx;
  const files = [
    ['praia', 360, 640], ['cozinha', 360, 640], ['danca', 360, 640],
    ['paisagem', 640, 360], ['treino', 360, 640], ['viagem', 640, 360],
  ];
  let likes = new Map(); // video id -> Set of member ids
  let readyAt = 0;

  const seed = () => {
    const list = ctx.videos();
    const base = Date.parse('2026-11-01T10:00:00.000Z');
    // luna already has 101 and 106 in the shared seed: 23 more make 25.
    for (let i = 0; i < 23; i++) {
      const [file, width, height] = files[i % files.length];
      const id = 201 + i;
      list.push({
        id, file, authorId: 5, caption: `Clipe ${i + 1} da Luna`, width, height, seconds: 8,
        views: 40 * (i + 1), likes: i, createdAt: new Date(base + i * 3600 * 1000).toISOString(),
        shareUrl: `https://zomly.com.br/v/${id}`,
        ...(i === 22 ? { status: 'PROCESSING', turnsReady: true } : {}),
        ...(i === 21 ? { status: 'FAILED' } : {}),
      });
    }
    list.push({
      id: 301, file: 'praia', authorId: 1, caption: 'Meu primeiro bolo', width: 360, height: 640, seconds: 8,
      views: 1, likes: 3, createdAt: '2026-12-15T20:00:00.000Z', shareUrl: 'https://zomly.com.br/v/301',
    });
    likes = new Map();
    readyAt = Date.now() + processingMs;
  };
  seed();
  ctx.onReset.push(seed);

  const find = (id) => ctx.videos().find((v) => String(v.id) === String(id));
  const statusOf = (v) => {
    if (v.turnsReady && v.status === 'PROCESSING' && Date.now() >= readyAt) v.status = 'READY';
    return v.status || 'READY';
  };
  const likedBy = (v, viewer) => !!viewer && !!likes.get(String(v.id))?.has(viewer.id);

  const base = ctx.videoRecord;
  ctx.videoRecord = (v, viewer) => {
    const r = { ...base(v, viewer), status: statusOf(v), liked: likedBy(v, viewer) };
    if (r.status !== 'READY') r.url = '';
    return r;
  };
  const mayChange = (v, user) => user.isAdmin === true || user.id === v.authorId;

  app.get('/video/user/:userId', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const page = Math.max(1, parseInt(req.query.page, 10) || 1);
    const all = ctx.videos().filter((v) => String(v.authorId) === String(req.params.userId))
      .sort((a, b) => (a.createdAt < b.createdAt ? 1 : a.createdAt > b.createdAt ? -1 : b.id - a.id));
    const rows = all.slice((page - 1) * pageSize, page * pageSize).map((v) => ctx.videoRecord(v, user));
    res.json(page === 1 ? { rows, total: all.length } : { rows });
  });

  app.get('/video/:id', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const v = find(req.params.id);
    if (!v) return ctx.fail(res, 404, 'Vídeo não encontrado.');
    res.json(ctx.videoRecord(v, user));
  });

  app.post('/video/:id/view', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const v = find(req.params.id);
    if (!v) return ctx.fail(res, 404, 'Vídeo não encontrado.');
    v.views = (v.views || 0) + 1;
    res.json({ views: v.views });
  });

  const like = (on) => (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const v = find(req.params.id);
    if (!v) return ctx.fail(res, 404, 'Vídeo não encontrado.');
    const key = String(v.id);
    if (!likes.has(key)) likes.set(key, new Set());
    const set = likes.get(key);
    if (on && !set.has(user.id)) { set.add(user.id); v.likes = (v.likes || 0) + 1; }
    if (!on && set.has(user.id)) { set.delete(user.id); v.likes = Math.max(0, (v.likes || 0) - 1); }
    res.json({ likes: v.likes, liked: on });
  };
  app.post('/video/:id/like', like(true));
  app.delete('/video/:id/like', like(false));

  app.put('/video/:id', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const v = find(req.params.id);
    if (!v) return ctx.fail(res, 404, 'Vídeo não encontrado.');
    if (!mayChange(v, user)) return ctx.fail(res, 403, 'Você não pode mudar este vídeo.');
    const caption = (req.json || {}).caption;
    if (typeof caption !== 'string' || caption.length > 300) return ctx.fail(res, 400, 'Legenda inválida.');
    v.caption = caption;
    res.json(ctx.videoRecord(v, user));
  });

  app.delete('/video/:id', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const list = ctx.videos();
    const i = list.findIndex((v) => String(v.id) === String(req.params.id));
    if (i < 0) return ctx.fail(res, 404, 'Vídeo não encontrado.');
    if (!mayChange(list[i], user)) return ctx.fail(res, 403, 'Você não pode apagar este vídeo.');
    list.splice(i, 1);
    res.json({ ok: true });
  });

  if (!ctx.opts.control) return;
  ctx.control.router.post('/videos/status', (req, res) => {
    const b = req.json || {};
    const v = find(b.id);
    if (!v || typeof b.status !== 'string') return ctx.fail(res, 404, 'Vídeo não encontrado.');
    v.status = b.status;
    v.turnsReady = false;
    res.json({ ok: true });
  });
};
