'use strict';
// The streamer's stage: the layout, the guests' microphone and camera (the streamer's permission or the
// guest's own flag), removal, invitations to viewers, and demo guests who ask for a seat and publish a
// test picture once accepted.

const LAYOUTS = new Set(['SOLO', 'SIDE', 'TALK', 'GRID2', 'GRID4', 'GRID6', 'GRID9']);
const DEMO_GUESTS = ['diego@zomly.test', 'eva@zomly.test'];

exports.register = (ctx) => {
  const { app } = ctx;
  const stage = () => ctx.guestStage;
  const isStreamer = (live, user) => String((live.streamer || {}).id) === String(user.id);
  const isModerator = (live, user) =>
    typeof ctx.isModeratorOf === 'function' && ctx.isModeratorOf((live.streamer || {}).id, user.id);

  app.put('/live/:id/layout', (req, res) => {
    const got = stage().needLive(req, res);
    if (!got) return;
    if (!isStreamer(got.live, got.user)) return ctx.fail(res, 403, 'Só quem faz a live escolhe o formato.');
    const layout = (req.json || {}).layout;
    if (typeof layout !== 'string' || !LAYOUTS.has(layout)) return ctx.fail(res, 400, 'Formato desconhecido.');
    stage().layouts().set(String(req.params.id), layout);
    res.json(stage().guestRecord(req.params.id));
    stage().emitGuests(req.params.id);
  });

  // With "UserId": the streamer's permission for that guest; without: the member's own flags.
  app.put('/live/:id/guests/media', (req, res) => {
    const got = stage().needLive(req, res);
    if (!got) return;
    const body = req.json || {};
    const id = String(req.params.id);
    const hostCall = body.UserId !== undefined && body.UserId !== null;
    if (hostCall && !isStreamer(got.live, got.user))
      return ctx.fail(res, 403, 'Só quem faz a live muda o microfone e a câmera dos convidados.');
    const seat = stage().seatsOf(id).get(String(hostCall ? body.UserId : got.user.id));
    if (!seat || (seat.status !== 'ACTIVE' && seat.status !== 'ACCEPTED'))
      return ctx.fail(res, 404, 'Essa pessoa não está mais na live.');
    for (const flag of ['mic', 'cam']) {
      if (typeof body[flag] !== 'boolean') continue;
      if (hostCall) seat[flag === 'mic' ? 'hostMic' : 'hostCam'] = body[flag];
      else seat[flag] = body[flag];
    }
    res.json(stage().guestRecord(id));
    stage().emitGuests(id);
  });

  app.post('/live/:id/guests/:userId/remove', (req, res) => {
    const got = stage().needLive(req, res);
    if (!got) return;
    if (!isStreamer(got.live, got.user) && !isModerator(got.live, got.user))
      return ctx.fail(res, 403, 'Só quem faz a live ou modera tira alguém da janelinha.');
    const id = String(req.params.id);
    const uid = String(req.params.userId);
    stage().seatsOf(id).delete(uid);
    if (ctx.stopDemoGuest) ctx.stopDemoGuest(id, uid);
    res.json(stage().guestRecord(id));
    stage().emitGuests(id);
  });

  app.post('/live/:id/guests/:userId/invite', (req, res) => {
    const got = stage().needLive(req, res);
    if (!got) return;
    if (!isStreamer(got.live, got.user)) return ctx.fail(res, 403, 'Só quem faz a live convida.');
    const uid = String(req.params.userId);
    if (!ctx.userById(uid)) return ctx.fail(res, 404, 'Perfil não encontrado.');
    res.json({ ok: true });
    stage().toUser(uid, 'live:guestInvite', { liveId: String(req.params.id), streamer: got.live.streamer });
  });

  // A demo guest's accepted seat goes on stage at once with its own test picture.
  (ctx.onGuestAccepted = ctx.onGuestAccepted || []).push((liveId, userId) => {
    const user = ctx.userById(userId);
    if (!user || !DEMO_GUESTS.includes(user.email)) return;
    const seat = stage().seatsOf(String(liveId)).get(String(userId));
    if (!seat) return;
    seat.status = 'ACTIVE';
    seat.rev = (seat.rev || 0) + 1;
    if (ctx.startDemoGuest) ctx.startDemoGuest(liveId, userId);
    stage().emitGuests(liveId);
  });

  // Demo guests already on a live's stage, each publishing its own test picture and tone.
  const DEMO_SEATS = ['4', '8', '3', '7', '6', '5', '2', '1'];
  const seatDemoGuests = (liveId, count, layout, except = []) => {
    const live = stage().liveOf(liveId);
    if (!live) return false;
    const skip = new Set([String((live.streamer || {}).id), ...except.map(String)]);
    const seats = stage().seatsOf(String(liveId));
    let rev = 0;
    for (const s of seats.values()) rev = Math.max(rev, s.rev || 0);
    for (const uid of DEMO_SEATS.filter((u) => !skip.has(u)).slice(0, count)) {
      const user = ctx.userById(uid);
      if (!user || seats.has(uid)) continue;
      seats.set(uid, { status: 'ACTIVE', user: ctx.publicUser(user), rev: ++rev, demo: true });
      if (ctx.startDemoGuest) ctx.startDemoGuest(liveId, uid);
    }
    if (typeof layout === 'string' && LAYOUTS.has(layout)) stage().layouts().set(String(liveId), layout);
    stage().emitGuests(liveId);
    return true;
  };
  // {liveId, count, layout, except: [user ids]}: that many demo guests join the stage at once.
  ctx.control.router.post('/room/demo-guests', (req, res) => {
    const b = req.json || {};
    const count = Number.isInteger(b.count) && b.count > 0 ? Math.min(b.count, 8) : 1;
    const ok = seatDemoGuests(String(b.liveId), count, b.layout, Array.isArray(b.except) ? b.except : []);
    res.status(ok ? 200 : 404).json(ok ? stage().guestRecord(String(b.liveId)) : { ok: false });
  });
  // Running for a person: Luna's demo live has three guests on a grid from the start.
  if (ctx.demo && !ctx.opts.control) seatDemoGuests('9002', 3, 'GRID4', ['1']);

  // Running for a person: demo guests ask for a seat in lives started in the studio.
  if (ctx.demo) {
    const seeded = new Set((Array.isArray(ctx.state.lives) ? ctx.state.lives : []).map((l) => String(l && l.id)));
    const ask = () => {
      for (const live of Array.isArray(ctx.state.lives) ? ctx.state.lives : []) {
        if (!live || live.status !== 'LIVE' || seeded.has(String(live.id))) continue;
        const seats = stage().seatsOf(String(live.id));
        let changed = false;
        for (const email of DEMO_GUESTS) {
          const user = ctx.users().find((u) => u.email === email);
          if (!user || String(user.id) === String((live.streamer || {}).id) || seats.has(String(user.id))) continue;
          seats.set(String(user.id), { status: 'REQUESTED', user: ctx.publicUser(user), demo: true });
          changed = true;
        }
        if (changed) stage().emitRequests(live.id);
      }
    };
    const timer = setInterval(ask, 3000);
    timer.unref();
  }
};
