'use strict';
// Liveness probe used by scripts and fixtures.
exports.register = (ctx) => {
  ctx.app.get('/__health', (_req, res) => res.json({ ok: true }));
};
