'use strict';
// A streamer's own tools: moderators of all of a streamer's lives, the blocked chat words and the streamer
// sign-up with a CPF. Battles are the battle module's; its records show in /__control/streamer/state too.

const MAX_WORDS = 50;
const MAX_WORD = 30;

exports.register = (ctx) => {
  const { app } = ctx;
  let moderators = new Map(); // streamer id -> [user ids]
  let words = new Map();      // user id -> [words]
  ctx.onReset.push(() => { moderators = new Map(); words = new Map(); });
  ctx.isModeratorOf = (streamerId, userId) => (moderators.get(key(streamerId)) || []).includes(String(userId));

  const key = (id) => String(id);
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

  // "/live/moderators" is one segment like "/live/:id", registered earlier: these routes go before it.
  const mine = stack.splice(firstLayer);
  const liveById = stack.findIndex((l) => l.route && l.route.path === '/live/:id');
  stack.splice(liveById < 0 ? stack.length : liveById, 0, ...mine);

  ctx.control.router.get('/streamer/state', (req, res) => {
    res.json({
      moderators: Object.fromEntries(moderators),
      words: Object.fromEntries(words),
      battles: ctx.battleRecords ? Object.fromEntries(ctx.battleRecords()) : {},
    });
  });
};
