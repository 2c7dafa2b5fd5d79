'use strict';
// Private conversations: the list with requests, the followed people, one conversation paged 40 at a time,
// sending, reading, answering a request, deleting for oneself, and the member search of the new-message page.
// A conversation's state for each side comes from the follows and blocks of the people module: open when the
// other follows the member or the request was accepted, "limited" with a few messages left otherwise,
// "waiting" once they are used (or the other declined), "blocked" when either blocked the other.
// With --demo the other side of a conversation whose member is not connected types and answers.

const PAGE = 40;
const LIMIT = 2; // messages a member may send before the other accepts

exports.register = (ctx) => {
  const { app, io } = ctx;
  const key = (id) => String(id);
  const lives = () => (Array.isArray(ctx.state.lives) ? ctx.state.lives : []);
  const liveNowOf = (id) => lives().find((l) => l.status === 'LIVE' && l.streamer && key(l.streamer.id) === key(id));
  const person = (u) => {
    const live = liveNowOf(u.id);
    return { ...ctx.publicUser(u), ...(live ? { liveId: key(live.id) } : {}) };
  };
  // Ana also follows Mel, who is not live, so her strip holds somebody whose avatar opens the conversation.
  const demoFollows = new Set(['1:7']);
  const following = (a, b) => (ctx.isFollowing ? ctx.isFollowing(a, b) : false) || demoFollows.has(`${key(a)}:${key(b)}`);
  // Blocks the demo starts with: Ana blocked Eva. Unblocking through the people module clears it too.
  let demoBlocks = new Set();
  const blocked = (a, b) => {
    const base = ctx.isBlocked ? ctx.isBlocked(a, b) || ctx.isBlocked(b, a) : false;
    return base || demoBlocks.has(`${key(a)}:${key(b)}`) || demoBlocks.has(`${key(b)}:${key(a)}`);
  };

  let convs = [];
  let nextConv = 1;
  let nextMsg = 1;
  const iso = (ms) => new Date(ms).toISOString();

  const convOf = (id) => convs.find((c) => key(c.id) === key(id));
  const between = (a, b) => convs.find((c) => (key(c.a) === key(a) && key(c.b) === key(b)) || (key(c.a) === key(b) && key(c.b) === key(a)));
  const otherOf = (c, userId) => (key(c.a) === key(userId) ? c.b : c.a);
  const isIn = (c, userId) => key(c.a) === key(userId) || key(c.b) === key(userId);
  const make = (a, b) => {
    const c = { id: key(nextConv++), a: key(a), b: key(b), messages: [], readAt: {}, hiddenAt: {}, accepted: false, declinedBy: null };
    convs.push(c);
    return c;
  };
  const add = (c, from, text, at) => {
    const m = { id: key(nextMsg++), from: key(from), text, at: iso(at) };
    c.messages.push(m);
    c.messages.sort((x, y) => (x.at < y.at ? -1 : x.at > y.at ? 1 : Number(x.id) - Number(y.id)));
    return m;
  };
  // What the member sees of the conversation: messages after their own delete.
  const visible = (c, userId) => {
    const since = c.hiddenAt[key(userId)];
    return since ? c.messages.filter((m) => Number(m.id) > since) : c.messages;
  };
  const sentBy = (c, userId) => c.messages.filter((m) => m.from === key(userId)).length;

  const stateOf = (c, userId) => {
    const other = otherOf(c, userId);
    if (blocked(userId, other)) return { state: 'blocked', left: 0 };
    if (c.declinedBy === other) return { state: 'waiting', left: 0 };
    if (c.accepted || following(other, userId)) return { state: 'open', left: 0 };
    // The other side wrote first and the member has not answered: a request to answer, not a limit.
    const left = Math.max(0, LIMIT - sentBy(c, userId));
    return { state: left > 0 ? 'limited' : 'waiting', left };
  };
  const needsAnswer = (c, userId) => {
    const other = otherOf(c, userId);
    if (c.accepted || c.declinedBy || blocked(userId, other) || following(userId, other)) return false;
    return sentBy(c, other) > 0;
  };
  const unreadOf = (c, userId) => {
    const read = c.readAt[key(userId)] || '';
    return visible(c, userId).filter((m) => m.from !== key(userId) && m.at > read).length;
  };
  const messageOf = (m, userId) => ({ id: m.id, text: m.text, mine: m.from === key(userId), at: m.at });
  const record = (c, userId) => {
    const other = ctx.userById(otherOf(c, userId));
    const { state, left } = stateOf(c, userId);
    const shown = visible(c, userId);
    const last = shown[shown.length - 1];
    return {
      id: c.id,
      other: other ? person(other) : {},
      state,
      left,
      needsAnswer: needsAnswer(c, userId),
      otherReadAt: c.readAt[otherOf(c, userId)] || null,
      last: last ? messageOf(last, userId) : null,
      unread: unreadOf(c, userId),
      canSend: state !== 'blocked' && state !== 'waiting',
    };
  };
  const page = (list, userId) => list.slice(-PAGE).reverse().map((m) => messageOf(m, userId));
  const full = (c, userId) => ({ conversation: record(c, userId), messages: page(visible(c, userId), userId) });

  const socketsOf = (userId) => [...io.of('/').sockets.values()].filter((s) => s.data.user && key(s.data.user.id) === key(userId));
  const toUser = (userId, event, payload) => { for (const s of socketsOf(userId)) s.emit(event, payload); };
  ctx.chatToUser = toUser;

  const seed = () => {
    convs = [];
    nextConv = 1;
    nextMsg = 1;
    demoBlocks = new Set(['1:8']);
    const now = Date.now();
    const day = 24 * 3600 * 1000;
    const web = 'https://zomly.com.br';
    // Ana and Bruno over several days, with links into a live, a video, a profile and another site.
    const ab = make(1, 2);
    ab.accepted = true;
    const lines = [
      [4, 2, 'Oi Ana! Viu a live de ontem?'],
      [4, 1, 'Vi sim, foi demais 😄'],
      [4, 2, 'Vou repetir hoje à noite'],
      [3, 1, `Olha esse vídeo: ${web}/v/101`],
      [3, 2, 'Que lindo!'],
      [2, 2, `Conhece a Luna? ${web}/u/luna`],
      [2, 1, 'Conheço, ela dança muito'],
      [1, 1, `Achei isso aqui: https://example.org/artigo.`],
      [1, 2, 'Valeu, vou ler'],
      [0, 2, `Estou ao vivo agora: ${web}/live/9001`],
    ];
    lines.forEach(([back, from, text], i) => add(ab, from, text, now - back * day - (lines.length - i) * 60000));
    // Older history, so that the conversation pages back.
    for (let i = 0; i < 45; ++i) add(ab, i % 2 ? 1 : 2, `Mensagem antiga ${i + 1}`, now - 20 * day + i * 3600000);
    ab.readAt['1'] = iso(now - 2 * day);
    ab.readAt['2'] = iso(now - day);
    // Rafa's request to Ana.
    const rafa = make(6, 1);
    add(rafa, 6, 'Oi! Curti sua última live, bora fazer uma juntos?', now - 3 * 3600000);
    // Ana wrote to Diego, who does not follow her: one message left.
    const diego = make(1, 4);
    add(diego, 1, 'Oi Diego, tudo bem? Queria saber da agência.', now - 2 * day);
    // Ana wrote twice to Carla: waiting for her answer.
    const carla = make(1, 3);
    add(carla, 1, 'Oi Carla!', now - 5 * day);
    add(carla, 1, 'Pode me ajudar com uma dúvida?', now - 5 * day + 60000);
    // Eva, blocked by Ana.
    const eva = make(8, 1);
    eva.accepted = true;
    add(eva, 8, 'Oi', now - 9 * day);
    add(eva, 1, 'Oi Eva', now - 9 * day + 60000);
  };
  seed();
  ctx.onReset.push(seed);

  // The member's unread count: the home shell reads it.
  ctx.chatUnread = (user) => convs.filter((c) => isIn(c, user.id) && !blocked(user.id, otherOf(c, user.id)))
    .reduce((n, c) => n + unreadOf(c, user.id), 0);

  const mine = (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return null;
    const c = convOf(req.params.id);
    if (!c || !isIn(c, user.id)) {
      ctx.fail(res, 404, 'Conversa não encontrada.');
      return null;
    }
    return { user, c };
  };

  app.get('/chat', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const list = convs.filter((c) => isIn(c, user.id) && visible(c, user.id).length > 0)
      .map((c) => ({ c, r: record(c, user.id) }))
      .sort((x, y) => ((y.r.last || {}).at || '').localeCompare((x.r.last || {}).at || ''));
    res.json({
      rows: list.filter((x) => !x.r.needsAnswer).map((x) => x.r),
      requests: list.filter((x) => x.r.needsAnswer).map((x) => x.r),
    });
  });

  // The people the member follows, those live first.
  app.get('/chat/bubbles', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const rows = ctx.users().filter((u) => key(u.id) !== key(user.id) && following(user.id, u.id) && !blocked(user.id, u.id))
      .map(person)
      .sort((x, y) => (y.liveId ? 1 : 0) - (x.liveId ? 1 : 0));
    res.json({ rows });
  });

  app.post('/chat/with/:userId', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const other = ctx.userById(req.params.userId);
    if (!other) return ctx.fail(res, 404, 'Perfil não encontrado.');
    if (key(other.id) === key(user.id)) return ctx.fail(res, 400, 'Você não pode conversar com você mesmo.');
    const c = between(user.id, other.id) || make(user.id, other.id);
    res.json(full(c, user.id));
  });

  app.get('/chat/:id', (req, res) => {
    const got = mine(req, res);
    if (!got) return;
    res.json(full(got.c, got.user.id));
  });

  app.get('/chat/:id/messages', (req, res) => {
    const got = mine(req, res);
    if (!got) return;
    const before = req.query.before;
    let list = visible(got.c, got.user.id);
    if (before !== undefined) {
      const i = list.findIndex((m) => m.id === String(before));
      list = i < 0 ? [] : list.slice(0, i);
    }
    res.json({ rows: page(list, got.user.id) });
  });

  const alertOf = (c, userId) => !socketsOf(userId).some((s) => s.data.conversation === c.id);
  const deliver = (c, m, sender) => {
    const from = ctx.userById(sender);
    const fromMap = from ? { nickname: from.nickname, pictureUrl: from.pictureUrl } : {};
    for (const userId of [c.a, c.b]) {
      const own = key(userId) === key(sender);
      toUser(userId, 'chat:message', {
        conversationId: c.id, message: messageOf(m, userId), from: fromMap, alert: !own && alertOf(c, userId),
      });
    }
  };
  ctx.chatSend = (c, sender, text) => {
    const m = add(c, sender, text, Date.now());
    c.readAt[key(sender)] = m.at;
    // A member who answers a request accepts it.
    if (needsAnswer(c, sender)) c.accepted = true;
    deliver(c, m, sender);
    return m;
  };

  app.post('/chat/:id/messages', (req, res) => {
    const got = mine(req, res);
    if (!got) return;
    const { user, c } = got;
    if (user.emailVerified === false) return ctx.fail(res, 403, 'Confirme seu e-mail para mandar mensagens.', '#VERIFY');
    const text = typeof (req.json || {}).text === 'string' ? req.json.text.trim() : '';
    if (!text) return ctx.fail(res, 400, 'Escreva uma mensagem.');
    if (text.length > 4000) return ctx.fail(res, 400, 'Mensagem longa demais.');
    const { state } = stateOf(c, user.id);
    if (state === 'blocked') return ctx.fail(res, 403, 'Não é possível conversar com esta pessoa.');
    if (state === 'waiting') return ctx.fail(res, 403, 'Espere a outra pessoa aceitar suas mensagens.');
    delete c.hiddenAt[otherOf(c, user.id)];
    const m = ctx.chatSend(c, user.id, text);
    res.json({ message: messageOf(m, user.id), conversation: record(c, user.id) });
    demoAnswer(c, user.id);
  });

  app.post('/chat/:id/read', (req, res) => {
    const got = mine(req, res);
    if (!got) return;
    const { user, c } = got;
    const shown = visible(c, user.id);
    const at = shown.length ? shown[shown.length - 1].at : iso(Date.now());
    c.readAt[key(user.id)] = at;
    for (const userId of [c.a, c.b]) toUser(userId, 'chat:read', { conversationId: c.id, readAt: at, mine: key(userId) === key(user.id) });
    res.json({});
  });

  const changed = (c) => { for (const userId of [c.a, c.b]) toUser(userId, 'chat:changed', { conversationId: c.id }); };

  app.post('/chat/:id/accept', (req, res) => {
    const got = mine(req, res);
    if (!got) return;
    got.c.accepted = true;
    got.c.declinedBy = null;
    changed(got.c);
    res.json({ conversation: record(got.c, got.user.id) });
  });

  app.post('/chat/:id/decline', (req, res) => {
    const got = mine(req, res);
    if (!got) return;
    got.c.declinedBy = key(got.user.id);
    got.c.accepted = false;
    changed(got.c);
    res.json({});
  });

  app.delete('/chat/:id', (req, res) => {
    const got = mine(req, res);
    if (!got) return;
    const last = got.c.messages[got.c.messages.length - 1];
    got.c.hiddenAt[key(got.user.id)] = last ? Number(last.id) : 0;
    res.json({});
  });

  // Member search (GET /user/search) is the people module's (72-profiles.js), paged with suggestions.

  // The demo block of Eva goes with an unblock through the people module.
  app.delete('/user/:id/block', (req, res, next) => {
    const user = ctx.userByToken(req.get('security-token'));
    if (user) demoBlocks.delete(`${key(user.id)}:${key(req.params.id)}`);
    next();
  });

  // The demo's other side: it types, then answers, when its member is not connected.
  const answers = ['Oi! 😊', 'Que legal!', 'Bora sim', 'Haha, verdade', 'Te conto depois'];
  let said = 0;
  const demoAnswer = (c, sender) => {
    if (!ctx.demo) return;
    const other = otherOf(c, sender);
    if (socketsOf(other).length > 0) return;
    const t1 = setTimeout(() => {
      for (const s of socketsOf(sender)) if (s.data.conversation === c.id) s.emit('chat:typing', { conversationId: c.id, userId: other });
    }, 1200);
    const t2 = setTimeout(() => {
      if (stateOf(c, other).state === 'blocked' || !convOf(c.id)) return;
      ctx.chatSend(c, other, answers[said++ % answers.length]);
    }, 3500);
    t1.unref();
    t2.unref();
  };

  // Test control: a message from one side (the realtime events go out as for a real send), and the store.
  if (ctx.opts.control) {
    app.post('/__control/chat/send', (req, res) => {
      const { conversationId, from, text, at } = req.json || {};
      const c = convOf(conversationId);
      if (!c) return res.status(404).json({});
      if (at) {
        const m = add(c, from, String(text), Date.parse(at));
        deliver(c, m, from);
        return res.json(m);
      }
      res.json(ctx.chatSend(c, from, String(text)));
    });
    app.post('/__control/chat/messages', (req, res) => {
      // {conversationId, from, count}: that many older messages, a minute apart, before the first one.
      const { conversationId, from, count } = req.json || {};
      const c = convOf(conversationId);
      if (!c) return res.status(404).json({});
      const first = c.messages.length ? Date.parse(c.messages[0].at) : Date.now();
      for (let i = 0; i < Number(count || 0); ++i) add(c, from, `Antiga ${i + 1}`, first - (i + 1) * 60000);
      res.json({ count: c.messages.length });
    });
    app.get('/__control/chat/conversations', (req, res) => {
      res.json(convs.map((c) => ({ id: c.id, a: c.a, b: c.b, count: c.messages.length, accepted: c.accepted, declinedBy: c.declinedBy })));
    });
  }
};
