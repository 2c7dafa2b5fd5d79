'use strict';
// Members' clubs: a streamer's club (owner and viewer views), its member list 20 a page, the owner's club
// name, and the member gift, which makes a member ("joined" once) or lights the badge for today.
// Registered ahead of the first form of "/member/:streamerId" in 55-liveui.js and of "/wallet/gift".

const PAGE = 20;
const STEPS = [
  { level: 1, points: 0 }, { level: 10, points: 1000 }, { level: 20, points: 5000 },
  { level: 30, points: 15000 }, { level: 40, points: 40000 }, { level: 50, points: 100000 },
];
const TASKS = [{ key: 'watch', points: 10 }, { key: 'chat', points: 5 }, { key: 'like', points: 5 }, { key: 'share', points: 20 }];

exports.register = (ctx) => {
  const { app, io } = ctx;
  const stack = app.router.stack;
  const firstLayer = stack.length;
  const key = (id) => String(id);
  const lives = () => (Array.isArray(ctx.state.lives) ? ctx.state.lives : []);
  const liveOf = (id) => lives().find((l) => key(l.id) === key(id));
  const gifts = () => (Array.isArray(ctx.state.gifts) ? ctx.state.gifts : []);
  const memberGift = () => gifts().find((g) => g.member === true);

  let clubs = new Map(); // streamer id -> {name, custom, members: Map(userId -> {points, lit})}
  const seed = () => {
    clubs = new Map();
    // Two seeded clubs: bruno's with many members (paging), luna's with a few.
    const bruno = { name: 'BRUNO', custom: true, members: new Map() };
    const others = ctx.users().filter((u) => key(u.id) !== '2' && key(u.id) !== '1');
    others.forEach((u, i) => bruno.members.set(key(u.id), { points: 6000 - i * 700, lit: i % 2 === 0 }));
    for (let i = 0; i < 30; ++i) bruno.members.set(`fan-${i}`, { points: 900 - i * 10, lit: false });
    clubs.set('2', bruno);
    const luna = { name: '', custom: false, members: new Map() };
    others.slice(0, 2).forEach((u) => luna.members.set(key(u.id), { points: 1200, lit: true }));
    clubs.set('5', luna);
  };
  seed();
  ctx.onReset.push(seed);

  const clubOf = (streamerId) => {
    if (!clubs.has(key(streamerId))) clubs.set(key(streamerId), { name: '', custom: false, members: new Map() });
    return clubs.get(key(streamerId));
  };
  const levelOf = (points) => {
    let level = 1;
    for (const s of STEPS) if (points >= s.points) level = s.level;
    return level;
  };
  const nameOf = (streamer, club) =>
    club.custom && club.name ? club.name : String((streamer && streamer.nickname) || '').split(' ')[0].toUpperCase().slice(0, 8);
  ctx.memberOf = (streamerId, userId) => {
    const m = clubs.has(key(streamerId)) ? clubs.get(key(streamerId)).members.get(key(userId)) : undefined;
    return m ? { level: levelOf(m.points), lit: m.lit } : null;
  };
  const fakeUser = (id, i) => ({ id, nickname: `Fã ${i + 1}`, username: `fa${i + 1}`, pictureUrl: '', level: 1 });
  const userOf = (id) => {
    const u = ctx.userById(id);
    if (u) return ctx.publicUser(u);
    const n = Number(String(id).replace('fan-', ''));
    return fakeUser(id, Number.isFinite(n) ? n : 0);
  };

  app.get('/member/:streamerId', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const streamer = ctx.userById(req.params.streamerId);
    if (!streamer) return ctx.fail(res, 404, 'Streamer não encontrado.');
    const club = clubOf(streamer.id);
    const mine = key(streamer.id) === key(user.id);
    const m = club.members.get(key(user.id));
    const gift = memberGift();
    const reply = {
      mine,
      club: { name: nameOf(streamer, club), custom: club.custom, count: club.members.size, streamer: ctx.publicUser(streamer) },
      gift: gift ? { id: gift.id, coins: gift.coins } : undefined,
      entryLevel: 20, idleDays: 14, decayPercent: 2, steps: STEPS,
    };
    if (!mine) {
      if (m) {
        const level = levelOf(m.points);
        const at = STEPS.findIndex((s) => s.level === level);
        reply.me = {
          member: true, level, points: m.points, current: STEPS[at].points,
          ...(at + 1 < STEPS.length ? { next: STEPS[at + 1].points } : {}),
          lit: m.lit, idleDaysLeft: 9, tasks: TASKS.map((t, i) => ({ ...t, done: i === 0 })),
        };
      } else reply.me = { member: false };
    }
    res.json(reply);
  });

  app.get('/member/:streamerId/list', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    if (key(req.params.streamerId) !== key(user.id)) return ctx.fail(res, 403, 'Só quem tem o clube vê a lista.');
    const page = Math.max(0, Number.parseInt(String(req.query.page || '0'), 10) || 0);
    const all = [...clubOf(user.id).members.entries()].sort((a, b) => b[1].points - a[1].points);
    const rows = all.slice(page * PAGE, page * PAGE + PAGE).map(([id, m]) => ({
      user: { ...userOf(id), member: { level: levelOf(m.points), lit: m.lit } }, points: m.points,
    }));
    res.json({ rows, more: (page + 1) * PAGE < all.length });
  });

  app.put('/member/club', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const raw = (req.json || {}).name;
    if (typeof raw !== 'string') return ctx.fail(res, 400, 'Escolha um nome para o grupo.');
    const name = raw.trim().toUpperCase();
    const club = clubOf(user.id);
    if (name === '') {
      club.name = '';
      club.custom = false;
    } else {
      if (!/^[\p{L}\p{N}]{2,8}$/u.test(name)) return ctx.fail(res, 400, 'Use de 2 a 8 letras ou números, sem espaço.');
      club.name = name;
      club.custom = true;
    }
    res.json({ name: nameOf(user, club) });
  });

  // The member gift: joins the club of the streamer named, or lights the badge for today. Other gifts go on.
  app.post('/wallet/gift', (req, res, next) => {
    const body = req.json || {};
    const gift = gifts().find((g) => key(g.id) === key(body.GiftId));
    if (!gift || gift.member !== true) return next();
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const streamer = ctx.userById(body.StreamerId);
    if (!streamer) return ctx.fail(res, 404, 'Streamer não encontrado.');
    if (body.quantity !== 1) return ctx.fail(res, 400, 'Envie um presente de cada vez.');
    const live = body.LiveId === undefined ? null : liveOf(body.LiveId);
    if (body.LiveId !== undefined && !live) return ctx.fail(res, 404, 'Presente ou live não encontrados.');
    const coins = Number(gift.coins) || 0;
    if ((Number(user.coins) || 0) < coins) return ctx.fail(res, 400, 'Moedas insuficientes');
    user.coins = (Number(user.coins) || 0) - coins;
    const club = clubOf(streamer.id);
    const had = club.members.get(key(user.id));
    const m = had || { points: 0, lit: false };
    m.points += coins;
    m.lit = true;
    club.members.set(key(user.id), m);
    const member = { level: levelOf(m.points), lit: true, joined: !had };
    if (live) {
      ctx.io.to(`live:${live.id}`).emit('live:gift', {
        liveId: key(live.id), id: `gift-${Date.now()}-${Math.random().toString(36).slice(2, 8)}`, type: 'gift', quantity: 1,
        gift: { id: gift.id, name: gift.name, coins, imageUrl: gift.imageUrl, member: true },
        user: { ...ctx.publicUser(user), member: { level: member.level, lit: true } },
      });
      io.to(`live:${live.id}`).emit('live:member', {
        liveId: key(live.id), id: `member-${Date.now()}`, type: 'member', joined: member.joined,
        user: { ...ctx.publicUser(user), member: { level: member.level, lit: true } },
        member: { level: member.level, lit: true },
      });
    }
    res.json({ level: user.level || 0, coins: user.coins, member });
  });

  const mine = stack.splice(firstLayer);
  const firstRoute = stack.findIndex((l) => l.route);
  stack.splice(firstRoute < 0 ? stack.length : firstRoute, 0, ...mine);
};
