'use strict';
// The realtime side: socket.io on the same server, token authentication, live rooms (join, peek,
// leave, unpeek, chat, pin, likes, effects), conversation presence, and test control calls under
// /__control/realtime/... (emit anything to a client, drop it, silence it, take the socket down).

const DEFAULTS = { pingInterval: 25000, pingTimeout: 20000 };

exports.register = (ctx) => {
  const { io } = ctx;
  let log = [];
  let seq = 0;
  let tokens = new Map(); // tokens registered by tests: token -> user
  let answers = [];       // scripted acknowledgements: {event, answer, none, times}
  let rooms = new Map();  // liveId -> {likes, chat, pinned}
  let down = false;

  const record = (entry) => log.push({ seq: ++seq, ...entry });

  // The REST side's members and tokens (logins and logouts included), plus tokens registered by tests.
  const userByToken = (token) => {
    if (typeof token !== 'string' || token === '') return undefined;
    if (tokens.has(token)) return tokens.get(token);
    return ctx.userByToken ? ctx.userByToken(token) : undefined;
  };
  const publicUser = (u) => (ctx.publicUser ? ctx.publicUser(u)
    : { id: u.id, nickname: u.nickname, username: u.username, pictureUrl: u.pictureUrl, level: u.level });

  const liveRecord = (id) => {
    const lives = ctx.state.lives;
    const list = Array.isArray(lives) ? lives : (lives && typeof lives === 'object' ? Object.values(lives) : null);
    if (!list) return { id };
    return list.find((l) => l && String(l.id) === id);
  };
  const roomOf = (id) => {
    if (!rooms.has(id)) {
      const live = liveRecord(id);
      rooms.set(id, { likes: live && Number.isInteger(live.likes) ? live.likes : 0, chat: [], pinned: null, nextMsg: 1 });
    }
    return rooms.get(id);
  };
  const roomName = (id) => `live:${id}`;
  const viewersOf = (id) => {
    let n = 0;
    for (const s of io.of('/').sockets.values()) if (s.data.joined && s.data.joined.has(id) && !s.data.ghosts.has(id)) n++;
    return n;
  };
  const idOf = (payload, key) => {
    if (!payload || typeof payload !== 'object' || Array.isArray(payload)) return undefined;
    const v = payload[key];
    return typeof v === 'string' || typeof v === 'number' ? String(v) : undefined;
  };
  const NO_LIVE = { ok: false, msg: 'Esta live já terminou' };

  io.engine.opts.allowRequest = (_req, cb) => cb(down ? 'service down' : null, !down);

  io.use((socket, next) => {
    const auth = socket.handshake.auth || {};
    record({ type: 'connect', sid: socket.id, auth });
    const user = userByToken(auth.token);
    if (!user) return next(new Error('Não autorizado.'));
    socket.data.user = user;
    socket.data.lang = typeof auth.lang === 'string' ? auth.lang : '';
    next();
  });

  const handlers = {
    'live:join': (socket, p) => {
      const id = idOf(p, 'liveId');
      const live = id && liveRecord(id);
      if (!live || live.status === 'ENDED') return NO_LIVE;
      const ghost = p.ghost === true && socket.data.user.isAdmin === true;
      socket.join(roomName(id));
      socket.data.joined.add(id);
      if (ghost) socket.data.ghosts.add(id);
      else socket.data.ghosts.delete(id);
      const room = roomOf(id);
      if (!ghost) {
        socket.to(roomName(id)).emit('live:entered', { liveId: id, user: publicUser(socket.data.user) });
        io.to(roomName(id)).emit('live:viewers', { liveId: id, viewers: viewersOf(id) });
      }
      const ack = { ok: true, liveId: id, viewers: viewersOf(id), chat: room.chat.slice(-50), likes: room.likes, pinned: room.pinned,
        goals: ctx.goalsOf ? ctx.goalsOf(id) : [], ...(ctx.topOf ? ctx.topOf(id) : {}),
        isMod: !!(ctx.isModeratorOf && live.streamer && ctx.isModeratorOf(live.streamer.id, socket.data.user.id)) };
      if (ghost) {
        ack.ghost = true;
        if (ctx.logLiveAccess) ctx.logLiveAccess('GHOST_JOIN', socket.data.user, live);
      }
      // Other areas add what a joining screen needs of them (the stage's guests, the live's battle).
      for (const extra of ctx.joinAck || []) Object.assign(ack, extra(id, socket.data.user) || {});
      return ack;
    },
    'live:peek': (socket, p) => {
      const id = idOf(p, 'liveId');
      const live = id && liveRecord(id);
      if (!live || live.status === 'ENDED') return NO_LIVE;
      socket.join(roomName(id));
      socket.data.peeked.add(id);
      return { ok: true, liveId: id, viewers: viewersOf(id) };
    },
    'live:leave': (socket, p) => {
      const id = idOf(p, 'liveId');
      if (!id) return undefined;
      socket.data.joined.delete(id);
      socket.data.ghosts.delete(id);
      if (!socket.data.peeked.has(id)) socket.leave(roomName(id));
      io.to(roomName(id)).emit('live:viewers', { liveId: id, viewers: viewersOf(id) });
      return undefined;
    },
    'live:unpeek': (socket, p) => {
      const id = idOf(p, 'liveId');
      if (!id) return undefined;
      socket.data.peeked.delete(id);
      if (!socket.data.joined.has(id)) socket.leave(roomName(id));
      return undefined;
    },
    'live:chat': (socket, p) => {
      const id = idOf(p, 'liveId');
      if (!id || !socket.data.joined.has(id)) return { ok: false, msg: 'Entre na live para conversar.' };
      const text = typeof p.text === 'string' ? p.text.trim() : '';
      if (!text) return { ok: false, msg: 'Escreva uma mensagem.' };
      const room = roomOf(id);
      const line = { liveId: id, id: String(room.nextMsg++), type: 'chat', text, user: publicUser(socket.data.user) };
      room.chat.push(line);
      if (room.chat.length > 300) room.chat.shift();
      io.to(roomName(id)).emit('live:chat', line);
      return { ok: true };
    },
    'live:pin': (socket, p) => {
      const id = idOf(p, 'liveId');
      if (!id || !socket.data.joined.has(id)) return { ok: false, msg: 'Entre na live para fixar mensagens.' };
      const room = roomOf(id);
      const mid = idOf(p, 'messageId');
      room.pinned = mid ? room.chat.find((l) => l.id === mid) || null : null;
      if (mid && !room.pinned) return { ok: false, msg: 'Mensagem não encontrada.' };
      io.to(roomName(id)).emit('live:pinned', { liveId: id, pinned: room.pinned });
      return { ok: true };
    },
    'live:like': (socket, p) => {
      const id = idOf(p, 'liveId');
      const count = p && Number.isInteger(p.count) && p.count > 0 ? Math.min(p.count, 1000) : 0;
      if (!id || !count || !socket.data.joined.has(id)) return undefined;
      const room = roomOf(id);
      room.likes += count;
      io.to(roomName(id)).emit('live:likes', { liveId: id, added: count, likes: room.likes });
      return undefined;
    },
    'live:share': () => undefined,
    'live:fx': (socket, p) => {
      const id = idOf(p, 'liveId');
      if (id && socket.data.joined.has(id)) socket.to(roomName(id)).emit('live:fx', p);
      return undefined;
    },
    'chat:open': (socket, p) => {
      const id = idOf(p, 'conversationId');
      if (!id) return undefined;
      if (socket.data.conversation) socket.leave(`conversation:${socket.data.conversation}`);
      socket.data.conversation = id;
      socket.join(`conversation:${id}`);
      return undefined;
    },
    'chat:close': (socket) => {
      if (socket.data.conversation) socket.leave(`conversation:${socket.data.conversation}`);
      socket.data.conversation = undefined;
      return undefined;
    },
    'chat:typing': (socket, p) => {
      const id = idOf(p, 'conversationId');
      if (id) socket.to(`conversation:${id}`).emit('chat:typing', { conversationId: id, userId: socket.data.user.id });
      return undefined;
    },
  };

  io.on('connection', (socket) => {
    socket.data.joined = new Set();
    socket.data.ghosts = new Set();
    socket.data.peeked = new Set();
    record({ type: 'connected', sid: socket.id, userId: socket.data.user.id });
    socket.onAny((event, ...args) => {
      const ack = typeof args[args.length - 1] === 'function' ? args.pop() : undefined;
      record({ type: 'event', sid: socket.id, userId: socket.data.user.id, event, args, ack: !!ack });
      const i = answers.findIndex((a) => a.event === event);
      let answer;
      if (i >= 0) {
        const a = answers[i];
        if (--a.times <= 0) answers.splice(i, 1);
        if (a.none) return; // never answer
        answer = a.answer;
      } else if (handlers[event]) {
        try {
          answer = handlers[event](socket, args[0]);
        } catch (e) {
          ctx.log('realtime handler', event, e && e.message);
          answer = { ok: false, msg: 'Erro interno.' };
        }
        answer = ctx.translateBody(answer, socket.data.lang);
      }
      if (ack && answer !== undefined) ack(answer);
    });
    socket.on('disconnect', (reason) => {
      record({ type: 'disconnect', sid: socket.id, userId: socket.data.user.id, reason });
      for (const id of socket.data.joined) io.to(roomName(id)).emit('live:viewers', { liveId: id, viewers: viewersOf(id) });
    });
  });

  // Control: which sockets a call addresses ({sid} | {token} | {userId}; all when absent).
  const targets = (to) => {
    const all = [...io.of('/').sockets.values()];
    if (!to || typeof to !== 'object') return all;
    return all.filter((s) => (to.sid === undefined || s.id === to.sid)
      && (to.userId === undefined || String(s.data.user.id) === String(to.userId))
      && (to.token === undefined || s.handshake.auth.token === to.token));
  };
  const body = (req) => req.json || {};
  const router = ctx.control.router;

  router.post('/realtime/token', (req, res) => {
    const { token, user } = body(req);
    if (typeof token !== 'string' || !token || !user || typeof user !== 'object') return res.status(400).json({ ok: false });
    tokens.set(token, user);
    res.json({ ok: true });
  });

  // {to, event, args, ack} | {to, frame} (a raw WebSocket text frame) | {to, binary} (base64 bytes)
  router.post('/realtime/emit', (req, res) => {
    const b = body(req);
    const list = targets(b.to);
    for (const s of list) {
      if (typeof b.frame === 'string') s.conn.transport.socket.send(b.frame);
      else if (typeof b.binary === 'string') s.conn.transport.socket.send(Buffer.from(b.binary, 'base64'));
      else {
        const args = Array.isArray(b.args) ? b.args : [];
        if (b.ack === true) {
          s.emit(String(b.event), ...args, (...reply) => record({ type: 'ack', sid: s.id, event: String(b.event), args: reply }));
        } else s.emit(String(b.event), ...args);
      }
    }
    res.json({ ok: true, count: list.length });
  });

  // how: "close" (the transport drops; the client reconnects) or "disconnect" (a namespace DISCONNECT)
  router.post('/realtime/drop', (req, res) => {
    const b = body(req);
    const list = targets(b.to);
    for (const s of list) {
      if (b.how === 'disconnect') s.disconnect(true);
      else s.conn.close();
    }
    res.json({ ok: true, count: list.length });
  });

  // The server stops answering the client: no pings, nothing read, nothing sent.
  router.post('/realtime/silence', (req, res) => {
    const list = targets(body(req).to);
    for (const s of list) {
      const c = s.conn;
      clearTimeout(c.pingIntervalTimer);
      clearTimeout(c.pingTimeoutTimer);
      c.schedulePing = () => {};
      c.resetPingTimeout = () => {};
      c.transport.removeAllListeners('packet');
      c.sendPacket = () => {};
    }
    res.json({ ok: true, count: list.length });
  });

  // {down: true}: every connection closes and new handshakes are refused until {down: false}.
  router.post('/realtime/down', (req, res) => {
    down = body(req).down === true;
    if (down) for (const s of io.of('/').sockets.values()) s.conn.close();
    res.json({ ok: true });
  });

  // {pingInterval, pingTimeout} for connections opened from now on.
  router.post('/realtime/config', (req, res) => {
    const b = body(req);
    for (const k of Object.keys(DEFAULTS)) if (Number.isInteger(b[k]) && b[k] > 0) io.engine.opts[k] = b[k];
    res.json({ ok: true });
  });

  // {event, answer, times} answers the next acknowledged events of that name; {event, none: true} never answers.
  router.post('/realtime/answer', (req, res) => {
    const b = body(req);
    answers.push({ event: String(b.event), answer: b.answer, none: b.none === true, times: Number.isInteger(b.times) ? b.times : 1 });
    res.json({ ok: true });
  });

  router.get('/realtime/log', (_req, res) => res.json(log));
  router.delete('/realtime/log', (_req, res) => { log = []; res.json({ ok: true }); });
  router.get('/realtime/clients', (_req, res) => res.json([...io.of('/').sockets.values()].map((s) => ({
    sid: s.id, userId: s.data.user.id, lang: s.data.lang, joined: [...s.data.joined], ghosts: [...s.data.ghosts],
    peeked: [...s.data.peeked], conversation: s.data.conversation || null,
  }))));

  // A namespace for tests of namespaces: answers every acknowledged event with its own arguments and
  // echoes the others back under the same name.
  if (ctx.opts.control) {
    io.of('/__echo').on('connection', (s) => {
      s.onAny((event, ...args) => {
        const ack = typeof args[args.length - 1] === 'function' ? args.pop() : undefined;
        if (ack) ack(...args);
        else s.emit(event, ...args);
      });
    });
  }

  ctx.onReset.push(() => {
    log = [];
    tokens = new Map();
    answers = [];
    rooms = new Map();
    down = false;
    Object.assign(io.engine.opts, DEFAULTS);
    io.disconnectSockets(true);
  });
};
