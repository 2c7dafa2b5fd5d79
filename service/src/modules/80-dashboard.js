'use strict';
// The statistics of the panels: the overviews of the platform and of an agency, and the finance figures of the
// platform, an agency and a streamer, per period (from/to, local dates). A seeded year of daily history plus
// the gifts of this run; "now" from the lives on air. Platform paths are for administrators, an agency's for
// the people who may see that agency.
const DAY = 86400000;
const MAX_DAYS = 366;

exports.register = (ctx) => {
  const { app } = ctx;
  let runGifts = []; // {day, coins, valueCentavos, userId, toId, giftId, agencyId}
  ctx.onReset.push(() => { runGifts = []; });

  const pad = (n) => String(n).padStart(2, '0');
  const dayText = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
  const today = () => dayText(new Date());
  // A fixed pseudo-random number in 0..1 for a day and a salt, so the history is the same on every run.
  const noise = (day, salt) => {
    let h = 2166136261;
    for (const ch of `${day}:${salt}`) h = Math.imul(h ^ ch.charCodeAt(0), 16777619);
    return ((h >>> 0) % 10000) / 10000;
  };
  const agencyOfStreamer = (id) => (ctx.agencies ? ctx.agencies.list() : [])
    .find((a) => a.status === 'APPROVED' && Array.isArray(a.streamers) && a.streamers.map(String).includes(String(id)));
  const pct = (a, key, fallback) => (a && Number.isFinite(a[key]) ? a[key] : fallback);

  // The seeded gifts of one day: [{streamerId, gifterId, giftId, quantity, coins, valueCentavos}].
  const STREAMERS = [2, 5, 6, 7];
  const GIFTERS = [1, 3, 6, 7, 8];
  const giftsOfDay = (day) => {
    const out = [];
    const gifts = ctx.state.gifts || [];
    if (!gifts.length) return out;
    const n = Math.floor(noise(day, 'n') * 6);
    for (let i = 0; i < n; i++) {
      const gift = gifts[Math.floor(noise(day, `g${i}`) * gifts.length)];
      const quantity = 1 + Math.floor(noise(day, `q${i}`) * 20);
      const coins = (gift.coins || 1) * quantity;
      out.push({
        streamerId: STREAMERS[Math.floor(noise(day, `s${i}`) * STREAMERS.length)],
        gifterId: GIFTERS[Math.floor(noise(day, `u${i}`) * GIFTERS.length)],
        giftId: gift.id, quantity, coins, valueCentavos: coins * 5,
      });
    }
    return out.concat(runGifts.filter((g) => g.day === day));
  };
  const PROVIDERS = ['GOOGLE', 'APPLE', 'EFI'];
  const purchasesOfDay = (day) => PROVIDERS.map((provider) => {
    const count = Math.floor(noise(day, `p${provider}`) * 4);
    const refunded = noise(day, `r${provider}`) < 0.08 ? 1 : 0;
    const price = 990 + Math.floor(noise(day, `v${provider}`) * 4) * 1000;
    return { provider, count, refunded, priceCentavos: count * price, refundedCentavos: refunded * price };
  });

  ctx.onGift.push(({ live, gift, user, to }) => {
    const streamerId = (to && to.id) || (live && live.streamer && live.streamer.id);
    const coins = Number(gift && gift.coins) || 0;
    runGifts.push({ day: today(), streamerId, gifterId: user && user.id, giftId: gift && gift.id, quantity: 1,
      coins, valueCentavos: coins * 5 });
  });

  // The calendar dates from..to (both included), or an error text.
  const periodOf = (req) => {
    const re = /^\d{4}-\d{2}-\d{2}$/;
    const from = String(req.query.from || '');
    const to = String(req.query.to || '');
    if (!re.test(from) || !re.test(to)) return { error: 'Período inválido.' };
    const a = Date.parse(`${from}T12:00:00Z`);
    const b = Date.parse(`${to}T12:00:00Z`);
    if (!Number.isFinite(a) || !Number.isFinite(b) || b < a) return { error: 'Período inválido.' };
    const n = Math.round((b - a) / DAY) + 1;
    if (n > MAX_DAYS) return { error: 'Período longo demais.' };
    const days = [];
    for (let i = 0; i < n; i++) days.push(new Date(a + i * DAY).toISOString().slice(0, 10));
    return { days };
  };

  const split = (streamerId) => {
    const a = agencyOfStreamer(streamerId);
    const streamer = pct(a, 'streamerPercent', 60);
    const agency = a ? pct(a, 'agencyPercent', 20) : 0;
    return { agency: a, streamer, agencyShare: agency, platform: 100 - streamer - agency };
  };
  const user = (id) => { const u = ctx.userById(id); return u ? ctx.publicUser(u) : null; };
  const liveOfStreamer = (id) => (ctx.state.lives || []).find((l) => l.status === 'LIVE' && l.streamer && String(l.streamer.id) === String(id));
  const agencyBrief = (a) => (a ? { id: a.id, tradeName: a.tradeName, logoUrl: a.logoUrl || '' } : null);

  const nowOf = (filter) => {
    const rows = (ctx.state.lives || []).filter((l) => l.status === 'LIVE' && l.streamer && filter(l.streamer.id)).map((l) => {
      const a = agencyOfStreamer(l.streamer.id);
      return { id: l.id, streamer: l.streamer, agency: a ? { tradeName: a.tradeName } : null, startedAt: l.startedAt,
        inBattle: l.inBattle === true, viewers: l.viewers || 0, giftCoins: l.giftCoins || 0 };
    });
    return { lives: rows.length, battles: rows.filter((r) => r.inBattle).length,
      viewers: rows.reduce((s, r) => s + r.viewers, 0), rows };
  };

  // Gifts, tops and the series of a period, for the streamers that pass the filter.
  const giftFigures = (days, filter, shareOf) => {
    const byStreamer = new Map();
    const byGifter = new Map();
    const byGift = new Map();
    const byAgency = new Map();
    const series = [];
    let count = 0; let coins = 0; let value = 0; let platform = 0; let agencyCentavos = 0; let streamerCentavos = 0;
    for (const day of days) {
      let total = 0;
      for (const g of giftsOfDay(day)) {
        if (!filter(g.streamerId)) continue;
        const s = split(g.streamerId);
        count += g.quantity; coins += g.coins; value += g.valueCentavos;
        const p = Math.floor(g.valueCentavos * s.platform / 100);
        const ag = Math.floor(g.valueCentavos * s.agencyShare / 100);
        const st = Math.floor(g.valueCentavos * s.streamer / 100);
        platform += p; agencyCentavos += ag; streamerCentavos += st;
        total += shareOf({ platform: p, agency: ag, streamer: st });
        const add = (map, key, make, fn) => { if (!map.has(key)) map.set(key, make()); fn(map.get(key)); };
        add(byStreamer, g.streamerId, () => ({ id: g.streamerId, gifts: 0, coins: 0, valueCentavos: 0, agencyCentavos: 0 }),
          (r) => { r.gifts += g.quantity; r.coins += g.coins; r.valueCentavos += g.valueCentavos; r.agencyCentavos += ag; });
        add(byGifter, g.gifterId, () => ({ id: g.gifterId, gifts: 0, coins: 0, valueCentavos: 0 }),
          (r) => { r.gifts += g.quantity; r.coins += g.coins; r.valueCentavos += g.valueCentavos; });
        add(byGift, g.giftId, () => ({ id: g.giftId, quantity: 0, coins: 0 }), (r) => { r.quantity += g.quantity; r.coins += g.coins; });
        if (s.agency) {
          add(byAgency, s.agency.id, () => ({ agency: s.agency, coins: 0, valueCentavos: 0, agencyCentavos: 0 }),
            (r) => { r.coins += g.coins; r.valueCentavos += g.valueCentavos; r.agencyCentavos += ag; });
        }
      }
      series.push({ day, total });
    }
    const best = (map) => [...map.values()].sort((x, y) => y.coins - x.coins).slice(0, 10);
    const gifters = new Set([...byGifter.keys()]).size;
    return { count, coins, value, platform, agencyCentavos, streamerCentavos, gifters, series, byStreamer, byAgency,
      topStreamers: best(byStreamer).map((r) => {
        const live = liveOfStreamer(r.id);
        const a = agencyOfStreamer(r.id);
        return { user: user(r.id), liveId: live ? live.id : undefined, agency: a ? { tradeName: a.tradeName } : null,
          gifts: r.gifts, coins: r.coins, valueCentavos: r.valueCentavos };
      }),
      topGifters: best(byGifter).map((r) => ({ user: user(r.id), gifts: r.gifts, coins: r.coins, valueCentavos: r.valueCentavos })),
      topGifts: best(byGift).map((r) => {
        const gift = (ctx.state.gifts || []).find((x) => String(x.id) === String(r.id));
        return { gift: gift ? { name: gift.name, imageUrl: ctx.fxUrl ? ctx.fxUrl(gift.imageUrl) : gift.imageUrl } : null,
          quantity: r.quantity, coins: r.coins };
      }),
      topAgencies: best(byAgency).map((r) => ({ agency: agencyBrief(r.agency),
        streamers: (r.agency.streamers || []).length, agencyCentavos: r.agencyCentavos, coins: r.coins, valueCentavos: r.valueCentavos })),
    };
  };
  const movementOf = (days, filter) => {
    let lives = 0; let seconds = 0; let peak = 0; const live = new Set();
    for (const day of days) {
      for (const id of STREAMERS) {
        if (!filter(id) || noise(day, `l${id}`) < 0.5) continue;
        lives += 1; live.add(id);
        seconds += 1800 + Math.floor(noise(day, `t${id}`) * 10800);
        peak = Math.max(peak, 20 + Math.floor(noise(day, `w${id}`) * 1500));
      }
    }
    return { lives, liveSeconds: seconds, streamersLive: live.size, peakViewers: peak };
  };
  const purchaseFigures = (days) => {
    const rows = new Map();
    let sold = 0; let purchases = 0;
    for (const day of days) {
      for (const p of purchasesOfDay(day)) {
        const paid = rows.get(`${p.provider}:PAID`) || { provider: p.provider, status: 'PAID', count: 0, priceCentavos: 0 };
        paid.count += p.count; paid.priceCentavos += p.priceCentavos; rows.set(`${p.provider}:PAID`, paid);
        sold += p.priceCentavos; purchases += p.count;
        if (p.refunded) {
          const r = rows.get(`${p.provider}:REFUNDED`) || { provider: p.provider, status: 'REFUNDED', count: 0, priceCentavos: 0 };
          r.count += p.refunded; r.priceCentavos += p.refundedCentavos; rows.set(`${p.provider}:REFUNDED`, r);
        }
      }
    }
    return { rows: [...rows.values()].filter((r) => r.count > 0), sold, purchases, buyers: Math.ceil(purchases * 0.7) };
  };
  const usersNew = (days) => days.reduce((s, d) => s + Math.floor(noise(d, 'users') * 5), 0);
  const pending = () => ({ amountCentavos: 250000, count: 3 });
  const liabilities = () => ({ coinsCentavos: 184322150, streamerEarningCentavos: 2480033190, agencyEarningCentavos: 96401275 });
  const sendPeriod = (req, res) => {
    const p = periodOf(req);
    if (p.error) { ctx.fail(res, 400, p.error); return undefined; }
    return p.days;
  };
  const all = () => true;

  app.get('/dashboard/overview', (req, res) => {
    if (!ctx.requireAdmin(req, res)) return;
    const days = sendPeriod(req, res);
    if (!days) return;
    const g = giftFigures(days, all, (s) => s.platform);
    const p = purchaseFigures(days);
    const users = ctx.users();
    const agencies = (ctx.agencies ? ctx.agencies.list() : []).filter((a) => a.status === 'APPROVED');
    res.json({
      now: nowOf(all),
      money: { soldCentavos: p.sold, purchases: p.purchases, buyers: p.buyers, platformCentavos: g.platform,
        withdrawalsPending: pending(), platformBalanceCentavos: 3187655210, liabilities: liabilities() },
      gifts: { count: g.count, coins: g.coins, valueCentavos: g.value, gifters: g.gifters },
      movement: { ...movementOf(days, all), reportsOpen: 2, usersNew: usersNew(days), users: users.length + 1200,
        usersActive: 300 + days.length * 3, streamers: STREAMERS.length, agencies: agencies.length,
        videos: days.reduce((s, d) => s + Math.floor(noise(d, 'videos') * 4), 0) },
      top: { streamers: g.topStreamers, gifters: g.topGifters, gifts: g.topGifts, agencies: g.topAgencies,
        agenciesBySize: agencies.map((a) => ({ agency: agencyBrief(a), streamers: (a.streamers || []).length }))
          .sort((x, y) => y.streamers - x.streamers) },
      series: g.series,
    });
  });

  const needAgency = (req, res) => {
    const me = ctx.requireUser(req, res);
    if (!me) return undefined;
    const a = ctx.agencies && ctx.agencies.byId(req.params.id);
    if (!a) { ctx.fail(res, 404, 'Agência não encontrada.'); return undefined; }
    if (!ctx.agencies.canSee(a, me)) { ctx.fail(res, 403, 'Sem acesso a esta agência.'); return undefined; }
    return { a, me };
  };
  const inAgency = (a) => (id) => (a.streamers || []).map(String).includes(String(id));
  const agencyBalance = (a) => 120000 + Number(a.id || 0) * 7;

  app.get('/dashboard/agency/:id/overview', (req, res) => {
    const found = needAgency(req, res);
    if (!found) return;
    const days = sendPeriod(req, res);
    if (!days) return;
    const { a, me } = found;
    const g = giftFigures(days, inAgency(a), (s) => s.agency);
    const out = {
      now: nowOf(inAgency(a)),
      gifts: { count: g.count, coins: g.coins, valueCentavos: g.value, gifters: g.gifters, agencyCentavos: g.agencyCentavos },
      movement: { ...movementOf(days, inAgency(a)), streamers: (a.streamers || []).length, invites: (a.invites || []).length },
      top: { streamers: g.topStreamers, gifters: g.topGifters, gifts: g.topGifts },
      series: g.series,
    };
    if (ctx.agencies.canEdit(a, me)) out.money = { balanceCentavos: agencyBalance(a) };
    res.json(out);
  });

  app.get('/dashboard/agency/:id', (req, res) => {
    const found = needAgency(req, res);
    if (!found) return;
    const days = sendPeriod(req, res);
    if (!days) return;
    const { a } = found;
    const g = giftFigures(days, inAgency(a), (s) => s.agency);
    res.json({
      agencyEarningCentavos: g.agencyCentavos, balanceCentavos: agencyBalance(a), streamersEarningCentavos: g.streamerCentavos,
      gifts: g.count, series: g.series,
      streamers: (a.streamers || []).map((id) => {
        // Streamers of the demo roster have no account: their card still names them.
        const u = ctx.userById(id) || ctx.agencies.rosterCard(id) || {};
        const r = g.byStreamer.get(Number(id)) || g.byStreamer.get(id) || { gifts: 0, coins: 0, agencyCentavos: 0 };
        return { nickname: u.nickname, pictureUrl: u.pictureUrl || '', gifts: r.gifts, coins: r.coins, agencyCentavos: r.agencyCentavos };
      }),
    });
  });

  app.get('/dashboard/platform', (req, res) => {
    if (!ctx.requireAdmin(req, res)) return;
    const days = sendPeriod(req, res);
    if (!days) return;
    const g = giftFigures(days, all, (s) => s.platform);
    const p = purchaseFigures(days);
    res.json({
      purchases: p.rows,
      gifts: { valueCentavos: g.value, count: g.count, platformCentavos: g.platform },
      platformBalanceCentavos: 3187655210, withdrawalsPending: pending(),
      users: { total: ctx.users().length + 1200, new: usersNew(days), streamers: STREAMERS.length,
        agencies: (ctx.agencies ? ctx.agencies.list() : []).filter((a) => a.status === 'APPROVED').length },
      liabilities: liabilities(),
      series: g.series,
    });
  });

  app.get('/dashboard/streamer', (req, res) => {
    const me = ctx.requireUser(req, res);
    if (!me) return;
    const days = sendPeriod(req, res);
    if (!days) return;
    const mine = (id) => String(id) === String(me.id);
    const g = giftFigures(days, mine, (s) => s.streamer);
    res.json({
      earningCentavos: g.streamerCentavos, balanceCentavos: 45678 + Number(me.id) * 100, gifts: g.count, coins: g.coins,
      supporters: g.gifters, series: g.series,
      topSupporters: g.topGifters.map((r) => ({ user: r.user ? { nickname: r.user.nickname, pictureUrl: r.user.pictureUrl } : null, coins: r.coins })),
    });
  });
};
