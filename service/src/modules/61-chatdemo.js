'use strict';
// The streamer's place in the day's ranking (GET /ranking/streamer/:id), and, with --demo, the richer lines of a
// busy chat in every watched live: mentions of the demo member, level-ups, club lines and entrances at the
// levels that bring the animated and the framed banners.
exports.register = (ctx) => {
  const { app, io } = ctx;
  const lives = () => (Array.isArray(ctx.state.lives) ? ctx.state.lives : []);
  const roomName = (id) => `live:${id}`;

  app.get('/ranking/streamer/:id', (req, res) => {
    if (!ctx.requireUser(req, res)) return;
    const user = ctx.userById(req.params.id);
    if (!user) return ctx.fail(res, 404, 'Streamer não encontrado.');
    // A stable place per streamer, from its id.
    res.json({ day: (Number(user.id) % 9) + 1 });
  });

  if (!ctx.demo) return;
  const people = () => ctx.users().filter((u) => !u.isAdmin);
  let n = 0;
  const timer = setInterval(() => {
    for (const live of lives()) {
      if (live.status === 'ENDED') continue;
      if (!(io.of('/').adapter.rooms.get(roomName(live.id))?.size)) continue;
      const all = ctx.demoCrowd ? ctx.demoCrowd(live)
        : people().filter((u) => !live.streamer || String(u.id) !== String(live.streamer.id));
      if (all.length < 2) continue;
      const who = ctx.publicUser(all[n % all.length]);
      const liveId = String(live.id);
      const step = n % 4;
      n++;
      if (step === 0) {
        // A mention of the demo member, and one of somebody else.
        io.to(roomName(liveId)).emit('live:chat', { liveId, id: `demo-m${n}`, type: 'chat', text: `@ana bem-vinda! fala com @bruno também`, user: who });
      } else if (step === 1) {
        io.to(roomName(liveId)).emit('live:levelup', { liveId, id: `demo-l${n}`, type: 'levelup', level: 12 + (n % 30), user: who });
      } else if (step === 2) {
        io.to(roomName(liveId)).emit('live:member', { liveId, id: `demo-c${n}`, type: 'member', joined: n % 8 < 4, level: 3, user: { ...who, member: { level: 3, lit: true } } });
      } else {
        const level = n % 8 < 4 ? 35 : 50;
        io.to(roomName(liveId)).emit('live:entered', { liveId, id: `demo-e${n}`, user: { ...who, level } });
      }
    }
  }, 5000);
  timer.unref();
  if (ctx.server) ctx.server.on('close', () => clearInterval(timer));
};
