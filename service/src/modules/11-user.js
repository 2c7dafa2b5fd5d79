'use strict';
// Accounts: password login, the member's own record, logout.
const crypto = require('crypto');

exports.register = (ctx) => {
  const { app } = ctx;

  app.post('/user/login', (req, res) => {
    const body = req.json || {};
    const login = typeof body.login === 'string' ? body.login.trim().toLowerCase() : '';
    const password = typeof body.password === 'string' ? body.password : '';
    if (!login || !password) return ctx.fail(res, 400, 'Informe e-mail ou telefone e a senha.');
    const user = ctx.users().find(
      (u) => String(u.email || '').toLowerCase() === login || String(u.phone || '') === login || String(u.username || '').toLowerCase() === login,
    );
    if (!user || user.password !== password) return ctx.fail(res, 401, 'E-mail, telefone ou senha incorretos.');
    if (user.blocked === true) return ctx.fail(res, 403, 'Esta conta está bloqueada.');
    if (!user.securityToken) user.securityToken = `tok-${crypto.randomBytes(16).toString('hex')}`;
    res.json({ securityToken: user.securityToken, user: ctx.ownRecord(user) });
  });

  app.get('/user/me', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (user) res.json(ctx.ownRecord(user));
  });

  app.post('/user/logout', (req, res) => {
    const user = ctx.userByToken(req.get('security-token'));
    // The token dies with the logout; the next login issues a new one.
    if (user) user.securityToken = null;
    ctx.ok(res, 'Até logo!');
  });
};
