'use strict';
// Short videos: the demo clips and their covers (served with HTTP ranges), and the comments of a video.
//   GET    /file/video/<name>.mp4 | .jpg     a demo clip or its cover (made by scripts/demo-videos)
//   GET    /video/<id>/comments               {rows, focus, total}: 30 newest first, older than "before";
//                                             "focus" = a comment id of this video, answered as "focus"
//   POST   /video/<id>/comments  {text}       {comment, comments}
//   DELETE /video/comment/<id>                {comments}; only where the comment's "canDelete" holds
// Control (with --control):
//   GET  /__control/videos/list                          the video records as the member Ana sees them
//   GET  /__control/videos/comments?videoId=             the comments a video holds now, newest first
//   POST /__control/videos/file {name, announce, stallAfter}
//        a file at /file/video/<name> that announces `announce` bytes and sends `stallAfter` zero bytes,
//        then nothing more until the client gives up
const fs = require('fs');
const path = require('path');

const mediaDir = process.env.ZOMLY_DEMO_VIDEOS || path.join(__dirname, '..', '..', 'media', 'videos');
const pageSize = 30;

const texts = [
  'Que lindo! 😍', 'Amei demais', 'Faz mais vídeos assim', 'kkkkkk muito bom', 'Qual é a música?',
  'Top demais 🔥', 'Salvei aqui', 'Me ensina esse passo', 'Que energia boa', 'Assisti umas dez vezes',
  'Perfeito', 'Manda o link da live', 'Arrasou!', 'Isso é em qual cidade?', 'Bora marcar um feat',
];

// The comments of the seed: the dance clip has more than two pages, the others a few or none.
function seedComments(videos) {
  const comments = [];
  let id = 5001;
  const plan = { 101: 3, 102: 1, 103: 64, 104: 2, 105: 0, 106: 4 };
  for (const v of videos) {
    const n = plan[v.id] ?? 0;
    const base = Date.parse(v.createdAt) + 60 * 60 * 1000;
    for (let i = 0; i < n; i++) {
      comments.push({
        id: id++,
        videoId: v.id,
        authorId: (i % 8) + 1,
        text: texts[(i + v.id) % texts.length],
        // Oldest first in the seed; every comment has its own minute.
        createdAt: new Date(base + i * 7 * 60 * 1000).toISOString(),
      });
    }
  }
  return comments;
}

