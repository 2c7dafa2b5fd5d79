'use strict';
// Staff pages: withdrawals to settle, member accounts and their access levels, reports, and the gift and
// coin-package catalogues. Every route is for administrators only (ctx.requireAdmin).
const SEND_AFTER_MS = 4000;
const TEST_PIX_KEY = 'pix-teste@zomly.test'; // a key the payment side settles at once

// Access levels: 0 member, 1 streamer, 3 administrator, -2 blocked.
const LEVELS = [0, 1, 3, -2];

exports.register = (ctx) => {
  const { app } = ctx;
  const now = () => new Date().toISOString();
  const minutesAgo = (m) => new Date(Date.now() - m * 60000).toISOString();
  const text = (v) => (typeof v === 'string' ? v : '');
  let timers = [];

  // ---- withdrawals
  const withdrawals = () => {
    if (!Array.isArray(ctx.state.withdrawals)) ctx.state.withdrawals = [];
    return ctx.state.withdrawals;
  };
  const seedWithdrawals = () => {
    for (const t of timers) clearTimeout(t);
    timers = [];
    const list = withdrawals();
    if (list.some((w) => w && w.seededByStaff)) return;
    list.push(
      { id: 7001, ownerType: 'USER', UserId: 2, amountCentavos: 15000, holderName: 'Bruno Lima', pixKeyType: 'EMAIL', pixKey: 'bruno@zomly.test', createdAt: minutesAgo(90), note: null, status: 'PENDING', seededByStaff: true },
      { id: 7002, ownerType: 'USER', UserId: 5, amountCentavos: 8250, holderName: 'Luna Alves', pixKeyType: 'CPF', pixKey: '123.456.789-09', createdAt: minutesAgo(40), note: null, status: 'PENDING', seededByStaff: true },
      { id: 7003, ownerType: 'AGENCY', AgencyId: 501, amountCentavos: 120000, holderName: 'Estrela Talentos Ltda', pixKeyType: 'CNPJ', pixKey: '45.723.174/0001-10', createdAt: minutesAgo(300), authorizedAt: minutesAgo(5), note: null, status: 'SENDING', seededByStaff: true },
    );
  };
  seedWithdrawals();
  ctx.onReset.push(seedWithdrawals);
  const withdrawalOf = (req, res) => {
    const w = withdrawals().find((x) => x && String(x.id) === String(req.params.id));
    if (!w) ctx.fail(res, 404, 'Saque não encontrado.');
    return w;
  };
  const withdrawalRow = (w) => {
    const { seededByStaff, ...rest } = w;
    return rest;
  };

  app.get('/wallet/admin/withdrawals', (req, res) => {
    if (!ctx.requireAdmin(req, res)) return;
    const status = text(req.query.status);
    const limit = Math.max(1, Math.min(100, parseInt(req.query.limit, 10) || 100));
    const rows = withdrawals().filter((w) => w && (!status || w.status === status))
      .sort((a, b) => String(b.createdAt).localeCompare(String(a.createdAt))).slice(0, limit);
    res.json({ rows: rows.map(withdrawalRow) });
  });

  // Authorising orders the Pix: SENDING until the payment side confirms, a few seconds later.
  app.put('/wallet/admin/withdrawal/:id/authorize', (req, res) => {
    const admin = ctx.requireAdmin(req, res);
    if (!admin) return;
    const w = withdrawalOf(req, res);
    if (!w) return;
    if (w.status !== 'PENDING') return ctx.fail(res, 409, 'Este saque já foi tratado.');
    w.authorizedAt = now();
    w.authorizedBy = admin.id;
    if (w.pixKey === TEST_PIX_KEY) {
      w.status = 'PAID';
      w.paidAt = now();
    } else {
      w.status = 'SENDING';
      timers.push(setTimeout(() => {
        if (w.status === 'SENDING') { w.status = 'PAID'; w.paidAt = now(); }
      }, SEND_AFTER_MS));
    }
    res.json(withdrawalRow(w));
  });

  app.put('/wallet/admin/withdrawal/:id', (req, res) => {
    const admin = ctx.requireAdmin(req, res);
    if (!admin) return;
    const w = withdrawalOf(req, res);
    if (!w) return;
    const b = req.json || {};
    if (b.status !== 'PAID' && b.status !== 'REJECTED') return ctx.fail(res, 400, 'Diga se o saque foi pago ou recusado.');
    if (w.status !== 'PENDING') return ctx.fail(res, 409, 'Este saque já foi tratado.');
    const note = text(b.note).trim();
    if ([...note].length > 500) return ctx.fail(res, 400, 'O motivo passou de 500 caracteres.');
    w.status = b.status;
    w.note = note || null;
    w.finishedBy = admin.id;
    w.finishedAt = now();
    res.json(withdrawalRow(w));
  });

  // ---- member accounts
  const streamerAgencyOf = (u) => (ctx.agencies ? ctx.agencies.list() : [])
    .find((a) => (Array.isArray(a.streamers) ? a.streamers : []).some((id) => String(id) === String(u.id)));
  const permissionOf = (u) => {
    if (Number.isInteger(u.permission)) return u.permission;
    if (u.isAdmin === true) return 3;
    return u.isStreamer === true ? 1 : 0;
  };
  const userRow = (u) => {
    const a = streamerAgencyOf(u);
    return {
      id: u.id, nickname: u.nickname, username: u.username, pictureUrl: u.pictureUrl, email: u.email, phone: u.phone,
      agency: a ? { id: a.id, tradeName: a.tradeName } : null, AgencyId: a ? String(a.id) : null,
      reviewAccount: u.reviewAccount === true, permission: permissionOf(u),
    };
  };
  const userOf = (req, res) => {
    const u = ctx.userById(req.params.id);
    if (!u) ctx.fail(res, 404, 'Usuário não encontrado.');
    return u;
  };
  const fold = (v) => String(v || '').normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase();

  app.get('/user/admin', (req, res) => {
    if (!ctx.requireAdmin(req, res)) return;
    const search = fold(text(req.query.search).trim()).replace(/^@/, '');
    const limit = Math.max(1, Math.min(50, parseInt(req.query.limit, 10) || 50));
    const digits = search.replace(/\D/g, '');
    const rows = ctx.users().filter((u) => !search || [u.nickname, u.username, u.email, u.name].some((f) => fold(f).includes(search)) ||
      (digits.length >= 4 && String(u.phone || '').replace(/\D/g, '').includes(digits)));
    res.json({ rows: rows.slice(0, limit).map(userRow) });
  });

  app.put('/user/admin/:id/permission', (req, res) => {
    const admin = ctx.requireAdmin(req, res);
    if (!admin) return;
    const u = userOf(req, res);
    if (!u) return;
    const level = (req.json || {}).permission;
    if (!LEVELS.includes(level)) return ctx.fail(res, 400, 'Nível de acesso desconhecido.');
    if (String(u.id) === String(admin.id) && level !== 3) return ctx.fail(res, 409, 'Você não pode tirar o seu próprio acesso.');
    u.permission = level;
    u.isAdmin = level === 3;
    u.isStreamer = level === 1 || (level === 3 && u.isStreamer === true);
    // Blocked: out of every device at once.
    if (level === -2) u.securityToken = null;
    res.json(userRow(u));
  });

  app.put('/user/admin/:id/agency', (req, res) => {
    if (!ctx.requireAdmin(req, res)) return;
    const u = userOf(req, res);
    if (!u) return;
    const id = (req.json || {}).AgencyId;
    const list = ctx.agencies ? ctx.agencies.list() : [];
    const target = id === null || id === undefined ? null : list.find((a) => String(a.id) === String(id));
    if (id !== null && id !== undefined && !target) return ctx.fail(res, 404, 'Agência não encontrada.');
    if (target && target.status !== 'APPROVED') return ctx.fail(res, 409, 'Só uma agência aprovada recebe streamers.');
    for (const a of list) {
      if (Array.isArray(a.streamers)) a.streamers = a.streamers.filter((s) => String(s) !== String(u.id));
    }
    if (target) {
      if (!Array.isArray(target.streamers)) target.streamers = [];
      target.streamers.push(u.id);
    }
    if (ctx.agencies) ctx.agencies.changed([u.id], { agencyId: target ? target.id : null });
    res.json(userRow(u));
  });

  app.put('/user/admin/:id/review', (req, res) => {
    if (!ctx.requireAdmin(req, res)) return;
    const u = userOf(req, res);
    if (!u) return;
    const flag = (req.json || {}).reviewAccount;
    if (typeof flag !== 'boolean') return ctx.fail(res, 400, 'Diga se é uma conta de revisão.');
    u.reviewAccount = flag;
    res.json(userRow(u));
  });

  // ---- reports
  const seedReports = () => {
    if (!ctx.reports) return;
    ctx.reports.add({ UserId: 2, LiveId: 9001, reason: 'HARASSMENT', message: 'sai daqui, ninguém te quer', details: 'Xingou na live.', by: 1, createdAt: minutesAgo(30) });
    ctx.reports.add({ UserId: 5, VideoId: 101, reason: 'SPAM', details: 'Propaganda de site de apostas.', by: 1, createdAt: minutesAgo(20) });
    ctx.reports.add({ UserId: 6, reason: 'FRAUD', message: 'me manda um pix que eu dobro', by: 7, createdAt: minutesAgo(10) });
  };
  seedReports();
  ctx.onReset.push(seedReports);
  const reportRow = (r) => {
    const target = ctx.userById(r.UserId);
    const reporter = ctx.userById(r.by);
    return {
      id: r.id, reason: r.reason, createdAt: r.createdAt, status: r.status,
      target: target ? { id: target.id, username: target.username, nickname: target.nickname } : null,
      reporter: reporter ? { id: reporter.id, username: reporter.username } : null,
      LiveId: r.LiveId || null, VideoId: r.VideoId || null, message: text(r.message), details: text(r.details),
    };
  };

  app.get('/report/admin', (req, res) => {
    if (!ctx.requireAdmin(req, res)) return;
    const status = text(req.query.status) || 'OPEN';
    const reports = (ctx.reports ? ctx.reports.list() : []).filter((r) => r.status === status)
      .sort((a, b) => String(b.createdAt).localeCompare(String(a.createdAt)));
    res.json({ reports: reports.map(reportRow) });
  });

  app.put('/report/admin/:id', (req, res) => {
    const admin = ctx.requireAdmin(req, res);
    if (!admin) return;
    const r = (ctx.reports ? ctx.reports.list() : []).find((x) => String(x.id) === String(req.params.id));
    if (!r) return ctx.fail(res, 404, 'Denúncia não encontrada.');
    const status = (req.json || {}).status;
    if (status !== 'RESOLVED' && status !== 'DISMISSED') return ctx.fail(res, 400, 'Diga como a denúncia terminou.');
    r.status = status;
    r.closedBy = admin.id;
    res.json(reportRow(r));
  });

  // ---- catalogues
  const gifts = () => (Array.isArray(ctx.state.gifts) ? ctx.state.gifts : (ctx.state.gifts = []));
  // The shop's package store (75-shop.js): what is edited here is what the shop sells.
  const packages = () => ctx.coinPackages();
  // Pictures every client fetches: the service's own files, https, or http on the loopback only.
  const goodUrl = (v) => {
    if (v === '') return true;
    if (v.startsWith('/fx/')) return true;
    try {
      const u = new URL(v);
      return u.protocol === 'https:' || (u.protocol === 'http:' && ['127.0.0.1', 'localhost', '[::1]'].includes(u.hostname));
    } catch (e) {
      return false;
    }
  };
  const whole = (v) => (typeof v === 'string' && /^-?\d+$/.test(v.trim()) ? parseInt(v, 10) : (Number.isInteger(v) ? v : null));

  const giftFrom = (b, old) => {
    const g = { ...(old || {}) };
    if (b.name !== undefined) g.name = text(b.name).trim();
    if (!g.name) return 'Dê um nome ao presente.';
    if (b.coins !== undefined) g.coins = whole(b.coins);
    if (!Number.isInteger(g.coins) || g.coins < 1) return 'Diga quantas moedas o presente custa.';
    for (const k of ['imageUrl', 'animationUrl']) {
      if (b[k] === undefined) continue;
      const v = text(b[k]).trim();
      if (!goodUrl(v)) return 'Use um endereço https para a imagem e a animação.';
      g[k] = v;
    }
    if (b.sort !== undefined) g.sort = whole(b.sort) === null ? 0 : whole(b.sort);
    if (b.isActive !== undefined) {
      if (typeof b.isActive !== 'boolean') return 'Diga se o presente fica ativo.';
      g.isActive = b.isActive;
    }
    return g;
  };
  const packageFrom = (b, old) => {
    const p = { ...(old || {}) };
    if (b.name !== undefined) p.name = text(b.name).trim();
    if (!p.name) return 'Dê um nome ao pacote.';
    for (const k of ['creditCentavos', 'priceCentavos']) {
      if (b[k] === undefined) continue;
      if (!Number.isInteger(b[k]) || b[k] < 1 || b[k] > 100000000) return 'Informe os valores em reais.';
      p[k] = b[k];
    }
    if (!Number.isInteger(p.creditCentavos) || !Number.isInteger(p.priceCentavos)) return 'Informe os valores em reais.';
    for (const k of ['googleProductId', 'appleProductId']) if (b[k] !== undefined) p[k] = text(b[k]).trim();
    if (b.sort !== undefined) p.sort = whole(b.sort) === null ? 0 : whole(b.sort);
    if (b.isActive !== undefined) {
      if (typeof b.isActive !== 'boolean') return 'Diga se o pacote fica ativo.';
      p.isActive = b.isActive;
    }
    return p;
  };
  // onSale: the rule the shop applies, told to the staff as "isActive" where a record may lack the flag (seeded
  // gifts carry none and are on sale, so the editor would show them off).
  const catalogue = (path, list, from, prefix, onSale) => {
    app.get(path, (req, res) => {
      if (!ctx.requireAdmin(req, res)) return;
      res.json(list().map((r) => ({ ...r, isActive: onSale ? onSale(r) : r.isActive, imageUrl: r.imageUrl === undefined ? undefined : ctx.fxUrl(r.imageUrl),
        animationUrl: r.animationUrl === undefined ? undefined : ctx.fxUrl(r.animationUrl) })));
    });
    app.post(path, (req, res) => {
      if (!ctx.requireAdmin(req, res)) return;
      const made = from(req.json || {}, { isActive: true });
      if (typeof made === 'string') return ctx.fail(res, 400, made);
      const ids = list().map((r) => parseInt(String(r.id).replace(/\D/g, ''), 10) || 0);
      made.id = prefix ? `${prefix}${Math.max(0, ...ids) + 1}` : Math.max(0, ...ids) + 1;
      list().push(made);
      res.json(made);
    });
    app.put(`${path}/:id`, (req, res) => {
      if (!ctx.requireAdmin(req, res)) return;
      const i = list().findIndex((r) => String(r.id) === String(req.params.id));
      if (i < 0) return ctx.fail(res, 404, 'Não encontrado.');
      const changed = from(req.json || {}, list()[i]);
      if (typeof changed === 'string') return ctx.fail(res, 400, changed);
      list()[i] = changed;
      res.json(changed);
    });
  };
  catalogue('/wallet/admin/gifts', gifts, giftFrom, '', (g) => g.isActive !== false);
  catalogue('/wallet/admin/packages', packages, packageFrom, '');
};
