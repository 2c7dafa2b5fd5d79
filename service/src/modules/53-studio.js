'use strict';
// The broadcaster's side of a live: start, heartbeat, end with its summary, ending and leaving a battle,
// and test control to freeze or end a live and to push battle events to a streamer.
exports.register = (ctx) => {
  const { app, io } = ctx;
  let nextId = 9100;
  // liveId -> {beats: [{video, at}], frozen, failed, peak, total, gifts}
  let extra = new Map();

  const lives = () => {
    if (!Array.isArray(ctx.state.lives)) ctx.state.lives = [];
    return ctx.state.lives;
  };
  const liveOf = (id) => lives().find((l) => String(l.id) === String(id));
  const extraOf = (id) => {
    const key = String(id);
    if (!extra.has(key)) extra.set(key, { beats: [], frozen: false, peak: 0, total: 0, gifts: 0 });
    return extra.get(key);
  };
  // The live of the request, owned by its member; a reply is sent when it is not.
  const ownLive = (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return undefined;
    const live = liveOf(req.params.id);
    if (!live) { ctx.fail(res, 404, 'Esta live não existe mais.'); return undefined; }
    if (!live.streamer || String(live.streamer.id) !== String(user.id)) {
      ctx.fail(res, 403, 'Esta live não é sua.');
      return undefined;
    }
    return live;
  };
  const emitRoom = (id, event, payload) => io.to(`live:${id}`).emit(event, { liveId: String(id), ...payload });
  const summaryOf = (live) => {
    const x = extraOf(live.id);
    return {
      peakViewers: Math.max(x.peak, Number(live.viewers) || 0),
      totalViewers: x.total,
      giftCoins: x.gifts,
      likes: Number(live.likes) || 0,
    };
  };

  app.post('/live', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    if (user.isStreamer !== true) return ctx.fail(res, 403, 'Sua conta ainda não pode abrir lives.');
    const body = req.json || {};
    const title = typeof body.title === 'string' ? body.title.trim().slice(0, 100) : '';
    const live = {
      id: nextId++,
      status: 'LIVE',
      title,
      viewers: 0,
      likes: 0,
      shareUrl: '',
      startedAt: new Date().toISOString(),
      streamer: ctx.publicUser(user),
    };
    live.shareUrl = `https://zomly.com.br/live/${live.id}`;
    lives().push(live);
    extraOf(live.id);
    const p = ctx.param;
    res.json({ live, iceServers: [], videoKbps: p('liveVideoKbps'), kbps: { full: p('liveVideoKbps'), half: p('liveHalfKbps'),
      quad: p('liveQuadKbps'), small: p('liveSmallKbps'), audio: p('liveAudioKbps') } });
  });

  app.post('/live/:id/heartbeat', (req, res) => {
    const live = ownLive(req, res);
    if (!live) return;
    const x = extraOf(live.id);
    const body = req.json || {};
    x.beats.push({ video: body.video === true, at: Date.now() });
    if (live.status === 'ENDED') return res.json({ status: 'ENDED' });
    const reply = { status: live.status };
    if (x.frozen) { reply.frozen = true; }
    res.json(reply);
  });

  app.post('/live/:id/end', (req, res) => {
    const live = ownLive(req, res);
    if (!live) return;
    const body = req.json || {};
    const x = extraOf(live.id);
    if (typeof body.failed === 'string') x.failed = { failed: body.failed, ms: body.ms };
    const wasLive = live.status !== 'ENDED';
    live.status = 'ENDED';
    const summary = summaryOf(live);
    Object.assign(live, summary);
    if (wasLive) emitRoom(live.id, 'live:ended', {});
    res.json(summary);
  });

  // Ending and leaving a battle (inviting, accepting, declining and starting are the streamer module's):
  // accepted; the outcome arrives as events a test pushes.
  for (const action of ['end', 'leave']) {
    app.post(`/live/battle/:battleId/${action}`, (req, res) => {
      if (!ctx.requireUser(req, res)) return;
      res.json({});
    });
  }

  if (ctx.opts.control) {
    const router = require('express').Router();
    // What a live's studio reported: heartbeats and the failed-start record.
    router.get('/lives/:id', (req, res) => {
      const live = liveOf(req.params.id);
      const x = extra.get(String(req.params.id));
      res.json({ exists: !!live, status: live ? live.status : '', beats: x ? x.beats : [], failed: x ? x.failed || null : null });
    });
    // {liveId, frozen?, status?, peakViewers?, totalViewers?, giftCoins?, likes?}
    router.post('/live', (req, res) => {
      const b = req.json || {};
      const live = liveOf(b.liveId);
      if (!live) return res.status(404).json({ ok: false });
      const x = extraOf(live.id);
      if (typeof b.frozen === 'boolean') x.frozen = b.frozen;
      if (typeof b.status === 'string') live.status = b.status;
      if (Number.isInteger(b.peakViewers)) x.peak = b.peakViewers;
      if (Number.isInteger(b.totalViewers)) x.total = b.totalViewers;
      if (Number.isInteger(b.giftCoins)) x.gifts = b.giftCoins;
      if (Number.isInteger(b.likes)) live.likes = b.likes;
      res.json({ ok: true });
    });
    // A battle or live event to a streamer's connections: {userId, event, payload}.
    router.post('/battle', (req, res) => {
      const b = req.json || {};
      if (typeof b.event !== 'string' || !/^(battle|live):/.test(b.event)) return res.status(400).json({ ok: false });
      let sent = 0;
      for (const s of io.of('/').sockets.values()) {
        if (b.userId === undefined || (s.data.user && String(s.data.user.id) === String(b.userId))) {
          s.emit(b.event, b.payload === undefined ? {} : b.payload);
          sent++;
        }
      }
      res.json({ ok: true, sent });
    });
    ctx.app.use('/__control/studio', router);
  }
  ctx.onReset.push(() => { extra = new Map(); nextId = 9100; });
};
