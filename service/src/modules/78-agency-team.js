'use strict';
// An agency's team, streamers and split, each call answering the whole agency record:
//   POST   /agency/<id>/members            {login, canFinance, canWithdraw, canStreamers}   owner, administrators
//   PUT    /agency/<id>/members/<member>   {one or more of the flags}                      owner, administrators
//   DELETE /agency/<id>/members/<member>                                                    owner, administrators
//   POST   /agency/<id>/streamers          {login}: an invite the streamer answers          canStreamers, active agency
//   DELETE /agency/<id>/streamers/<user>                                                    owner, administrators
//   DELETE /agency/<id>/invites/<invite>                                                    canStreamers
//   PUT    /agency/<id>/split              {agencyPercent, streamerPercent}: null = general administrators
// A login is an e-mail, a phone number or an @. Every right is checked here: the client's gate is presentation.
const FLAGS = ['canFinance', 'canWithdraw', 'canStreamers'];

exports.register = (ctx) => {
  const { app } = ctx;
  const key = (v) => String(v);
  const digits = (v) => String(v || '').replace(/\D/g, '');
  const need = (...rights) => (req, res) => ctx.agencies.need(req, res, ...rights);
  const reply = (res, a) => res.json(ctx.agencies.record(a));
  const arr = (a, k) => {
    if (!Array.isArray(a[k])) a[k] = [];
    return a[k];
  };

  // The member a login names, or undefined.
  const lookup = (login) => {
    const l = String(login || '').trim();
    if (!l) return undefined;
    const lower = l.toLowerCase();
    const users = ctx.users();
    if (l.includes('@') && !l.startsWith('@')) return users.find((u) => String(u.email || '').toLowerCase() === lower);
    const name = lower.replace(/^@/, '');
    const byName = users.find((u) => String(u.username || '').toLowerCase() === name);
    if (byName || l.startsWith('@')) return byName;
    const d = digits(l);
    if (d.length < 10) return undefined;
    return users.find((u) => digits(u.phone).endsWith(d));
  };
  const loginError = (login) => (typeof login !== 'string' || !login.trim()
    ? 'Informe o e-mail, telefone ou @ da pessoa.' : 'Não encontramos ninguém com esse e-mail, telefone ou @.');

  app.post('/agency/:id/members', (req, res) => {
    const got = need('owner')(req, res);
    if (!got) return;
    const { a } = got;
    const b = req.json || {};
    const u = lookup(b.login);
    if (!u) return ctx.fail(res, typeof b.login === 'string' && b.login.trim() ? 404 : 400, loginError(b.login));
    for (const f of FLAGS) if (b[f] !== undefined && typeof b[f] !== 'boolean') return ctx.fail(res, 400, 'Pedido inválido.');
    if (key(u.id) === key(a.ownerId)) return ctx.fail(res, 409, 'Essa pessoa é a dona da agência.');
    const team = arr(a, 'members');
    if (team.some((m) => key(m.userId) === key(u.id))) return ctx.fail(res, 409, 'Essa pessoa já está na equipe.');
    const entry = { id: team.reduce((n, m) => Math.max(n, Number(m.id) || 0), 0) + 1, userId: u.id, role: 'STAFF' };
    for (const f of FLAGS) entry[f] = b[f] === true;
    team.push(entry);
    ctx.agencies.changed([u.id], { agencyId: a.id });
    reply(res, a);
  });

  const memberOf = (req, res, a) => {
    if (key(req.params.member) === `owner-${a.id}`) {
      ctx.fail(res, 409, 'A dona da agência tem todos os direitos.');
      return undefined;
    }
    const m = arr(a, 'members').find((x) => key(x.id) === key(req.params.member));
    if (!m) ctx.fail(res, 404, 'Essa pessoa não está na equipe.');
    return m;
  };

  app.put('/agency/:id/members/:member', (req, res) => {
    const got = need('owner')(req, res);
    if (!got) return;
    const m = memberOf(req, res, got.a);
    if (!m) return;
    const b = req.json || {};
    const touched = FLAGS.filter((f) => b[f] !== undefined);
    if (!touched.length || touched.some((f) => typeof b[f] !== 'boolean')) return ctx.fail(res, 400, 'Pedido inválido.');
    for (const f of touched) m[f] = b[f];
    ctx.agencies.changed([m.userId], { agencyId: got.a.id });
    reply(res, got.a);
  });

  app.delete('/agency/:id/members/:member', (req, res) => {
    const got = need('owner')(req, res);
    if (!got) return;
    const m = memberOf(req, res, got.a);
    if (!m) return;
    got.a.members = got.a.members.filter((x) => x !== m);
    ctx.agencies.changed([m.userId], { agencyId: got.a.id });
    reply(res, got.a);
  });

  app.post('/agency/:id/streamers', (req, res) => {
    const got = need('canStreamers')(req, res);
    if (!got) return;
    const { a } = got;
    if (a.status !== 'APPROVED' || a.isActive === false) return ctx.fail(res, 409, 'A agência precisa estar ativa para convidar.');
    const login = (req.json || {}).login;
    const u = lookup(login);
    if (!u) return ctx.fail(res, typeof login === 'string' && login.trim() ? 404 : 400, loginError(login));
    if (arr(a, 'streamers').some((s) => key(s) === key(u.id))) return ctx.fail(res, 409, 'Este streamer já está na agência.');
    const invites = arr(a, 'invites');
    if (invites.some((i) => key(i.userId) === key(u.id))) return ctx.fail(res, 409, 'Este streamer já tem um convite da agência.');
    invites.push({ id: `inv-${a.id}-u${u.id}`, userId: u.id, streamerPercent: ctx.agencies.split(a).streamerPercent,
      createdAt: new Date().toISOString() });
    ctx.agencies.changed([u.id], { agencyId: a.id });
    reply(res, a);
  });

  app.delete('/agency/:id/streamers/:user', (req, res) => {
    const got = need('owner')(req, res);
    if (!got) return;
    const { a } = got;
    if (!arr(a, 'streamers').some((s) => key(s) === key(req.params.user))) return ctx.fail(res, 404, 'Este streamer não está na agência.');
    a.streamers = a.streamers.filter((s) => key(s) !== key(req.params.user));
    ctx.agencies.changed([req.params.user], { agencyId: a.id });
    reply(res, a);
  });

  app.delete('/agency/:id/invites/:invite', (req, res) => {
    const got = need('canStreamers')(req, res);
    if (!got) return;
    const { a } = got;
    const i = arr(a, 'invites').find((x) => key(x.id) === key(req.params.invite));
    if (!i) return ctx.fail(res, 404, 'Convite não encontrado.');
    a.invites = a.invites.filter((x) => x !== i);
    ctx.agencies.changed([i.userId], { agencyId: a.id });
    reply(res, a);
  });

  // The agency's own shares; a null hands that share back to the platform's general parameter.
  app.put('/agency/:id/split', (req, res) => {
    const got = need('admin')(req, res);
    if (!got) return;
    const { a } = got;
    const b = req.json || {};
    const own = {};
    for (const k of ['agencyPercent', 'streamerPercent']) {
      const v = b[k] === undefined ? null : b[k];
      if (v !== null && (typeof v !== 'number' || !Number.isFinite(v))) return ctx.fail(res, 400, 'Informe os percentuais como números.');
      if (v !== null && (v < 0 || v > 100)) return ctx.fail(res, 400, 'Cada parte vai de 0 a 100%.');
      own[k] = v;
    }
    const general = ctx.agencies.general;
    const agency = own.agencyPercent === null ? general.agencyPercent : own.agencyPercent;
    const streamer = own.streamerPercent === null ? general.streamerPercent : own.streamerPercent;
    if (agency + streamer > 100) return ctx.fail(res, 400, 'A agência e o streamer somam mais de 100%.');
    a.ownAgencyPercent = own.agencyPercent;
    a.ownStreamerPercent = own.streamerPercent;
    a.agencyPercent = agency;
    a.streamerPercent = streamer;
    a.platformPercent = Math.round((100 - agency - streamer) * 10000) / 10000;
    a.customSplit = own.agencyPercent !== null || own.streamerPercent !== null;
    reply(res, a);
  });

  ctx.agencies.lookup = lookup;
};
