'use strict';
// People in a live: public profiles with their follow and block state, following and unfollowing,
// blocking and unblocking, the viewers of a live with levels, club and silence, and the rights behind
// silencing and removal (only the streamer and the streamer's moderators).
// Registered ahead of the first forms of these routes in 52-room.js and 55-liveui.js.

exports.register = (ctx) => {
  const { app, io } = ctx;
  const stack = app.router.stack;
  const firstLayer = stack.length;
  const key = (id) => String(id);
  const lives = () => (Array.isArray(ctx.state.lives) ? ctx.state.lives : []);
  const liveOf = (id) => lives().find((l) => key(l.id) === key(id));

  // Ana follows Luna and Bruno in the demo, so her "Seguindo" feed has something in it; later modules add
  // their seeds through ctx.followStore once this reset has run.
  const seededFollows = () => new Set(['1:5', '1:2']);
  let follows = seededFollows(); // "userId:otherId"
  let seeded = seededFollows();  // already counted in the stored "followers"
  let blocks = new Set();  // "userId:otherId"
  let muted = new Map();   // liveId -> Set(userId)
  const reset = () => { follows = seededFollows(); seeded = seededFollows(); blocks = new Set(); muted = new Map(); };
  ctx.onReset.push(reset);
  // The one follow and block store, for the lists of later modules.
  const pairs = (set) => ({
    add: (a, b) => set().add(`${key(a)}:${key(b)}`),
    delete: (a, b) => set().delete(`${key(a)}:${key(b)}`),
    has: (a, b) => set().has(`${key(a)}:${key(b)}`),
    of: (a) => [...set()].filter((p) => p.startsWith(`${key(a)}:`)).map((p) => p.slice(key(a).length + 1)),
    to: (b) => [...set()].filter((p) => p.endsWith(`:${key(b)}`)).map((p) => p.slice(0, p.length - key(b).length - 1)),
  });
  ctx.followStore = { ...pairs(() => follows), seed: (a, b) => { follows.add(`${key(a)}:${key(b)}`); seeded.add(`${key(a)}:${key(b)}`); } };
  ctx.blockStore = pairs(() => blocks);

  const countTo = (set, id) => [...set].filter((f) => f.endsWith(`:${key(id)}`)).length;
  const extraFollowers = (id) => countTo(follows, id) - countTo(seeded, id);
  const followersOf = (u) => (Number(u.followers) || 0) + extraFollowers(u.id);
  const mutedIn = (liveId) => {
    if (!muted.has(key(liveId))) muted.set(key(liveId), new Set());
    return muted.get(key(liveId));
  };
  const liveNowOf = (u) => lives().find((l) => l.status === 'LIVE' && l.streamer && key(l.streamer.id) === key(u.id));
  const canModerate = (user, live) => {
    if (live.streamer && key(live.streamer.id) === key(user.id)) return true;
    const mods = ctx.moderatorsOf ? ctx.moderatorsOf(live.streamer ? live.streamer.id : '') : [];
    return mods.includes(key(user.id));
  };
  // Streamers without stored past lives get a few at 21:00 (UTC-3) on the last Mondays, Wednesdays and Fridays.
  const recentOf = (u) => {
    if (u.isStreamer !== true) return [];
    const out = [];
    const day = new Date();
    for (let back = 1; out.length < 6 && back < 40; ++back) {
      const d = new Date(Date.UTC(day.getUTCFullYear(), day.getUTCMonth(), day.getUTCDate() - back, 0, 0, 0));
      if (![1, 3, 5].includes(d.getUTCDay())) continue;
      const iso = `${d.toISOString().slice(0, 10)}T21:00:00-03:00`;
      out.push({ title: 'Ao vivo', startedAt: iso, seconds: 5400 });
    }
    return out;
  };
  ctx.isBlocked = (userId, otherId) => blocks.has(`${key(userId)}:${key(otherId)}`);
  ctx.isFollowing = (userId, otherId) => follows.has(`${key(userId)}:${key(otherId)}`);
  ctx.followersOf = followersOf;

  app.get('/user/profile/:username', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const other = ctx.users().find((u) => u.username === req.params.username);
    if (!other) return ctx.fail(res, 404, 'Perfil não encontrado.');
    const live = liveNowOf(other);
    res.json({
      ...ctx.publicUser(other),
      bio: other.bio || '',
      isStreamer: other.isStreamer === true,
      followers: followersOf(other),
      following: Number(other.following) || 0,
      live: live ? { id: live.id, title: live.title, viewers: Number(live.viewers) || 0 } : null,
      isBlocked: ctx.isBlocked(user.id, other.id),
      isFollowing: ctx.isFollowing(user.id, other.id),
      shareUrl: `https://zomly.com.br/u/${encodeURIComponent(other.username)}`,
      isMe: key(other.id) === key(user.id),
      recentLives: Array.isArray(other.recentLives) ? other.recentLives : recentOf(other),
    });
  });

  const follow = (on) => (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const other = ctx.userById(req.params.id);
    if (!other) return ctx.fail(res, 404, 'Perfil não encontrado.');
    if (key(other.id) === key(user.id)) return ctx.fail(res, 400, 'Você não pode seguir você mesmo.');
    const k = `${key(user.id)}:${key(other.id)}`;
    if (on) follows.add(k); else follows.delete(k);
    res.json({ isFollowing: on, following: on, followers: followersOf(other) });
  };
  app.post('/user/:id/follow', follow(true));
  app.delete('/user/:id/follow', follow(false));

  const block = (on) => (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const other = ctx.userById(req.params.id);
    if (!other) return ctx.fail(res, 404, 'Usuário não encontrado.');
    if (key(other.id) === key(user.id)) return ctx.fail(res, 400, 'Você não pode bloquear você mesmo.');
    const k = `${key(user.id)}:${key(other.id)}`;
    if (on) {
      blocks.add(k);
      follows.delete(k);
      follows.delete(`${key(other.id)}:${key(user.id)}`);
    } else blocks.delete(k);
    res.json({});
  };
  app.post('/user/:id/block', block(true));
  app.delete('/user/:id/block', block(false));

  app.get('/live/:id/viewers', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const live = liveOf(req.params.id);
    if (!live) return ctx.fail(res, 404, 'Esta live não existe mais.');
    const silenced = mutedIn(live.id);
    const rows = ctx.users()
      .filter((u) => !live.streamer || key(u.id) !== key(live.streamer.id))
      .filter((u) => !ctx.isBlocked(user.id, u.id) && !ctx.isBlocked(u.id, user.id))
      .slice(0, 20)
      .map((u) => {
        const row = { ...ctx.publicUser(u), muted: silenced.has(key(u.id)) };
        const member = ctx.memberOf ? ctx.memberOf(live.streamer ? live.streamer.id : '', u.id) : null;
        if (member) row.member = member;
        return row;
      });
    res.json({ rows, viewers: Number(live.viewers) || rows.length });
  });

  const moderated = (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return null;
    const live = liveOf(req.params.id);
    if (!live) {
      ctx.fail(res, 404, 'Esta live não existe mais.');
      return null;
    }
    if (!canModerate(user, live)) {
      ctx.fail(res, 403, 'Só quem faz a live e os moderadores podem fazer isso.');
      return null;
    }
    const target = (req.json || {}).UserId;
    if (target === undefined || target === null || target === '') {
      ctx.fail(res, 400, 'Quem?');
      return null;
    }
    if (live.streamer && key(live.streamer.id) === key(target)) {
      ctx.fail(res, 403, 'Ninguém tira quem faz a live.');
      return null;
    }
    return { user, live, target: key(target) };
  };
  const toUser = (userId, event, payload) => {
    for (const s of io.of('/').sockets.values())
      if (s.data.user && key(s.data.user.id) === key(userId)) s.emit(event, payload);
  };

  app.post('/live/:id/kick', (req, res) => {
    const got = moderated(req, res);
    if (!got) return;
    toUser(got.target, 'live:kicked', { liveId: key(got.live.id) });
    res.json({});
  });

  app.post('/live/:id/mute', (req, res) => {
    const got = moderated(req, res);
    if (!got) return;
    const on = (req.json || {}).muted === true;
    if (on) mutedIn(got.live.id).add(got.target); else mutedIn(got.live.id).delete(got.target);
    toUser(got.target, 'live:muted', { liveId: key(got.live.id), muted: on });
    res.json({ muted: on });
  });

  // Ahead of every route registered before this module (after the body and control middleware).
  const mine = stack.splice(firstLayer);
  const firstRoute = stack.findIndex((l) => l.route);
  stack.splice(firstRoute < 0 ? stack.length : firstRoute, 0, ...mine);
};
