'use strict';
// The gift catalog: GET /wallet/gifts answers the seeded gift list itself.
exports.register = (ctx) => {
  ctx.app.get('/wallet/gifts', (req, res) => {
    if (ctx.requireUser && !ctx.requireUser(req, res)) return;
    res.json(Array.isArray(ctx.state.gifts) ? ctx.state.gifts : []);
  });
};