exports.register = (ctx) => {
  const { app } = ctx;
  const seed = () => {
    const videos = JSON.parse(JSON.stringify(ctx.state.videos || []));
    return { videos, comments: seedComments(videos), nextId: 9001, files: new Map() };
  };
  let db = seed();
  ctx.onReset.push(() => { db = seed(); });

  const videoById = (id) => db.videos.find((v) => String(v.id) === String(id));
  const countOf = (videoId) => db.comments.filter((c) => String(c.videoId) === String(videoId)).length;
  const liveOf = (userId) => (ctx.state.lives || []).find((l) => l.status === 'LIVE' && l.streamer && l.streamer.id === userId);
  const author = (userId) => {
    const u = ctx.userById(userId);
    if (!u) return {};
    const live = liveOf(u.id);
    return { ...ctx.publicUser(u), ...(live ? { liveId: live.id } : {}) };
  };

  // The record of a video as a member sees it; the feed and the video pages read the same map.
  ctx.videoRecord = (v, viewer) => ({
    id: v.id,
    url: `${ctx.baseUrl}/file/video/${v.file}.mp4`,
    coverUrl: `${ctx.baseUrl}/file/video/${v.file}.jpg`,
    width: v.width,
    height: v.height,
    caption: v.caption,
    views: v.views,
    likes: v.likes,
    liked: false,
    comments: countOf(v.id),
    isMine: !!viewer && viewer.id === v.authorId,
    shareUrl: v.shareUrl,
    createdAt: v.createdAt,
    readyAt: v.createdAt,
    author: author(v.authorId),
  });
  ctx.videos = () => db.videos;

  const canDelete = (c, viewer) => {
    if (!viewer) return false;
    const v = videoById(c.videoId);
    return viewer.isAdmin === true || viewer.id === c.authorId || (!!v && v.authorId === viewer.id);
  };
  const commentRecord = (c, viewer) => ({
    id: c.id,
    text: c.text,
    createdAt: c.createdAt,
    author: author(c.authorId),
    canDelete: canDelete(c, viewer),
  });
  const newestFirst = (a, b) => (a.createdAt < b.createdAt ? 1 : a.createdAt > b.createdAt ? -1 : b.id - a.id);

  app.get('/file/video/:name', (req, res) => {
    const name = req.params.name;
    const special = db.files.get(name);
    if (special) {
      res.set('Content-Type', 'video/mp4');
      res.set('Content-Length', String(special.announce));
      res.write(Buffer.alloc(Math.min(special.stallAfter, special.announce)));
      req.on('close', () => res.destroy());
      return;
    }
    const m = /^([a-z0-9-]+)\.(mp4|jpg)$/.exec(name);
    if (!m) return ctx.fail(res, 404, 'Arquivo não encontrado.');
    const file = path.join(mediaDir, name);
    if (!fs.existsSync(file)) return ctx.fail(res, 404, 'Arquivo não encontrado.');
    // sendFile answers Range requests with 206 and the asked bytes.
    res.sendFile(file, { acceptRanges: true, cacheControl: false, lastModified: false, headers: {
      'Content-Type': m[2] === 'mp4' ? 'video/mp4' : 'image/jpeg',
    } });
  });

  app.get('/video/:id/comments', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const v = videoById(req.params.id);
    if (!v) return ctx.fail(res, 404, 'Vídeo não encontrado.');
    let list = db.comments.filter((c) => String(c.videoId) === String(v.id)).sort(newestFirst);
    const before = typeof req.query.before === 'string' ? Date.parse(req.query.before) : NaN;
    if (!Number.isNaN(before)) list = list.filter((c) => Date.parse(c.createdAt) < before);
    const reply = { rows: list.slice(0, pageSize).map((c) => commentRecord(c, user)), total: countOf(v.id) };
    if (typeof req.query.focus === 'string') {
      const f = db.comments.find((c) => String(c.id) === req.query.focus && String(c.videoId) === String(v.id));
      if (f) reply.focus = commentRecord(f, user);
    }
    res.json(reply);
  });

  app.post('/video/:id/comments', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const v = videoById(req.params.id);
    if (!v) return ctx.fail(res, 404, 'Vídeo não encontrado.');
    const text = typeof (req.json || {}).text === 'string' ? req.json.text.trim() : '';
    if (!text) return ctx.fail(res, 400, 'Escreva um comentário.');
    if ([...text].length > 300) return ctx.fail(res, 400, 'O comentário passou de 300 caracteres.');
    const c = { id: db.nextId++, videoId: v.id, authorId: user.id, text, createdAt: new Date().toISOString() };
    db.comments.push(c);
    res.json({ comment: commentRecord(c, user), comments: countOf(v.id) });
  });

  app.delete('/video/comment/:id', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const i = db.comments.findIndex((c) => String(c.id) === req.params.id);
    if (i < 0) return ctx.fail(res, 404, 'Comentário não encontrado.');
    const c = db.comments[i];
    if (!canDelete(c, user)) return ctx.fail(res, 403, 'Você não pode apagar este comentário.');
    db.comments.splice(i, 1);
    res.json({ comments: countOf(c.videoId) });
  });

  if (!ctx.opts.control) return;
  ctx.control.router.get('/videos/list', (_req, res) => {
    res.json(db.videos.map((v) => ctx.videoRecord(v, ctx.userById(1))));
  });
  ctx.control.router.get('/videos/comments', (req, res) => {
    const list = db.comments.filter((c) => String(c.videoId) === String(req.query.videoId)).sort(newestFirst);
    res.json(list);
  });
  ctx.control.router.post('/videos/file', (req, res) => {
    const b = req.json || {};
    const announce = Number.isInteger(b.announce) ? b.announce : 0;
    db.files.set(String(b.name), { announce, stallAfter: Number.isInteger(b.stallAfter) ? b.stallAfter : 0 });
    res.json({ ok: true });
  });
};
