'use strict';
// A streamer's own tools and the battle invitations between studios: moderators of all of a streamer's
// lives, the blocked chat words, the streamer sign-up with a CPF, and the battle records that studios
// accept, decline, start, end and leave. Test control under /__control/streamer/... sends "battle:invite",
// "battle:request" and "battle:update" to a member's socket (and remembers the battle it carries).

const MAX_WORDS = 50;
const MAX_WORD = 30;

exports.register = (ctx) => {
  const { app, io } = ctx;
  let moderators = new Map(); // streamer id -> [user ids]
  let words = new Map();      // user id -> [words]
  let battles = new Map();    // battle id (text) -> battle record
  let nextBattle = 700;
  ctx.onReset.push(() => { moderators = new Map(); words = new Map(); battles = new Map(); nextBattle = 700; });

  const key = (id) => String(id);
  const lives = () => (Array.isArray(ctx.state.lives) ? ctx.state.lives : []);
  const liveOf = (userId) => lives().filter((l) => l && l.streamer && key(l.streamer.id) === key(userId) && l.status !== 'ENDED').pop();
  const socketsOf = (userId) => [...io.of('/').sockets.values()].filter((s) => s.data.user && key(s.data.user.id) === key(userId));
  const emitTo = (userId, event, payload) => { for (const s of socketsOf(userId)) s.emit(event, payload); };
  const stack = app.router.stack;
  const firstLayer = stack.length;

  // Moderators.
  app.get('/live/moderators', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const rows = (moderators.get(key(user.id)) || []).map((id) => ctx.userById(id)).filter(Boolean).map(ctx.publicUser);
    res.json({ rows });
  });
  app.post('/live/moderators', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const id = (req.json || {}).UserId;
    const member = id === undefined || id === null ? undefined : ctx.userById(id);
    if (!member) return ctx.fail(res, 404, 'Não encontramos essa pessoa.');
    if (key(member.id) === key(user.id)) return ctx.fail(res, 400, 'Você já manda nas suas lives.');
    const list = moderators.get(key(user.id)) || [];
    if (!list.includes(key(member.id))) list.push(key(member.id));
    moderators.set(key(user.id), list);
    ctx.ok(res, `${member.nickname} agora é moderador das suas lives.`);
  });
  app.delete('/live/moderators/:id', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    moderators.set(key(user.id), (moderators.get(key(user.id)) || []).filter((id) => id !== req.params.id));
    ctx.ok(res, 'Pronto.');
  });

  // Blocked words: kept trimmed, in lower case, without repeats.
  app.get('/user/me/words', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (user) res.json({ words: words.get(key(user.id)) || [] });
  });
  app.put('/user/me/words', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const list = (req.json || {}).words;
    if (!Array.isArray(list)) return ctx.fail(res, 400, 'Envie a lista de palavras.');
    const kept = [];
    for (const w of list) {
      if (typeof w !== 'string') continue;
      const word = w.trim().toLowerCase();
      if (word && word.length <= MAX_WORD && !kept.includes(word)) kept.push(word);
    }
    if (kept.length > MAX_WORDS) return ctx.fail(res, 400, 'Você pode ter até 50 palavras.');
    words.set(key(user.id), kept);
    res.json({ words: kept });
  });

  // Streamer sign-up: a CPF of 11 digits with valid check digits.
  const cpfValid = (cpf) => {
    if (!/^\d{11}$/.test(cpf) || /^(\d)\1{10}$/.test(cpf)) return false;
    const digit = (n) => {
      let sum = 0;
      for (let i = 0; i < n; i++) sum += Number(cpf[i]) * (n + 1 - i);
      const r = (sum * 10) % 11;
      return r === 10 ? 0 : r;
    };
    return digit(9) === Number(cpf[9]) && digit(10) === Number(cpf[10]);
  };
  app.post('/user/me/streamer', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    if (user.emailVerified !== true) return ctx.fail(res, 403, 'Confirme seu e-mail para continuar.', '#VERIFY');
    const cpf = (req.json || {}).cpf;
    if (typeof cpf !== 'string' || !cpfValid(cpf)) return ctx.fail(res, 400, 'CPF inválido. Confira os números.');
    user.isStreamer = true;
    user.cpf = cpf;
    ctx.ok(res, 'Pronto!');
  });

  // Battles. The member of the request acts for the live it streams now.
  const battleOf = (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return {};
    const battle = battles.get(req.params.id);
    // A battle this module never saw (pushed by another test helper) is accepted as is.
    if (!battle) { res.json({}); return {}; }
    const live = liveOf(user.id);
    const member = (battle.members || []).find((m) => (live && key(m.liveId) === key(live.id))
      || (m.streamer && key(m.streamer.id) === key(user.id)));
    if (!member) { ctx.fail(res, 403, 'Sua live não está nesta batalha.'); return {}; }
    return { user, battle, member };
  };
  const tellOthers = (battle, user, payload) => {
    for (const m of battle.members || []) {
      if (m.streamer && key(m.streamer.id) !== key(user.id)) emitTo(m.streamer.id, 'battle:update', payload);
    }
  };

  app.get('/live/battle/opponents', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const rows = lives().filter((l) => l.status !== 'ENDED' && l.streamer && key(l.streamer.id) !== key(user.id))
      .map((l) => ({ streamer: l.streamer, viewers: Number(l.viewers) || 0, following: false }));
    res.json({ rows });
  });

  app.post('/live/battle', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const b = req.json || {};
    const own = lives().find((l) => key(l.id) === key(b.LiveId)) || liveOf(user.id);
    if (!own) return ctx.fail(res, 400, 'Entre ao vivo para chamar outra live.');
    const others = lives().filter((l) => l.status !== 'ENDED' && l.streamer && key(l.streamer.id) !== key(user.id));
    const other = b.random === true ? others[0] : others.find((l) => key(l.streamer.id) === key(b.StreamerId));
    if (!other) return ctx.fail(res, 404, 'Essa live não está disponível agora.');
    const battle = {
      id: nextBattle++, status: 'INVITED', mode: b.mode === 'together' ? 'TOGETHER' : 'BATTLE', size: 2, seconds: 300,
      host: own.id,
      members: [
        { liveId: own.id, slot: 0, status: 'ACCEPTED', streamer: own.streamer },
        { liveId: other.id, slot: 1, status: 'INVITED', streamer: other.streamer },
      ],
    };
    battles.set(key(battle.id), battle);
    emitTo(other.streamer.id, 'battle:invite', { battle });
    res.json({ battle });
  });

  app.post('/live/battle/:id/accept', (req, res) => {
    const { user, battle, member } = battleOf(req, res);
    if (!battle) return;
    member.status = 'ACCEPTED';
    const size = Number(battle.size) || 2;
    if ((battle.members || []).filter((m) => m.status === 'ACCEPTED').length >= size) battle.status = 'ACCEPTED';
    tellOthers(battle, user, { battle });
    res.json({ battle });
  });

  app.post('/live/battle/:id/decline', (req, res) => {
    const { user, battle, member } = battleOf(req, res);
    if (!battle) return;
    if (battle.request) {
      const request = battle.request;
      delete battle.request;
      tellOthers(battle, user, { battle, request: 'DECLINED', by: member.liveId, asked: request });
      return ctx.ok(res, 'Pronto.');
    }
    member.status = 'DECLINED';
    if (battle.status === 'INVITED') battle.status = key(battle.host) === key(member.liveId) ? 'CANCELED' : 'DECLINED';
    tellOthers(battle, user, { battle });
    ctx.ok(res, 'Pronto.', { battle });
  });

  app.post('/live/battle/:id/start', (req, res) => {
    const { battle, member } = battleOf(req, res);
    if (!battle) return;
    if (battle.request && (req.json || {}).accept === true) {
      const ready = Array.isArray(battle.request.ready) ? battle.request.ready : [];
      if (!ready.map(key).includes(key(member.liveId))) ready.push(member.liveId);
      battle.request.ready = ready;
    } else {
      battle.request = { by: member.slot, ready: [member.liveId], ...(req.json || {}) };
    }
    ctx.ok(res, 'Pronto.', { battle });
  });

  for (const action of ['end', 'leave']) {
    app.post(`/live/battle/:id/${action}`, (req, res) => {
      const { battle } = battleOf(req, res);
      if (!battle) return;
      if (action === 'end') battle.status = 'ENDED';
      ctx.ok(res, 'Pronto.', { battle });
    });
  }

  app.post('/live/battle/:id/invite', (req, res) => {
    const { battle } = battleOf(req, res);
    if (!battle) return;
    ctx.ok(res, 'Convite enviado.', { battle });
  });

  // "/live/moderators" is one segment like "/live/:id", registered earlier: these routes go before it.
  const mine = stack.splice(firstLayer);
  const liveById = stack.findIndex((l) => l.route && l.route.path === '/live/:id');
  stack.splice(liveById < 0 ? stack.length : liveById, 0, ...mine);

  // Control: {userId, event: "battle:invite" | "battle:request" | "battle:update", payload}. A battle map in
  // the payload becomes the service's record, so the studio's answers to it find it.
  ctx.control.router.post('/streamer/battle', (req, res) => {
    const b = req.json || {};
    const event = String(b.event || '');
    if (!['battle:invite', 'battle:request', 'battle:update'].includes(event)) return res.status(400).json({ ok: false });
    const payload = b.payload === undefined ? {} : b.payload;
    const battle = payload && typeof payload === 'object' ? payload.battle : undefined;
    if (battle && typeof battle === 'object' && !Array.isArray(battle) && battle.id !== undefined) {
      battles.set(key(battle.id), JSON.parse(JSON.stringify(battle)));
    }
    const list = socketsOf(b.userId);
    for (const s of list) s.emit(event, payload);
    res.json({ ok: true, count: list.length });
  });
  ctx.control.router.get('/streamer/state', (req, res) => {
    res.json({
      moderators: Object.fromEntries(moderators),
      words: Object.fromEntries(words),
      battles: Object.fromEntries(battles),
    });
  });
};
