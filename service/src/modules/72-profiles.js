'use strict';
// People lists: the member search with follow suggestions, the followers and following of a member, and the
// members the asking member blocked. Sixty generated members (all following Rafa, the first 25 followed by
// him) make the lists page; Ana has blocked Raul and Tiago.
//   GET /user/search          "q" (nickname or username, one leading "@" ignored; none: suggestions), "page"
//   GET /user/:id/followers   "page"
//   GET /user/:id/following   "page"
//   GET /user/blocked
// Pages hold 20 rows: {rows}.

const FIRST = ['Raul', 'Tiago', 'Bia', 'Caio', 'Duda', 'Enzo', 'Fabi', 'Gabi', 'Hugo', 'Iara', 'Joca', 'Kaka',
  'Lia', 'Mari', 'Nina', 'Otto', 'Paty', 'Quel', 'Rita', 'Sofi'];
const LAST = ['Pires', 'Nunes', 'Lopes'];
const RAFA = 6;
const ANA = 1;
const PAGE = 20;

exports.register = (ctx) => {
  const { app } = ctx;
  const key = (id) => String(id);

  const generated = () => {
    const out = [];
    for (let i = 0; i < 60; ++i) {
      const first = FIRST[i % FIRST.length];
      const last = LAST[Math.floor(i / FIRST.length)];
      const n = i < FIRST.length ? '' : String(Math.floor(i / FIRST.length) + 1);
      out.push({
        id: 1001 + i, nickname: `${first} ${last}`, username: `${first.toLowerCase()}${n}`, pictureUrl: '',
        level: (i * 7) % 40, isStreamer: i % 9 === 0, followers: i % 5, following: 1 + (i % 3), bio: '',
      });
    }
    return out;
  };
  const addMembers = () => {
    if (!Array.isArray(ctx.state.users)) ctx.state.users = [];
    if (!ctx.state.users.some((u) => u.id === 1001)) ctx.state.users.push(...generated());
  };
  const seed = () => {
    if (!ctx.followStore) return;
    for (let i = 0; i < 60; ++i) {
      ctx.followStore.seed(1001 + i, RAFA);
      if (i < 25) ctx.followStore.seed(RAFA, 1001 + i);
    }
    ctx.blockStore.add(ANA, 1001); // Raul
    ctx.blockStore.add(ANA, 1002); // Tiago
  };
  addMembers();
  seed();
  // The members come back before the other modules reseed (their pictures); the follows after the store's reset.
  ctx.onReset.unshift(addMembers);
  ctx.onReset.push(seed);

  const lives = () => (Array.isArray(ctx.state.lives) ? ctx.state.lives : []);
  const videos = () => (Array.isArray(ctx.state.videos) ? ctx.state.videos : []);
  const liveIdOf = (u) => {
    const l = lives().find((x) => x.status === 'LIVE' && x.streamer && key(x.streamer.id) === key(u.id));
    return l ? key(l.id) : null;
  };
  const blocked = (a, b) => (ctx.isBlocked ? ctx.isBlocked(a, b) : false);
  const rowOf = (viewer, u) => ({
    ...ctx.publicUser(u),
    followers: ctx.followersOf ? ctx.followersOf(u) : Number(u.followers) || 0,
    videos: videos().filter((v) => key(v.authorId) === key(u.id)).length,
    isStreamer: u.isStreamer === true,
    isMe: key(u.id) === key(viewer.id),
    isFollowing: ctx.isFollowing ? ctx.isFollowing(viewer.id, u.id) : false,
    isBlocked: blocked(viewer.id, u.id),
    liveId: liveIdOf(u),
  });
  const pageOf = (req, list) => {
    const page = Math.max(1, parseInt(req.query.page, 10) || 1);
    return list.slice((page - 1) * PAGE, page * PAGE);
  };
  // Blocking is mutual: whoever blocked the viewer is not listed to them.
  const visible = (viewer) => (u) => !blocked(u.id, viewer.id);

  app.get('/user/search', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const q = String(req.query.q || '').trim().toLowerCase().replace(/^@/, '');
    let list = ctx.users().filter(visible(user));
    if (q) {
      list = list.filter((u) => String(u.nickname || '').toLowerCase().includes(q)
        || String(u.username || '').toLowerCase().includes(q));
    } else {
      list = list
        .filter((u) => key(u.id) !== key(user.id) && !blocked(user.id, u.id) && !ctx.isFollowing(user.id, u.id))
        .sort((a, b) => (b.isStreamer === true) - (a.isStreamer === true));
    }
    res.json({ rows: pageOf(req, list).map((u) => rowOf(user, u)) });
  });

  const listOf = (which) => (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const owner = ctx.userById(req.params.id);
    if (!owner) return ctx.fail(res, 404, 'Perfil não encontrado.');
    const ids = which === 'followers' ? ctx.followStore.to(owner.id) : ctx.followStore.of(owner.id);
    const list = ids.map((id) => ctx.userById(id)).filter(Boolean).filter(visible(user));
    res.json({ rows: pageOf(req, list).map((u) => rowOf(user, u)) });
  };
  app.get('/user/:id/followers', listOf('followers'));
  app.get('/user/:id/following', listOf('following'));

  const blockedList = (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const rows = ctx.blockStore.of(user.id).map((id) => ctx.userById(id)).filter(Boolean)
      .map((u) => ({ id: key(u.id), nickname: u.nickname, username: u.username, pictureUrl: u.pictureUrl }));
    res.json({ rows });
  };
  app.get('/user/blocked', blockedList);
};
