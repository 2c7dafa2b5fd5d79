'use strict';
// The gift catalog: GET /wallet/gifts answers the seeded gift list itself, its "/fx/..." addresses made
// absolute on this service.
exports.register = (ctx) => {
  ctx.fxUrl = (url) => (typeof url === 'string' && url.startsWith('/') ? ctx.baseUrl + url : url);
  const urlKeys = ['imageUrl', 'animationUrl', 'soundUrl'];
  ctx.app.get('/wallet/gifts', (req, res) => {
    if (ctx.requireUser && !ctx.requireUser(req, res)) return;
    const gifts = Array.isArray(ctx.state.gifts) ? ctx.state.gifts : [];
    // A gift switched off by the staff is no longer offered.
    res.json(gifts.filter((g) => !g || g.isActive !== false).map((g) => {
      if (!g || typeof g !== 'object') return g;
      const out = { ...g };
      for (const k of urlKeys) if (k in out) out[k] = ctx.fxUrl(out[k]);
      return out;
    }));
  });
};
