'use strict';
// The viewer's room of a live: follow state, moderation, the member's seat on the stage (request,
// invitation answer, heartbeat, media flags, leave), guest records, ICE servers for guests, and test
// control calls that push any realtime event into a live's room (/__control/room/...).
// Without --control, lives with watchers get a little demo chat and a gift now and then.

exports.register = (ctx) => {
  const { app, io } = ctx;
  const lives = () => (Array.isArray(ctx.state.lives) ? ctx.state.lives : []);
  const liveOf = (id) => lives().find((l) => String(l.id) === String(id));
  const roomName = (id) => `live:${id}`;
  let seats = new Map();   // liveId -> Map(userId -> {status, user})
  let follows = new Set(); // "userId:streamerId"
  let layouts = new Map(); // liveId -> layout code
  let hostCoins = new Map(); // liveId -> coins the streamer got on the stage

  const seatsOf = (id) => {
    if (!seats.has(id)) seats.set(id, new Map());
    return seats.get(id);
  };
  const guestRecord = (id) => ({
    liveId: String(id),
    layout: layouts.get(String(id)) || 'SOLO',
    host: { tier: 'full', mic: true, cam: true, coins: hostCoins.get(String(id)) || 0 },
    guests: [...seatsOf(String(id)).values()]
      .filter((s) => s.status === 'ACTIVE' || s.status === 'ACCEPTED')
      .map((s) => ({
        user: s.user, status: s.status, rev: s.rev || 0, coins: s.coins || 0,
        // What is in effect: the guest's own flag and the streamer's permission together.
        mic: s.mic !== false && s.hostMic !== false, cam: s.cam !== false && s.hostCam !== false,
        hostMic: s.hostMic !== false, hostCam: s.hostCam !== false,
        tier: s.status === 'ACTIVE' ? 'small' : 'off',
      })),
    max: 8,
    seats: 8,
  });
  // The live's own room, and the rooms of the lives it battles with, which show its guests by their seat.
  const emitGuests = (id) => {
    const rooms = [roomName(id), ...(ctx.battlePartners ? ctx.battlePartners(id) : []).map(roomName)];
    io.to(rooms).emit('live:guests', guestRecord(id));
  };
  const requestsOf = (id) =>
    [...seatsOf(String(id)).values()].filter((s) => s.status === 'REQUESTED').map((s) => ({ user: s.user }));
  const emitRequests = (id) =>
    io.to(roomName(id)).emit('live:guestRequests', { liveId: String(id), requests: requestsOf(id) });
  const toUser = (userId, event, payload) => {
    for (const s of io.of('/').sockets.values())
      if (s.data.user && String(s.data.user.id) === String(userId)) s.emit(event, payload);
  };
  const needLive = (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return null;
    const live = liveOf(req.params.id);
    if (!live) {
      ctx.fail(res, 404, 'Esta live não existe mais.');
      return null;
    }
    return { user, live };
  };

  app.get('/user/profile/:username', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const other = ctx.users().find((u) => u.username === req.params.username);
    if (!other) return ctx.fail(res, 404, 'Perfil não encontrado.');
    res.json({
      ...ctx.publicUser(other),
      isMe: String(other.id) === String(user.id),
      isFollowing: follows.has(`${user.id}:${other.id}`),
    });
  });

  app.post('/user/:id/follow', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    if (!ctx.userById(req.params.id)) return ctx.fail(res, 404, 'Perfil não encontrado.');
    follows.add(`${user.id}:${req.params.id}`);
    res.json({ following: true });
  });

  app.post('/live/:id/kick', (req, res) => {
    if (!needLive(req, res)) return;
    const target = (req.json || {}).UserId;
    if (target === undefined) return ctx.fail(res, 400, 'Quem?');
    for (const s of io.of('/').sockets.values())
      if (s.data.user && String(s.data.user.id) === String(target)) s.emit('live:kicked', { liveId: req.params.id });
    res.json({});
  });

  app.post('/live/:id/mute', (req, res) => {
    if (!needLive(req, res)) return;
    const body = req.json || {};
    for (const s of io.of('/').sockets.values())
      if (s.data.user && String(s.data.user.id) === String(body.UserId))
        s.emit('live:muted', { liveId: req.params.id, muted: body.muted === true });
    res.json({ muted: body.muted === true });
  });

  app.get('/live/ice', (req, res) => {
    if (!ctx.requireUser(req, res)) return;
    res.json({ iceServers: [] });
  });
  // "/live/ice" must be matched before the live record route "/live/:id" registered earlier.
  const stack = app.router && app.router.stack;
  if (Array.isArray(stack)) {
    const mine = stack.pop();
    const at = stack.findIndex((l) => l.route && l.route.path === '/live/:id');
    stack.splice(at < 0 ? stack.length : at, 0, mine);
  }

  app.get('/live/:id/guests', (req, res) => {
    if (!needLive(req, res)) return;
    res.json({ ...guestRecord(req.params.id), requests: requestsOf(req.params.id) });
  });

  app.post('/live/:id/guests/request', (req, res) => {
    const got = needLive(req, res);
    if (!got) return;
    seatsOf(req.params.id).set(String(got.user.id), { status: 'REQUESTED', user: ctx.publicUser(got.user) });
    res.json({ status: 'REQUESTED' });
    emitRequests(req.params.id);
    // A demo streamer takes a seat request by itself after a moment.
    if (ctx.demo) {
      const id = String(req.params.id);
      const uid = String(got.user.id);
      setTimeout(() => {
        const seat = seatsOf(id).get(uid);
        if (!seat || seat.status !== 'REQUESTED') return;
        seat.status = 'ACCEPTED';
        toUser(uid, 'live:guestAccepted', { liveId: id });
        emitRequests(id);
        emitGuests(id);
        for (const f of ctx.onGuestAccepted || []) f(id, uid);
      }, 1200);
    }
  });

  // The streamer's answer to a request: the member hears it, the room sees the new requests and stage.
  for (const answer of ['accept', 'decline'])
    app.post(`/live/:id/guests/:userId/${answer}`, (req, res) => {
      const got = needLive(req, res);
      if (!got) return;
      if (String((got.live.streamer || {}).id) !== String(got.user.id))
        return ctx.fail(res, 403, 'Só quem faz a live responde aos pedidos.');
      const id = String(req.params.id);
      const uid = String(req.params.userId);
      const seat = seatsOf(id).get(uid);
      if (!seat || seat.status !== 'REQUESTED') return ctx.fail(res, 404, 'Esse pedido não está mais de pé.');
      const accept = answer === 'accept';
      if (accept) seat.status = 'ACCEPTED';
      else seatsOf(id).delete(uid);
      res.json({ ...guestRecord(id), requests: requestsOf(id) });
      toUser(uid, accept ? 'live:guestAccepted' : 'live:guestDeclined', { liveId: id });
      emitRequests(id);
      if (accept) emitGuests(id);
      if (accept) for (const f of ctx.onGuestAccepted || []) f(id, uid);
    });

  app.post('/live/:id/guests/answer', (req, res) => {
    const got = needLive(req, res);
    if (!got) return;
    const accept = (req.json || {}).accept === true;
    const list = seatsOf(req.params.id);
    if (accept) list.set(String(got.user.id), { status: 'ACCEPTED', user: ctx.publicUser(got.user) });
    else list.delete(String(got.user.id));
    res.json({ status: accept ? 'ACCEPTED' : 'DECLINED' });
    if (accept) emitGuests(req.params.id);
  });

  app.post('/live/:id/guests/heartbeat', (req, res) => {
    const got = needLive(req, res);
    if (!got) return;
    const seat = seatsOf(req.params.id).get(String(got.user.id));
    res.json({ status: seat ? seat.status : 'LEFT' });
  });

  app.post('/live/:id/guests/leave', (req, res) => {
    const got = needLive(req, res);
    if (!got) return;
    const had = seatsOf(req.params.id).delete(String(got.user.id));
    res.json({});
    if (had) emitGuests(req.params.id);
  });

  // Test control: {liveId, event, payload}; payload "raw" is sent exactly as given (malformed cases),
  // otherwise it is a map that gets the live's "liveId".
  if (ctx.opts.control) {
    const router = require('express').Router();
    router.post('/emit', (req, res) => {
      const body = req.json || req.body || {};
      const id = String(body.liveId);
      const payload = 'raw' in body ? body.raw : { liveId: id, ...(body.payload || {}) };
      io.to(roomName(id)).emit(String(body.event), payload);
      res.json({ ok: true, rooms: io.of('/').adapter.rooms.get(roomName(id))?.size || 0 });
    });
    router.post('/seat', (req, res) => {
      const body = req.json || req.body || {};
      const user = ctx.userById(body.userId);
      if (!user) return res.status(404).json({});
      seatsOf(String(body.liveId)).set(String(user.id), { status: body.status || 'ACTIVE', user: ctx.publicUser(user), rev: body.rev || 0 });
      res.json(guestRecord(body.liveId));
    });
    router.get('/members', (req, res) => {
      const id = String(req.query.liveId);
      const out = [];
      for (const s of io.of('/').sockets.values())
        if (s.rooms.has(roomName(id))) out.push({ sid: s.id, userId: s.data.user && s.data.user.id, joined: !!(s.data.joined && s.data.joined.has(id)), peeked: !!(s.data.peeked && s.data.peeked.has(id)) });
      res.json(out);
    });
    app.use('/__control/room', router);
  }

  ctx.onReset.push(() => {
    seats = new Map();
    follows = new Set();
    layouts = new Map();
    hostCoins = new Map();
  });
  // A guest who publishes is on stage (ACTIVE) with a new "rev", so viewers take the new stream.
  (ctx.onGuestPublished = ctx.onGuestPublished || []).push((liveId, userId) => {
    const seat = seatsOf(String(liveId)).get(String(userId));
    if (!seat || (seat.status !== 'ACCEPTED' && seat.status !== 'ACTIVE')) return;
    seat.status = 'ACTIVE';
    seat.rev = (seat.rev || 0) + 1;
    emitGuests(String(liveId));
  });
  // A joining screen gets the stage as it stands.
  (ctx.joinAck = ctx.joinAck || []).push((id) => ({ guests: guestRecord(id) }));
  // The stage module (guest layouts, permissions, invitations, demo guests) works on the same seats.
  ctx.guestStage = { seatsOf, guestRecord, emitGuests, emitRequests, toUser, needLive, layouts: () => layouts, liveOf };

  // Demo activity for a person running the client: a chat line every few seconds and a gift now and then
  // in every live that someone watches.
  if (ctx.demo) {
    const lines = ['Boa noite, gente!', 'Que som bom 🎶', 'Manda um salve!', 'Cheguei agora 👋', 'Top demais'];
    // The demo crowd never speaks as somebody watching the live (a member would read their own name).
    ctx.demoCrowd = (live) => {
      const room = io.of('/').adapter.rooms.get(roomName(live.id)) || new Set();
      const watching = new Set([...room].map((sid) => String(io.of('/').sockets.get(sid)?.data?.user?.id)));
      if (live.streamer) watching.add(String(live.streamer.id));
      return ctx.users().filter((u) => !u.isAdmin && !watching.has(String(u.id)));
    };
    const chatters = (live) => ctx.demoCrowd(live).slice(0, 4);
    let n = 0;
    const timer = setInterval(() => {
      for (const live of lives()) {
        if (live.status === 'ENDED') continue;
        const size = io.of('/').adapter.rooms.get(roomName(live.id))?.size || 0;
        if (!size) continue;
        const people = chatters(live);
        if (!people.length) continue;
        const who = ctx.publicUser(people[n % people.length]);
        n++;
        if (n % 4 === 0 && Array.isArray(ctx.state.gifts) && ctx.state.gifts.length) {
          // Now and then a big one, which every client hears announced.
          const big = ctx.state.gifts.filter((g) => (Number(g.coins) || 0) >= 999);
          const gift = n % 12 === 0 && big.length ? big[(n / 12) % big.length]
            : ctx.state.gifts[n % Math.min(ctx.state.gifts.length, 5)];
          io.to(roomName(live.id)).emit('live:gift', { liveId: String(live.id), id: `demo-g${n}`, type: 'gift', user: who, gift, quantity: 1 });
          if (ctx.announceGift) ctx.announceGift(live, people[(n - 1) % people.length], gift, 1);
        } else {
          io.to(roomName(live.id)).emit('live:chat', { liveId: String(live.id), id: `demo-${n}`, type: 'chat', text: lines[n % lines.length], user: who });
        }
      }
    }, 4000);
    timer.unref();
    if (ctx.server) ctx.server.on('close', () => clearInterval(timer));
  }
};
