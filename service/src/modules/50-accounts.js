'use strict';
// Accounts beyond the login: registration, password recovery by code, e-mail confirmation links.
// Control: GET /__control/accounts/code?login=... (the last recovery code) and
// GET|POST /__control/accounts/link (the confirmation links; POST {email, expired} makes one).
const crypto = require('crypto');

const CODE_MS = 15 * 60 * 1000;
const LINK_MS = 24 * 60 * 60 * 1000;

exports.register = (ctx) => {
  const { app } = ctx;
  let codes = new Map(); // login -> {code, userId, at}
  let links = new Map(); // token -> {email, userId, at, expired}
  ctx.onReset.push(() => { codes = new Map(); links = new Map(); });

  const text = (v) => (typeof v === 'string' ? v.trim() : '');
  const passwordOk = (p) => typeof p === 'string' && p.length >= 8 && /[A-Za-z]/.test(p) && /[0-9]/.test(p);
  const findByLogin = (login) => {
    const l = login.toLowerCase();
    return ctx.users().find((u) => String(u.email || '').toLowerCase() === l || String(u.phone || '') === login
      || String(u.phone || '').replace(/\D/g, '') === login.replace(/\D/g, '') && login.replace(/\D/g, '').length >= 10);
  };
  const newLink = (user, email = user.email) => {
    const token = crypto.randomBytes(32).toString('hex');
    links.set(token, { email, userId: user.id, at: Date.now(), expired: false });
    return token;
  };
  const linkExpired = (l) => l.expired || Date.now() - l.at > LINK_MS;
  ctx.verifyLinks = () => links;

  app.post('/user/register', (req, res) => {
    const b = req.json || {};
    const name = text(b.name);
    const username = text(b.username);
    const email = text(b.email);
    const phone = text(b.phone);
    const birthDate = text(b.birthDate);
    if (!name) return ctx.fail(res, 400, 'Informe seu nome completo.');
    if (!/^[a-zA-Z0-9._]{3,30}$/.test(username)) return ctx.fail(res, 400, 'Escolha um @ de 3 a 30 letras, números, ponto ou sublinhado.');
    if (!/^[^@\s]+@[^@\s]+\.[^@\s]+$/.test(email)) return ctx.fail(res, 400, 'Informe um e-mail válido.');
    if (phone.replace(/\D/g, '').length < 10) return ctx.fail(res, 400, 'Informe o celular com DDD.');
    if (!/^\d{4}-\d{2}-\d{2}$/.test(birthDate)) return ctx.fail(res, 400, 'Informe a data de nascimento.');
    if (!passwordOk(b.password)) return ctx.fail(res, 400, 'A senha precisa de pelo menos 8 caracteres, com letras e números.');
    if (b.acceptTerms !== true) return ctx.fail(res, 400, 'É preciso aceitar os termos de uso.');
    const users = ctx.users();
    if (users.some((u) => String(u.username).toLowerCase() === username.toLowerCase())) return ctx.fail(res, 409, 'Este @ já está em uso.');
    if (users.some((u) => String(u.email).toLowerCase() === email.toLowerCase())) return ctx.fail(res, 409, 'Este e-mail já tem uma conta.');
    const user = {
      id: users.reduce((m, u) => Math.max(m, Number(u.id) || 0), 0) + 1,
      nickname: text(b.nickname) || name.split(' ')[0],
      username, name, email, phone,
      password: b.password,
      securityToken: `tok-${crypto.randomBytes(16).toString('hex')}`,
      pictureUrl: '', level: 1, emailVerified: false, nearbyVisible: true, isAdmin: false, isStreamer: false,
      agencies: [], agencyInvites: 0, streamerAgency: null, bio: '', followers: 0, following: 0,
      notifyPush: true, notifyEmail: true, notifyWhatsapp: false, birthDate, coins: 0, earningCentavos: 0,
    };
    if (!ctx.state.users) ctx.state.users = [];
    ctx.state.users.push(user);
    newLink(user);
    res.json({ securityToken: user.securityToken, user: ctx.ownRecord(user), $success: { msg: 'Conta criada!' } });
  });

  app.post('/user/reset', (req, res) => {
    const login = text((req.json || {}).login);
    if (!login) return ctx.fail(res, 400, 'Informe o e-mail ou telefone da conta.');
    const user = findByLogin(login);
    if (!user) return ctx.fail(res, 404, 'Não encontramos uma conta com esse e-mail ou telefone.');
    const code = String(crypto.randomInt(0, 1000000)).padStart(6, '0');
    codes.set(login, { code, userId: user.id, at: Date.now() });
    ctx.ok(res, 'Enviamos um código por e-mail e WhatsApp.');
  });

  app.post('/user/reset/confirm', (req, res) => {
    const b = req.json || {};
    const login = text(b.login);
    const entry = codes.get(login);
    if (!entry || typeof b.code !== 'string' || b.code !== entry.code) return ctx.fail(res, 400, 'Código inválido.');
    if (Date.now() - entry.at > CODE_MS) return ctx.fail(res, 410, 'Este código expirou. Peça outro.');
    if (!passwordOk(b.password)) return ctx.fail(res, 400, 'A senha precisa de pelo menos 8 caracteres, com letras e números.');
    const user = ctx.userById(entry.userId);
    if (!user) return ctx.fail(res, 404, 'Conta não encontrada.');
    user.password = b.password;
    codes.delete(login);
    ctx.ok(res, 'Senha alterada! Entre com a nova senha.');
  });

  app.get('/user/verify/:token', (req, res) => {
    const l = links.get(req.params.token);
    if (!l) return ctx.fail(res, 404, 'Este link de confirmação não é válido.');
    res.json({ email: l.email, expired: linkExpired(l) });
  });

  app.post('/user/verify', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const token = text((req.json || {}).token);
    const l = links.get(token);
    if (!l) return ctx.fail(res, 404, 'Este link de confirmação não é válido.');
    if (String(l.userId) !== String(user.id)) return ctx.fail(res, 409, 'Este link é de outra conta.');
    if (linkExpired(l)) return ctx.fail(res, 410, 'Este link expirou. Peça um novo.');
    user.emailVerified = true;
    links.delete(token);
    ctx.ok(res, 'E-mail confirmado!');
  });

  app.post('/user/verify/send', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    if (user.emailVerified === true) return ctx.ok(res, 'Seu e-mail já está confirmado.', { verified: true });
    newLink(user);
    ctx.ok(res, `Enviamos um novo link para ${user.email}.`);
  });

  const router = ctx.control.router;
  router.get('/accounts/code', (req, res) => {
    const e = codes.get(String(req.query.login || ''));
    res.json({ code: e ? e.code : null });
  });
  router.get('/accounts/link', (req, res) => {
    const email = String(req.query.email || '').toLowerCase();
    const rows = [...links.entries()].filter(([, l]) => !email || l.email.toLowerCase() === email)
      .map(([token, l]) => ({ token, email: l.email, userId: l.userId, expired: linkExpired(l) }));
    res.json(rows);
  });
  router.post('/accounts/link', (req, res) => {
    const b = req.json || {};
    const user = ctx.users().find((u) => String(u.email).toLowerCase() === String(b.email || '').toLowerCase());
    if (!user) return res.status(404).json({ ok: false });
    const token = newLink(user);
    if (b.expired === true) links.get(token).expired = true;
    res.json({ token });
  });
};
