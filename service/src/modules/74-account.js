'use strict';
// The member's own account: partial edits of the record with the waiting periods of name and @, the
// password change (every other device signed out), account deletion, the gifter level with its tiers and
// the sign-in with an identity provider that may still need a profile.
// Control: POST /__control/account/device {userId} signs one more device in and answers {token}.
const crypto = require('crypto');

const DAY_MS = 24 * 60 * 60 * 1000;
const NICKNAME_WAIT_DAYS = 7;
const USERNAME_WAIT_DAYS = 30;
const TOP_LEVEL = 50;
const ENTRY_LEVEL = 10;

// Points at which a level begins; level 0 begins at 0.
const coinsAt = (level) => (level <= 0 ? 0 : 50 * level * level);

exports.register = (ctx) => {
  const { app } = ctx;
  // Tokens of further devices: token -> user id. The record's own securityToken is the first device.
  let devices = new Map();
  // Identity-provider tokens already tied to an account: idToken -> user id.
  let social = new Map();

  const byToken = ctx.userByToken;
  ctx.userByToken = (token) => byToken(token) || (token && devices.has(token) ? ctx.userById(devices.get(token)) : undefined);

  // Relative seeds: waits measured from now, and the invites of a streamer without an agency.
  const seed = () => {
    devices = new Map();
    social = new Map();
    const eva = ctx.users().find((u) => u.username === 'eva');
    if (eva) eva.nicknameNextChange = new Date(Date.now() + 36 * 60 * 60 * 1000).toISOString();
    const rafa = ctx.users().find((u) => u.username === 'rafa');
    if (rafa) rafa.agencyInvites = 3;
  };
  seed();
  ctx.onReset.push(seed);

  ctx.control.router.post('/account/device', (req, res) => {
    const user = ctx.userById((req.json || {}).userId);
    if (!user) return res.status(404).json({ error: 'no such user' });
    const token = `dev-${crypto.randomBytes(12).toString('hex')}`;
    devices.set(token, user.id);
    res.json({ token });
  });

  const daysLeft = (iso) => {
    const t = Date.parse(String(iso || ''));
    if (!Number.isFinite(t)) return 0;
    const ms = t - Date.now();
    return ms > 0 ? Math.ceil(ms / DAY_MS) : 0;
  };
  const waitText = (what, days) => (days === 1
    ? `Você poderá trocar ${what} de novo em 1 dia.`
    : `Você poderá trocar ${what} de novo em ${days} dias.`);
  const FLAGS = ['notifyPush', 'notifyEmail', 'notifyWhatsapp', 'nearbyVisible'];

  app.put('/user/me', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const body = req.json;
    if (!body || typeof body !== 'object' || Array.isArray(body)) return ctx.fail(res, 400, 'Dados inválidos.');
    const change = {};
    for (const key of FLAGS) {
      if (!(key in body)) continue;
      if (typeof body[key] !== 'boolean') return ctx.fail(res, 400, 'Dados inválidos.');
      change[key] = body[key];
    }
    if ('nickname' in body && body.nickname !== user.nickname) {
      const nickname = typeof body.nickname === 'string' ? body.nickname : '';
      const days = daysLeft(user.nicknameNextChange);
      if (days > 0) return ctx.fail(res, 400, waitText('o nome', days));
      if (!nickname.trim() || nickname.length > 60) return ctx.fail(res, 400, 'Escolha um nome de até 60 caracteres.');
      change.nickname = nickname;
      change.nicknameNextChange = new Date(Date.now() + NICKNAME_WAIT_DAYS * DAY_MS).toISOString();
    }
    if ('username' in body && body.username !== user.username) {
      const username = typeof body.username === 'string' ? body.username : '';
      const days = daysLeft(user.usernameNextChange);
      if (days > 0) return ctx.fail(res, 400, waitText('o @', days));
      if (!/^[A-Za-z0-9._]{3,30}$/.test(username)) return ctx.fail(res, 400, 'O @ aceita letras, números, "." e "_" (3 a 30).');
      const taken = ctx.users().some((u) => u !== user && String(u.username).toLowerCase() === username.toLowerCase());
      if (taken) return ctx.fail(res, 400, 'Este @ já está em uso.');
      change.username = username;
      change.usernameNextChange = new Date(Date.now() + USERNAME_WAIT_DAYS * DAY_MS).toISOString();
    }
    if ('phone' in body) {
      if (typeof body.phone !== 'string') return ctx.fail(res, 400, 'Dados inválidos.');
      change.phone = body.phone;
    }
    if ('bio' in body) {
      if (typeof body.bio !== 'string' || body.bio.length > 255) return ctx.fail(res, 400, 'A bio aceita até 255 caracteres.');
      change.bio = body.bio;
    }
    Object.assign(user, change);
    ctx.ok(res, 'Perfil atualizado!', { user: ctx.ownRecord(user) });
  });

  const passwordOk = (p) => typeof p === 'string' && p.length >= 8 && /[A-Za-z]/.test(p) && /[0-9]/.test(p);

  app.put('/user/password', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const body = req.json || {};
    if (body.currentPassword !== user.password) return ctx.fail(res, 400, 'A senha atual não confere.');
    if (!passwordOk(body.password)) return ctx.fail(res, 400, 'A nova senha precisa de pelo menos 8 caracteres, com letras e números.');
    user.password = body.password;
    // This device stays signed in; every other token of the member ends.
    const token = req.get('security-token');
    user.securityToken = token;
    for (const [t, id] of [...devices]) if (String(id) === String(user.id) && t !== token) devices.delete(t);
    if (devices.has(token)) {
      devices.delete(token);
      user.securityToken = token;
    }
    ctx.ok(res, 'Senha alterada.');
  });

  app.delete('/user/me', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const body = req.json || {};
    if (body.password !== user.password) return ctx.fail(res, 400, 'Senha incorreta.');
    for (const [t, id] of [...devices]) if (String(id) === String(user.id)) devices.delete(t);
    for (const [t, id] of [...social]) if (String(id) === String(user.id)) social.delete(t);
    const users = ctx.users();
    users.splice(users.indexOf(user), 1);
    ctx.ok(res, 'Conta excluída.');
  });

  app.get('/user/me/level', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const level = Math.max(0, Math.min(TOP_LEVEL, Math.trunc(Number(user.level) || 0)));
    const current = coinsAt(level);
    const next = level >= TOP_LEVEL ? null : coinsAt(level + 1);
    const coins = Number.isFinite(user.giftPoints) ? user.giftPoints : current + Math.floor(((next ?? current) - current) / 3);
    const steps = [1];
    for (let l = 5; l <= TOP_LEVEL; l += 5) steps.push(l);
    res.json({ level, coins, current, next, entryLevel: ENTRY_LEVEL, steps: steps.map((l) => ({ level: l, coins: coinsAt(l) })) });
  });

  app.post('/user/social', (req, res) => {
    const body = req.json || {};
    const idToken = typeof body.idToken === 'string' ? body.idToken.trim() : '';
    if (!idToken) return ctx.fail(res, 400, 'Não conseguimos confirmar sua conta. Tente de novo.');
    const known = social.has(idToken) ? ctx.userById(social.get(idToken)) : undefined;
    if (known) {
      if (!known.securityToken) known.securityToken = `tok-${crypto.randomBytes(16).toString('hex')}`;
      return res.json({ securityToken: known.securityToken, user: ctx.ownRecord(known) });
    }
    const handle = idToken.replace(/[^a-z0-9]/gi, '').toLowerCase().slice(0, 20) || 'nova';
    const email = `${handle}@social.zomly.test`;
    if (body.acceptTerms !== true) {
      return res.json({ needsProfile: true, email, name: typeof body.name === 'string' ? body.name : null });
    }
    const text = (v) => (typeof v === 'string' ? v.trim() : '');
    const name = text(body.name);
    const username = text(body.username);
    const birth = text(body.birthDate);
    if (!name) return ctx.fail(res, 400, 'Informe seu nome.');
    if (!/^[A-Za-z0-9._]{3,30}$/.test(username)) return ctx.fail(res, 400, 'O @ aceita letras, números, "." e "_" (3 a 30).');
    if (ctx.users().some((u) => String(u.username).toLowerCase() === username.toLowerCase())) return ctx.fail(res, 400, 'Este @ já está em uso.');
    if (!/^\d{4}-\d{2}-\d{2}$/.test(birth)) return ctx.fail(res, 400, 'Informe a data de nascimento.');
    const users = ctx.users();
    const id = users.reduce((m, u) => Math.max(m, Number(u.id) || 0), 0) + 1;
    const user = {
      id, nickname: text(body.nickname) || name, username, name, email, phone: text(body.phone), pictureUrl: '', level: 1,
      emailVerified: true, nearbyVisible: true, isAdmin: false, isStreamer: false, agencies: [], agencyInvites: 0,
      streamerAgency: null, bio: '', followers: 0, following: 0, notifyPush: true, notifyEmail: true,
      notifyWhatsapp: false, birthDate: birth, coins: 0, earningCentavos: 0,
      securityToken: `tok-${crypto.randomBytes(16).toString('hex')}`,
    };
    users.push(user);
    social.set(idToken, id);
    res.json({ securityToken: user.securityToken, user: ctx.ownRecord(user) });
  });
};
