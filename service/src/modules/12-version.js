'use strict';
// The lowest build that may still run and where the new version is found.
exports.register = (ctx) => {
  ctx.app.get('/version/:platform', (req, res) => {
    const versions = ctx.state.version || {};
    const v = versions[req.params.platform];
    if (!v) return ctx.fail(res, 404, 'Plataforma desconhecida.');
    res.json(v);
  });
};
