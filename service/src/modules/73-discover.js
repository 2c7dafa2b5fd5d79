'use strict';
// Discovery: the members and lives near a position (GET /user/nearby), the member's stored position
// (PUT /user/nearby/location, at most two decimals), the coin rankings of the day and the week (GET /ranking),
// and listed-only lives for paging the live grid.
exports.register = (ctx) => {
  const { app } = ctx;
  const key = (id) => String(id);
  const lives = () => (Array.isArray(ctx.state.lives) ? ctx.state.lives : []);
  const PAGE = 20;

  // Where the seeded members were last seen (around São Paulo's centre); Mel hides herself from nearby lists.
  const SEEDED = {
    1: [-23.55, -46.63], 2: [-23.556, -46.636], 3: [-23.63, -46.7], 4: [-23.54, -46.625],
    5: [-23.57, -46.645], 6: [-23.6, -46.66], 7: [-23.552, -46.632], 8: [-23.52, -46.6],
  };
  // Coins of the seeded ranking before any gift of the run: [streamers, gifters] by period.
  const SEEDED_COINS = {
    day: { streamers: { 5: 12400, 2: 8800, 6: 3100 }, gifters: { 1: 5200, 4: 1200, 3: 800 } },
    week: { streamers: { 5: 64100, 2: 51000, 6: 22300, 7: 9100 }, gifters: { 1: 31800, 3: 9900, 4: 4200, 8: 60 } },
  };

  let positions = new Map(); // userId -> {latitude, longitude}
  let extraLives = [];
  let gifts = { day: { streamers: new Map(), gifters: new Map() }, week: { streamers: new Map(), gifters: new Map() } };
  const reset = () => {
    positions = new Map(Object.entries(SEEDED).map(([id, [latitude, longitude]]) => [id, { latitude, longitude }]));
    extraLives = [];
    gifts = { day: { streamers: new Map(), gifters: new Map() }, week: { streamers: new Map(), gifters: new Map() } };
  };
  reset();
  ctx.onReset.push(reset);
  ctx.moreLives = () => extraLives;

  const add = (map, id, coins) => map.set(key(id), (map.get(key(id)) || 0) + coins);
  (ctx.onGift = ctx.onGift || []).push(({ live, gift, user, to }) => {
    const coins = Number(gift && gift.coins) || 0;
    const streamer = to || (live && live.streamer);
    for (const period of ['day', 'week']) {
      if (streamer) add(gifts[period].streamers, streamer.id, coins);
      if (user) add(gifts[period].gifters, user.id, coins);
    }
  });

  // At most two digits after the point, as the client must round them.
  const twoDecimals = (v) => typeof v === 'number' && Number.isFinite(v) && Math.abs(Math.round(v * 100) - v * 100) < 1e-6;
  const km = (a, b) => {
    const rad = (d) => (d * Math.PI) / 180;
    const dLat = rad(b.latitude - a.latitude);
    const dLon = rad(b.longitude - a.longitude);
    const h = Math.sin(dLat / 2) ** 2 + Math.cos(rad(a.latitude)) * Math.cos(rad(b.latitude)) * Math.sin(dLon / 2) ** 2;
    return 6371 * 2 * Math.asin(Math.min(1, Math.sqrt(h)));
  };
  const liveNowOf = (u) => lives().find((l) => l.status === 'LIVE' && l.streamer && key(l.streamer.id) === key(u.id));

  app.put('/user/nearby/location', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const { latitude, longitude } = req.json || {};
    if (!twoDecimals(latitude) || !twoDecimals(longitude) || Math.abs(latitude) > 90 || Math.abs(longitude) > 180)
      return ctx.fail(res, 400, 'Posição inválida.');
    positions.set(key(user.id), { latitude, longitude });
    res.json({});
  });

  app.get('/user/nearby', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const lat = Number(req.query.latitude);
    const lon = Number(req.query.longitude);
    const given = req.query.latitude !== undefined && req.query.longitude !== undefined && Number.isFinite(lat) && Number.isFinite(lon);
    const here = given ? { latitude: lat, longitude: lon } : positions.get(key(user.id));
    const page = Math.max(parseInt(req.query.page, 10) || 1, 1);
    const near = (u) => u.nearbyVisible !== false && positions.has(key(u.id));
    const distance = (u) => (here ? Math.round(km(here, positions.get(key(u.id))) * 10) / 10 : null);
    const people = ctx.users()
      .filter((u) => key(u.id) !== key(user.id) && near(u))
      .filter((u) => !(ctx.isBlocked && (ctx.isBlocked(user.id, u.id) || ctx.isBlocked(u.id, user.id))))
      .map((u) => {
        const live = liveNowOf(u);
        return {
          ...ctx.publicUser(u),
          followers: Number(u.followers) || 0,
          videos: Number(u.videos) || 0,
          isStreamer: u.isStreamer === true,
          isFollowing: ctx.isFollowing ? ctx.isFollowing(user.id, u.id) : false,
          liveId: live ? key(live.id) : null,
          distanceKm: distance(u),
        };
      })
      .sort((a, b) => (a.distanceKm ?? 1e9) - (b.distanceKm ?? 1e9));
    const nearLives = page > 1 ? [] : lives()
      .filter((l) => l.status === 'LIVE' && l.streamer && near(ctx.userById(l.streamer.id) || {}))
      .map((l) => ({ ...l, distanceKm: distance(l.streamer) }))
      .sort((a, b) => (a.distanceKm ?? 1e9) - (b.distanceKm ?? 1e9));
    res.json({ people: people.slice((page - 1) * PAGE, page * PAGE), lives: nearLives, visible: user.nearbyVisible !== false });
  });

  app.get('/ranking', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const type = req.query.type;
    const period = req.query.period;
    if (!['streamers', 'gifters'].includes(type) || !['day', 'week'].includes(period))
      return ctx.fail(res, 400, 'Ranking inválido.');
    const totals = new Map(Object.entries(SEEDED_COINS[period][type]).map(([id, c]) => [key(id), c]));
    for (const [id, c] of gifts[period][type]) totals.set(id, (totals.get(id) || 0) + c);
    const rows = [...totals.entries()]
      .map(([id, coins]) => ({ u: ctx.userById(id), coins }))
      .filter((r) => r.u && r.coins > 0)
      .sort((a, b) => b.coins - a.coins)
      .slice(0, 50)
      .map((r, i) => {
        const live = type === 'streamers' || r.u.isStreamer ? liveNowOf(r.u) : null;
        return { position: i + 1, user: ctx.publicUser(r.u), coins: r.coins, liveId: live ? key(live.id) : null };
      });
    const mine = rows.find((r) => key(r.user.id) === key(user.id));
    res.json(mine ? { rows, me: { position: mine.position, coins: mine.coins } } : { rows });
  });

  // Test control.
  const router = ctx.control && ctx.control.router;
  if (!router) return;
  // {count, viewers}: that many lives on air that exist only in the listing (no picture is published),
  // watched by fewer than the seeded ones so they come after them.
  router.post('/discover/lives', (req, res) => {
    const b = req.json || {};
    const count = Math.min(Math.max(Number(b.count) || 0, 0), 500);
    const streamers = ctx.users().filter((u) => u.isStreamer === true);
    for (let i = 0; i < count; ++i) {
      const n = extraLives.length + 1;
      const s = streamers[n % streamers.length];
      extraLives.push({
        id: 9100 + n, status: 'LIVE', title: `Live da lista ${n}`, viewers: Math.max((Number(b.viewers) || 60) - n, 0),
        shareUrl: `https://zomly.com.br/live/${9100 + n}`, streamer: ctx.publicUser(s),
      });
    }
    res.json({ count: extraLives.length });
  });
  router.get('/discover/positions', (_req, res) => res.json(Object.fromEntries(positions)));
};
