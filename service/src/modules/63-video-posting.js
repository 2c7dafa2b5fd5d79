'use strict';
// Posting short videos and their administration:
//   POST /video {caption}            {id}: a new record of the member, "PROCESSING" without a file yet
//   PUT  /video/<id>/file            the raw MP4 bytes ("video/mp4", "content-length" as sent): {ok, cut};
//                                    "cut" when the clip is longer than videoMaxSeconds; "READY" 3 s later
//   GET  /file/upload/<name>.mp4     an uploaded clip
//   GET  /video/admin/usage          {videos, used, free, processing, traffic} (administrators)
// The limits (videoMaxSeconds, videoMaxMb, ...) are keys of the parameter map (16-params.js).
// Seed: 10 more ready demo videos of bruno, rafa and mel, so the feed has about 40 to page through.
// Control (with --control):
//   GET  /__control/videos/uploads   {id, bytes, contentLength, contentType} of every upload received
const readyAfterMs = 3000;
const demoFiles = [['praia', 12], ['cozinha', 8], ['danca', 20], ['treino', 6], ['viagem', 15]];

// The duration in seconds of an MP4 from its movie header, or 0 when it has none.
function mp4Seconds(buf) {
  const at = buf.indexOf('mvhd');
  if (at < 4 || at + 28 > buf.length) return 0;
  const version = buf[at + 4];
  const o = at + 8 + (version === 1 ? 16 : 8);
  if (o + (version === 1 ? 12 : 8) > buf.length) return 0;
  const scale = buf.readUInt32BE(o);
  const duration = version === 1 ? Number(buf.readBigUInt64BE(o + 4)) : buf.readUInt32BE(o + 4);
  return scale ? duration / scale : 0;
}

exports.register = (ctx) => {
  const { app } = ctx;
  const param = (key) => ctx.param(key);
  let uploads = new Map(); // name -> bytes
  let received = [];
  let nextId = 7001;

  const seed = () => {
    uploads = new Map();
    received = [];
    nextId = 7001;
    const base = Date.parse('2026-12-01T12:00:00.000Z');
    const authors = [2, 6, 7];
    for (let i = 0; i < 10; i++) {
      const [file, seconds] = demoFiles[i % demoFiles.length];
      ctx.videos().push({
        id: 401 + i, file, authorId: authors[i % authors.length], caption: `Momento ${i + 1} 🎬`,
        width: 360, height: 640, seconds, views: 12 * (i + 3), likes: 2 * i,
        createdAt: new Date(base + i * 5400 * 1000).toISOString(), shareUrl: `https://zomly.com.br/v/${401 + i}`,
      });
    }
  };
  seed();
  ctx.onReset.push(seed);

  // Uploaded clips play from here and turn ready a moment after their file came.
  const wrapped = ctx.videoRecord;
  ctx.videoRecord = (v, viewer) => {
    if (v.status === 'PROCESSING' && v.readyAfter && Date.now() >= v.readyAfter) v.status = 'READY';
    const r = wrapped(v, viewer);
    if (v.upload && r.status === 'READY') r.url = `${ctx.baseUrl}/file/upload/${v.upload}.mp4`;
    return r;
  };

  app.post('/video', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const caption = typeof (req.json || {}).caption === 'string' ? req.json.caption : '';
    if ([...caption].length > 300) return ctx.fail(res, 400, 'A legenda passou de 300 caracteres.');
    const id = nextId++;
    ctx.videos().push({
      id, file: 'praia', authorId: user.id, caption, width: 360, height: 640, seconds: 0, views: 0, likes: 0,
      createdAt: new Date().toISOString(), shareUrl: `https://zomly.com.br/v/${id}`, status: 'PROCESSING',
    });
    res.json({ id });
  });

  app.put('/video/:id/file', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const v = ctx.videos().find((x) => String(x.id) === req.params.id);
    if (!v) return ctx.fail(res, 404, 'Vídeo não encontrado.');
    if (v.authorId !== user.id) return ctx.fail(res, 403, 'Este vídeo não é seu.');
    const type = String(req.headers['content-type'] || '').split(';')[0].trim().toLowerCase();
    const length = parseInt(req.headers['content-length'], 10);
    received.push({ id: v.id, bytes: req.rawBody.length, contentLength: length, contentType: type });
    if (type !== 'video/mp4') return ctx.fail(res, 415, 'Envie um vídeo MP4.');
    if (!req.rawBody.length || length !== req.rawBody.length) return ctx.fail(res, 400, 'O envio chegou incompleto.');
    if (req.rawBody.length > param('videoMaxMb') * 1048576) return ctx.fail(res, 413, 'O vídeo é grande demais.');
    const seconds = mp4Seconds(req.rawBody);
    const cut = seconds > param('videoMaxSeconds');
    v.upload = `u${v.id}`;
    v.seconds = Math.min(seconds, param('videoMaxSeconds'));
    uploads.set(v.upload, Buffer.from(req.rawBody));
    v.readyAfter = Date.now() + readyAfterMs;
    res.json({ ok: true, cut });
  });

  app.get('/file/upload/:name', (req, res) => {
    const m = /^(u\d+)\.mp4$/.exec(req.params.name);
    const bytes = m && uploads.get(m[1]);
    if (!bytes) return ctx.fail(res, 404, 'Arquivo não encontrado.');
    res.set('Content-Type', 'video/mp4');
    res.set('Accept-Ranges', 'bytes');
    const range = /^bytes=(\d*)-(\d*)$/.exec(String(req.headers.range || ''));
    if (range) {
      const start = range[1] ? parseInt(range[1], 10) : 0;
      const end = range[2] ? Math.min(parseInt(range[2], 10), bytes.length - 1) : bytes.length - 1;
      if (start >= bytes.length || start > end) return res.status(416).end();
      res.status(206).set('Content-Range', `bytes ${start}-${end}/${bytes.length}`);
      return res.end(bytes.subarray(start, end + 1));
    }
    res.end(bytes);
  });

  app.get('/video/admin/usage', (req, res) => {
    if (!ctx.requireAdmin(req, res)) return;
    const all = ctx.videos().map((v) => ctx.videoRecord(v, null));
    let used = 0;
    for (const v of ctx.videos()) used += v.upload ? uploads.get(v.upload).length : 1536 * 1024 * ((v.seconds || 8));
    res.json({
      videos: all.filter((r) => r.status === 'READY').length,
      used,
      free: 48 * 1073741824,
      processing: all.filter((r) => r.status === 'PROCESSING').length,
      traffic: { today: 734003200, yesterday: 1288490188, last7: 6871947673 },
    });
  });

  if (ctx.opts.control) {
    ctx.control.router.get('/videos/uploads', (_req, res) => res.json(received));
  }
};
