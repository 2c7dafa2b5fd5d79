'use strict';
// Battles and lives together between studios: the available opponents, invitations of one to three other
// lives (picked by name or drawn from the other lives on air), answers, start and rematch requests, the
// scoring time with gifts raising the scores, the result and leaving. Every change reaches each member
// live's room as "live:battle"; invitations, requests and their answers reach the streamers' sockets as
// "battle:invite", "battle:request" and "battle:update".
//
// Two demo streamers (Luna and Rafa) answer by themselves a few seconds after an invitation or a start
// request made through the REST calls reaches them; battles pushed by test control are left alone.
//
// Control: POST /__control/battle/config {autoAccept: [user ids], acceptMs, seconds, resultMs};
// POST /__control/battle/finish {id} ends the scoring time now; GET /__control/battle/state;
// POST /__control/streamer/battle {userId, event, payload} sends a battle event to a member's socket and
// remembers the battle it carries.

const DEFAULTS = { autoAccept: ['5', '6'], acceptMs: 3000, seconds: 300, resultMs: 15000 };

exports.register = (ctx) => {
  const { app, io } = ctx;
  let battles = new Map(); // battle id (text) -> record
  let timers = new Map();  // battle id -> [timeouts]
  let gifters = new Map(); // battle id -> live id -> user id -> {user, coins}
  let nextBattle = 700;
  let config = { ...DEFAULTS };

  const clearTimers = (id) => {
    for (const t of timers.get(String(id)) || []) clearTimeout(t);
    timers.delete(String(id));
  };
  const later = (id, ms, fn) => {
    const t = setTimeout(() => {
      const list = timers.get(String(id)) || [];
      timers.set(String(id), list.filter((x) => x !== t));
      fn();
    }, ms);
    if (!timers.has(String(id))) timers.set(String(id), []);
    timers.get(String(id)).push(t);
  };
  ctx.onReset.push(() => {
    for (const id of [...timers.keys()]) clearTimers(id);
    battles = new Map();
    gifters = new Map();
    nextBattle = 700;
    config = { ...DEFAULTS };
  });
  ctx.battleRecords = () => battles;

  const key = (id) => String(id);
  const lives = () => (Array.isArray(ctx.state.lives) ? ctx.state.lives : []);
  const onAir = () => lives().filter((l) => l && l.status !== 'ENDED' && l.streamer);
  const liveOf = (userId) => onAir().filter((l) => key(l.streamer.id) === key(userId)).pop();
  const socketsOf = (userId) => [...io.of('/').sockets.values()].filter((s) => s.data.user && key(s.data.user.id) === key(userId));
  const emitTo = (userId, event, payload) => { for (const s of socketsOf(userId)) s.emit(event, payload); };
  const nowIso = () => new Date().toISOString();
  const copy = (o) => JSON.parse(JSON.stringify(o));
  const accepted = (b) => (b.members || []).filter((m) => m && m.status === 'ACCEPTED');
  const stack = app.router.stack;
  const firstLayer = stack.length;

  // Every accepted member's room hears the new record; `gone` lives hear that they are out.
  const broadcast = (battle, gone = []) => {
    const record = copy(battle);
    record.now = nowIso();
    for (const m of accepted(battle)) io.to(`live:${m.liveId}`).emit('live:battle', { liveId: key(m.liveId), battle: record });
    for (const liveId of gone) io.to(`live:${liveId}`).emit('live:battle', { liveId: key(liveId) });
  };
  const tellOthers = (battle, userId, event, payload) => {
    for (const m of battle.members || []) {
      if (m && m.streamer && key(m.streamer.id) !== key(userId) && m.status !== 'DECLINED' && m.status !== 'EXPIRED') {
        emitTo(m.streamer.id, event, payload);
      }
    }
  };
  const busyLiveIds = (except) => {
    const out = new Set();
    for (const b of battles.values()) {
      if (except && key(b.id) === key(except.id)) continue;
      if (['INVITED', 'ACTIVE', 'RESULT', 'CONNECTED', 'TOGETHER'].includes(b.status)) {
        for (const m of b.members || []) if (m.status === 'ACCEPTED' || m.status === 'INVITED') out.add(key(m.liveId));
      }
    }
    return out;
  };

  // The member of the request acts for the live it streams now (or, for a battle pushed by a test, by
  // its streamer id).
  const battleOf = (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return {};
    const battle = battles.get(req.params.id);
    // A battle this module never saw (pushed by another test helper) is accepted as is.
    if (!battle) { res.json({}); return {}; }
    const live = liveOf(user.id);
    const member = (battle.members || []).find((m) => (live && key(m.liveId) === key(live.id)))
      || (battle.members || []).find((m) => m.streamer && key(m.streamer.id) === key(user.id));
    if (!member) { ctx.fail(res, 403, 'Sua live não está nesta batalha.'); return {}; }
    return { user, battle, member };
  };

  // The scoring time.
  const startScoring = (battle, kind, teams) => {
    clearTimers(battle.id);
    battle.kind = kind === 'TEAMS' ? 'TEAMS' : 'SOLO';
    if (battle.kind === 'TEAMS' && teams && typeof teams === 'object') {
      for (const m of battle.members) if (teams[key(m.liveId)] !== undefined) m.team = Number(teams[key(m.liveId)]) === 0 ? 0 : 1;
    }
    battle.status = 'ACTIVE';
    delete battle.request;
    delete battle.winner;
    delete battle.closesAt;
    const seconds = Number(battle.seconds) || config.seconds;
    battle.seconds = seconds;
    battle.endsAt = new Date(Date.now() + seconds * 1000).toISOString();
    for (const m of battle.members) { m.score = 0; delete m.place; delete m.mvp; m.top = []; }
    battle.teams = battle.kind === 'TEAMS' ? [{ team: 0, score: 0 }, { team: 1, score: 0 }] : [];
    gifters.set(key(battle.id), new Map());
    later(battle.id, seconds * 1000, () => { if (battle.status === 'ACTIVE') { finish(battle); broadcast(battle); } });
  };
  const finish = (battle) => {
    clearTimers(battle.id);
    const inBattle = accepted(battle);
    battle.status = 'RESULT';
    if (battle.kind === 'TEAMS') {
      const [a, b] = [0, 1].map((t) => inBattle.filter((m) => m.team === t).reduce((s, m) => s + (m.score || 0), 0));
      battle.teams = [{ team: 0, score: a }, { team: 1, score: b }];
      for (const m of inBattle) m.place = a === b || (m.team === 0) === (a > b) ? 1 : 2;
      battle.winner = a === b ? 'TIE' : (a > b ? 0 : 1);
    } else {
      const best = Math.max(...inBattle.map((m) => m.score || 0), 0);
      for (const m of inBattle) m.place = 1 + inBattle.filter((o) => (o.score || 0) > (m.score || 0)).length;
      const winners = inBattle.filter((m) => (m.score || 0) === best);
      battle.winner = winners.length === 1 ? winners[0].liveId : 'TIE';
    }
    battle.closesAt = new Date(Date.now() + config.resultMs).toISOString();
    later(battle.id, config.resultMs, () => { if (battle.status === 'RESULT') { clearResult(battle); broadcast(battle); } });
  };
  // The result leaves the screen; the lives stay connected and the winner makes the next start a rematch.
  const clearResult = (battle) => {
    clearTimers(battle.id);
    battle.status = battle.mode === 'TOGETHER' ? 'TOGETHER' : 'CONNECTED';
    delete battle.endsAt;
    delete battle.closesAt;
  };
  // Everyone answered yes: lives together connect without a score, a battle starts scoring.
  const connectIfReady = (battle) => {
    const size = Number(battle.size) || 2;
    if (battle.status !== 'INVITED' || accepted(battle).length < size) return false;
    if (battle.mode === 'TOGETHER') battle.status = 'TOGETHER';
    else startScoring(battle, battle.kind);
    return true;
  };

  const accept = (battle, member) => {
    member.status = 'ACCEPTED';
    const connected = connectIfReady(battle);
    tellOthers(battle, member.streamer && member.streamer.id, 'battle:update', { battle: copy(battle) });
    if (connected) broadcast(battle);
  };
  // A demo streamer of the invited seat answers by itself.
  const autoAccept = (battle, member) => {
    if (!member.streamer || !config.autoAccept.map(key).includes(key(member.streamer.id))) return;
    const liveId = key(member.liveId);
    later(battle.id, config.acceptMs, () => {
      const now = battles.get(key(battle.id));
      const m = now && (now.members || []).find((x) => key(x.liveId) === liveId);
      if (now && m && now.status === 'INVITED' && m.status === 'INVITED') accept(now, m);
    });
  };
  const autoReady = (battle, askedBy) => {
    for (const m of accepted(battle)) {
      if (key(m.liveId) === key(askedBy) || !m.streamer || !config.autoAccept.map(key).includes(key(m.streamer.id))) continue;
      const liveId = key(m.liveId);
      later(battle.id, config.acceptMs, () => {
        const now = battles.get(key(battle.id));
        if (now && now.request && now.status !== 'ACTIVE') markReady(now, liveId);
      });
    }
  };
  const markReady = (battle, liveId) => {
    const ready = Array.isArray(battle.request.ready) ? battle.request.ready : [];
    if (!ready.map(key).includes(key(liveId))) ready.push(liveId);
    battle.request.ready = ready;
    if (accepted(battle).every((m) => ready.map(key).includes(key(m.liveId)))) {
      startScoring(battle, battle.request.kind, battle.request.teams);
    }
    broadcast(battle);
  };

  app.get('/live/battle/opponents', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const busy = busyLiveIds();
    const rows = onAir().filter((l) => key(l.streamer.id) !== key(user.id) && !busy.has(key(l.id)))
      .map((l) => ({ streamer: l.streamer, viewers: Number(l.viewers) || 0, following: false }));
    res.json({ rows });
  });

  // {LiveId, mode, StreamerId | random: true} for one live, or {LiveId, mode, kind, invites: [{StreamerId |
  // random: true, team}]} for one to three.
  app.post('/live/battle', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const b = req.json || {};
    const given = lives().find((l) => key(l.id) === key(b.LiveId));
    if (given && (!given.streamer || key(given.streamer.id) !== key(user.id))) return ctx.fail(res, 403, 'Esta live não é sua.');
    const own = given && given.status !== 'ENDED' ? given : liveOf(user.id);
    if (!own) return ctx.fail(res, 400, 'Entre ao vivo para chamar outra live.');
    const single = !Array.isArray(b.invites);
    const invites = single ? [b.random === true ? { random: true } : { StreamerId: b.StreamerId }] : b.invites;
    if (invites.length < 1 || invites.length > 3 || !invites.every((i) => i && typeof i === 'object')) {
      return ctx.fail(res, 400, 'Escolha de 1 a 3 lives.');
    }
    const kind = !single && b.kind === 'teams' ? 'TEAMS' : 'SOLO';
    const busy = busyLiveIds();
    let free = onAir().filter((l) => key(l.streamer.id) !== key(user.id) && !busy.has(key(l.id)));
    const seats = [];
    for (const inv of invites.filter((i) => i.random !== true)) {
      const live = free.find((l) => key(l.streamer.id) === key(inv.StreamerId));
      if (!live) return ctx.fail(res, 404, 'Essa live não está disponível agora.');
      free = free.filter((l) => l !== live);
      seats.push({ live, team: inv.team });
    }
    for (const inv of invites.filter((i) => i.random === true)) {
      if (!free.length) return ctx.fail(res, 409, 'Não há lives disponíveis para todas as vagas agora.');
      const live = free.splice(Math.floor(Math.random() * free.length), 1)[0];
      seats.push({ live, team: inv.team });
    }
    const battle = {
      id: nextBattle++, status: 'INVITED', mode: b.mode === 'together' ? 'TOGETHER' : 'BATTLE', kind,
      size: seats.length + 1, seconds: config.seconds, host: own.id,
      members: [{ liveId: own.id, slot: 0, status: 'ACCEPTED', streamer: own.streamer, score: 0 }],
    };
    if (kind === 'TEAMS') battle.members[0].team = 0;
    seats.forEach((s, i) => {
      const m = { liveId: s.live.id, slot: i + 1, status: 'INVITED', streamer: s.live.streamer, score: 0 };
      if (kind === 'TEAMS') m.team = Number(s.team) === 0 ? 0 : 1;
      battle.members.push(m);
    });
    battles.set(key(battle.id), battle);
    for (const m of battle.members.slice(1)) {
      emitTo(m.streamer.id, 'battle:invite', { battle: copy(battle) });
      autoAccept(battle, m);
    }
    res.json({ battle: copy(battle) });
  });

  app.post('/live/battle/:id/accept', (req, res) => {
    const { battle, member } = battleOf(req, res);
    if (!battle) return;
    if (battle.status !== 'INVITED' || member.status !== 'INVITED') return ctx.fail(res, 409, 'Este convite não vale mais.');
    accept(battle, member);
    res.json({ battle: copy(battle) });
  });

  app.post('/live/battle/:id/decline', (req, res) => {
    const { user, battle, member } = battleOf(req, res);
    if (!battle) return;
    if (battle.request) {
      const own = key(battle.request.by) === key(member.slot);
      delete battle.request;
      tellOthers(battle, user.id, 'battle:update', { battle: copy(battle), request: own ? 'CANCELED' : 'DECLINED', by: member.liveId });
      broadcast(battle);
      return ctx.ok(res, 'Pronto.', { battle: copy(battle) });
    }
    if (battle.status === 'INVITED') {
      if (key(battle.host) === key(member.liveId)) {
        battle.status = 'CANCELED';
      } else {
        member.status = 'DECLINED';
        // Two lives: the invitation ends. More: the seat waits for the host to call another live.
        if ((Number(battle.size) || 2) <= 2) battle.status = 'DECLINED';
      }
      if (battle.status !== 'INVITED') clearTimers(battle.id);
      tellOthers(battle, user.id, 'battle:update', { battle: copy(battle) });
    }
    ctx.ok(res, 'Pronto.', { battle: copy(battle) });
  });

  // {accept: true} answers the open request; otherwise a new request with the format asked for
  // ({} / {kind: "solo"} / {kind: "teams", teams: {liveId: team}}).
  app.post('/live/battle/:id/start', (req, res) => {
    const { user, battle, member } = battleOf(req, res);
    if (!battle) return;
    const body = req.json || {};
    if (battle.status === 'ACTIVE' || battle.status === 'INVITED') return ctx.fail(res, 409, 'A batalha já está valendo.');
    if (battle.request && body.accept === true) {
      markReady(battle, member.liveId);
      return ctx.ok(res, 'Pronto.', { battle: copy(battle) });
    }
    const teams = body.teams && typeof body.teams === 'object' && !Array.isArray(body.teams) ? body.teams : undefined;
    battle.request = { by: member.slot, kind: body.kind === 'teams' ? 'TEAMS' : 'SOLO', ready: [member.liveId] };
    if (teams) battle.request.teams = teams;
    if (accepted(battle).length <= 1) startScoring(battle, battle.request.kind, teams);
    else {
      tellOthers(battle, user.id, 'battle:request', { battle: copy(battle) });
      autoReady(battle, member.liveId);
    }
    broadcast(battle);
    ctx.ok(res, 'Pronto.', { battle: copy(battle) });
  });

  // While scoring: the result now. While the result shows: off the screen.
  app.post('/live/battle/:id/end', (req, res) => {
    const { battle } = battleOf(req, res);
    if (!battle) return;
    if (battle.status === 'ACTIVE') finish(battle);
    else if (battle.status === 'RESULT') clearResult(battle);
    broadcast(battle);
    ctx.ok(res, 'Pronto.', { battle: copy(battle) });
  });

  app.post('/live/battle/:id/leave', (req, res) => {
    const { battle, member } = battleOf(req, res);
    if (!battle) return;
    member.status = 'LEFT';
    const gone = [member.liveId];
    if (accepted(battle).length < 2) {
      // Nobody left to battle with: every live goes back to normal.
      clearTimers(battle.id);
      battle.status = 'ENDED';
      gone.push(...accepted(battle).map((m) => m.liveId));
      broadcast({ ...battle, members: [] }, gone);
    } else {
      broadcast(battle, gone);
    }
    ctx.ok(res, 'Pronto.', {});
  });

  // The host calls another live into a free seat: {StreamerId | random: true, slot}; a slot that is null
  // takes the first free seat.
  app.post('/live/battle/:id/invite', (req, res) => {
    const { user, battle, member } = battleOf(req, res);
    if (!battle) return;
    if (key(battle.host) !== key(member.liveId)) return ctx.fail(res, 403, 'Só quem criou a batalha chama outra live.');
    if (battle.status !== 'INVITED') return ctx.fail(res, 409, 'Este convite não vale mais.');
    const body = req.json || {};
    const isFree = (m) => m.status !== 'ACCEPTED' && m.status !== 'INVITED';
    const seat = body.slot === null || body.slot === undefined
      ? (battle.members || []).find(isFree)
      : (battle.members || []).find((m) => key(m.slot) === key(body.slot));
    if (!seat || !isFree(seat)) return ctx.fail(res, 409, 'Essa vaga não está livre.');
    const taken = new Set((battle.members || []).filter((m) => !isFree(m)).map((m) => key(m.liveId)));
    const busy = busyLiveIds(battle);
    const free = onAir().filter((l) => key(l.streamer.id) !== key(user.id) && !taken.has(key(l.id)) && !busy.has(key(l.id)));
    const live = body.random === true ? free[Math.floor(Math.random() * free.length)]
      : free.find((l) => key(l.streamer.id) === key(body.StreamerId));
    if (!live) return ctx.fail(res, 404, 'Essa live não está disponível agora.');
    Object.assign(seat, { liveId: live.id, status: 'INVITED', streamer: live.streamer, score: 0 });
    emitTo(live.streamer.id, 'battle:invite', { battle: copy(battle) });
    autoAccept(battle, seat);
    tellOthers(battle, user.id, 'battle:update', { battle: copy(battle) });
    ctx.ok(res, 'Convite enviado.', { battle: copy(battle) });
  });

  // Gifts to a live in a running battle raise its score (and its team's).
  (ctx.onGift = ctx.onGift || []).push(({ live, gift, user }) => {
    const liveId = live.id;
    const coins = Number(gift.coins) || 0;
    for (const battle of battles.values()) {
      if (battle.status !== 'ACTIVE') continue;
      const m = accepted(battle).find((x) => key(x.liveId) === key(liveId));
      if (!m) continue;
      m.score = (Number(m.score) || 0) + coins;
      if (battle.kind === 'TEAMS' && Array.isArray(battle.teams)) {
        const t = battle.teams.find((x) => x.team === m.team);
        if (t) t.score += coins;
      }
      if (user) {
        const byLive = gifters.get(key(battle.id)) || new Map();
        const byUser = byLive.get(key(liveId)) || new Map();
        const row = byUser.get(key(user.id)) || { user: ctx.publicUser(user), coins: 0 };
        row.coins += coins;
        byUser.set(key(user.id), row);
        byLive.set(key(liveId), byUser);
        gifters.set(key(battle.id), byLive);
        m.top = [...byUser.values()].sort((a, b) => b.coins - a.coins).slice(0, 3);
        m.mvp = m.top[0];
      }
      broadcast(battle);
    }
  });

  // The battle a live is in now (accepted, not over), as its rooms last heard it.
  const runningBattleOf = (liveId) => [...battles.values()].find((b) =>
    ['ACTIVE', 'RESULT', 'CONNECTED', 'TOGETHER'].includes(b.status) && accepted(b).some((m) => key(m.liveId) === key(liveId)));
  ctx.battlePartners = (liveId) => {
    const b = runningBattleOf(liveId);
    return b ? accepted(b).map((m) => key(m.liveId)).filter((id) => id !== key(liveId)) : [];
  };
  // A screen that joins a live in a battle gets the battle and the other lives' stages with it.
  (ctx.joinAck = ctx.joinAck || []).push((liveId) => {
    const b = runningBattleOf(liveId);
    if (!b) return {};
    const record = copy(b);
    record.now = nowIso();
    const othersGuests = {};
    if (ctx.guestStage) for (const id of ctx.battlePartners(liveId)) othersGuests[id] = ctx.guestStage.guestRecord(id);
    return { battle: record, othersGuests };
  });

  // "/live/battle" and "/live/battle/..." sit beside "/live/:id" routes registered earlier: these go first.
  const mine = stack.splice(firstLayer);
  const liveById = stack.findIndex((l) => l.route && l.route.path === '/live/:id');
  stack.splice(liveById < 0 ? stack.length : liveById, 0, ...mine);

  if (ctx.opts.control) {
    const router = require('express').Router();
    router.post('/config', (req, res) => {
      const b = req.json || {};
      if (Array.isArray(b.autoAccept)) config.autoAccept = b.autoAccept.map(key);
      for (const k of ['acceptMs', 'seconds', 'resultMs']) if (Number.isFinite(b[k]) && b[k] >= 0) config[k] = b[k];
      res.json({ ok: true, config });
    });
    router.post('/finish', (req, res) => {
      const battle = battles.get(key((req.json || {}).id));
      if (!battle || battle.status !== 'ACTIVE') return res.status(404).json({ ok: false });
      finish(battle);
      broadcast(battle);
      res.json({ ok: true, battle });
    });
    // {lives: [live ids], kind: "SOLO" | "TEAMS", teams: {liveId: team}, mode: "TOGETHER", scores: {liveId: n},
    // status: "RESULT", frozen: [live ids]}: a battle of lives on air that runs at once, as if everyone had
    // accepted; "frozen" lives were taken out for a frozen picture.
    router.post('/demo', (req, res) => {
      const b = req.json || {};
      const ids = (Array.isArray(b.lives) ? b.lives : []).map(key);
      const seats = ids.map((id) => onAir().find((l) => key(l.id) === id));
      if (seats.length < 2 || seats.some((l) => !l)) return res.status(404).json({ ok: false });
      const frozen = new Set((Array.isArray(b.frozen) ? b.frozen : []).map(key));
      // The lives leave whatever battle they were in.
      for (const old of battles.values()) {
        if (!['INVITED', 'ACTIVE', 'RESULT', 'CONNECTED', 'TOGETHER'].includes(old.status)) continue;
        if (!(old.members || []).some((m) => ids.includes(key(m.liveId)))) continue;
        clearTimers(old.id);
        old.status = 'ENDED';
        broadcast({ ...old, members: [] }, accepted(old).map((m) => m.liveId).filter((id) => !ids.includes(key(id))));
      }
      const battle = {
        id: nextBattle++, status: 'INVITED', mode: b.mode === 'TOGETHER' ? 'TOGETHER' : 'BATTLE',
        kind: b.kind === 'TEAMS' ? 'TEAMS' : 'SOLO', size: seats.length - frozen.size, seconds: config.seconds, host: seats[0].id,
        members: seats.map((l, i) => ({ liveId: l.id, slot: i, status: 'ACCEPTED', streamer: l.streamer, score: 0 })),
      };
      // Teams not given: the first live against the rest.
      if (battle.kind === 'TEAMS') battle.members.forEach((m, i) => { m.team = i === 0 ? 0 : 1; });
      battles.set(key(battle.id), battle);
      if (battle.mode === 'TOGETHER') battle.status = 'TOGETHER';
      else startScoring(battle, battle.kind, b.teams && typeof b.teams === 'object' ? b.teams : undefined);
      for (const m of battle.members) {
        const score = b.scores && Number(b.scores[key(m.liveId)]);
        if (Number.isFinite(score) && battle.status === 'ACTIVE') m.score = score;
        if (frozen.has(key(m.liveId))) { m.status = 'LEFT'; m.frozen = true; }
      }
      if (battle.kind === 'TEAMS') {
        battle.teams = [0, 1].map((t) => ({ team: t, score: accepted(battle).filter((m) => m.team === t).reduce((n, m) => n + (m.score || 0), 0) }));
      }
      if (b.status === 'RESULT' && battle.status === 'ACTIVE') finish(battle);
      broadcast(battle, [...frozen]);
      res.json({ ok: true, battle });
    });
    // {id, liveId}: that live's picture froze and the service takes it out of the battle.
    router.post('/freeze', (req, res) => {
      const b = req.json || {};
      const battle = battles.get(key(b.id));
      const m = battle && accepted(battle).find((x) => key(x.liveId) === key(b.liveId));
      if (!m) return res.status(404).json({ ok: false });
      m.status = 'LEFT';
      m.frozen = true;
      if (accepted(battle).length < 2) {
        clearTimers(battle.id);
        battle.status = 'ENDED';
        broadcast({ ...battle, members: [] }, accepted(battle).map((x) => x.liveId));
      } else {
        broadcast(battle);
      }
      io.to(`live:${m.liveId}`).emit('live:battle', { liveId: key(m.liveId), frozen: true });
      res.json({ ok: true, battle });
    });
    router.get('/state', (req, res) => res.json({ battles: Object.fromEntries(battles), config }));
    ctx.app.use('/__control/battle', router);
  }

  // {userId, event: "battle:invite" | "battle:request" | "battle:update", payload}. A battle map in the
  // payload becomes the service's record, so the studio's answers to it find it.
  ctx.control.router.post('/streamer/battle', (req, res) => {
    const b = req.json || {};
    const event = String(b.event || '');
    if (!['battle:invite', 'battle:request', 'battle:update'].includes(event)) return res.status(400).json({ ok: false });
    const payload = b.payload === undefined ? {} : b.payload;
    const battle = payload && typeof payload === 'object' ? payload.battle : undefined;
    if (battle && typeof battle === 'object' && !Array.isArray(battle) && battle.id !== undefined) {
      battles.set(key(battle.id), copy(battle));
    }
    const list = socketsOf(b.userId);
    for (const s of list) s.emit(event, payload);
    res.json({ ok: true, count: list.length });
  });
};
