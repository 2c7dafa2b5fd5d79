'use strict';
// Statements and withdrawals:
//   GET  /wallet/statement?kind=COIN|EARNING&page&limit    the member's coins or earnings (centavos)
//   GET  /wallet/agency/<id>/statement?page&limit          an agency's account (its owner only)
//   GET  /wallet/platform/statement?page&limit             the platform's account (administrators)
//        each {rows: [{amount, label, description?, createdAt}], balance, total}, newest first
//   GET  /wallet/withdrawals?ownerType&AgencyId            {rows} of that owner, newest first
//   POST /wallet/withdrawal {ownerType, AgencyId, amountCentavos, pixKeyType?, pixKey?, holderName?, holderDocument?}
//        a PENDING request; refused without the right to that account, below the minimum or above the balance
// Seed: bruno has 75 earning entries; ana a dozen coin entries; Diego's agency and the platform a few each.
// Control: POST /__control/wallet/withdrawal/<id> {status, note} settles a request.
const OWNERS = ['USER', 'AGENCY', 'PLATFORM'];

exports.register = (ctx) => {
  const { app } = ctx;
  let accounts = new Map(); // "USER:2:EARNING" | "AGENCY:501" | "PLATFORM" -> [entry], newest first
  let withdrawals = [];
  let nextId = 6001;
  const base = Date.parse('2026-12-16T12:00:00.000Z');
  const at = (i) => new Date(base - i * 3600 * 1000).toISOString();

  const seed = () => {
    accounts = new Map();
    withdrawals = [];
    nextId = 6001;
    const gifters = ['Ana Souza', 'Luna Alves', 'Rafa Costa', 'Mel Ferreira'];
    const earning = [];
    for (let i = 0; i < 75; i++) {
      earning.push({ amount: 150 + (i % 7) * 35, label: 'Presentes na live', description: `De ${gifters[i % gifters.length]}`, createdAt: at(i) });
    }
    accounts.set('USER:2:EARNING', earning);
    const coins = [];
    for (let i = 0; i < 12; i++) {
      coins.push(i % 3 === 0
        ? { amount: 500, label: 'Compra de moedas', description: 'Pix', createdAt: at(i * 5) }
        : { amount: -(i * 10), label: 'Presente enviado', description: 'Para Bruno Lima', createdAt: at(i * 5) });
    }
    accounts.set('USER:1:COIN', coins);
    accounts.set('AGENCY:501', [
      { amount: 12000, label: 'Comissão dos streamers', createdAt: at(2) },
      { amount: -5000, label: 'Saque por Pix', description: 'CNPJ da agência', createdAt: at(30) },
      { amount: 8000, label: 'Comissão dos streamers', createdAt: at(50) },
    ]);
    accounts.set('PLATFORM', [
      { amount: 250000, label: 'Taxas de presentes', createdAt: at(1) },
      { amount: 0, label: 'Ajuste', description: 'Conferência mensal', createdAt: at(20) },
      { amount: -100000, label: 'Saque por Pix', createdAt: at(40) },
    ]);
  };
  seed();
  ctx.onReset.push(seed);

  const agencyOf = (id) => (ctx.state.agencies || []).find((a) => String(a.id) === String(id));
  const sum = (rows) => rows.reduce((s, r) => s + r.amount, 0);
  // The account a member may read or withdraw from, or null (the reply already sent).
  // An agency's account: read with "canFinance" or "canWithdraw" (the withdrawal screen reads the balance),
  // withdrawn from with "canWithdraw"; administrators and the owner hold every right.
  const accountOf = (req, res, ownerType, agencyId, kind, withdrawing = false) => {
    const user = ctx.requireUser(req, res);
    if (!user) return null;
    if (ownerType === 'PLATFORM') {
      if (user.isAdmin !== true) { ctx.fail(res, 403, 'Sem acesso.'); return null; }
      return { key: 'PLATFORM' };
    }
    if (ownerType === 'AGENCY') {
      const agency = agencyOf(agencyId);
      if (!agency) { ctx.fail(res, 404, 'Agência não encontrada.'); return null; }
      const can = (right) => ctx.agencies && ctx.agencies.can(agency, user, right);
      if (!(withdrawing ? can('canWithdraw') : can('canFinance') || can('canWithdraw'))) { ctx.fail(res, 403, 'Sem acesso.'); return null; }
      return { key: `AGENCY:${agency.id}` };
    }
    return { key: `USER:${user.id}:${kind === 'COIN' ? 'COIN' : 'EARNING'}`, user, kind };
  };
  const rowsOf = (key) => accounts.get(key) || [];
  const balanceOf = (account) => (account.key.endsWith(':COIN') ? Number(account.user.coins) || 0 : sum(rowsOf(account.key)));

  const page = (req, res, account) => {
    const rows = rowsOf(account.key);
    const p = Math.max(1, parseInt(req.query.page, 10) || 1);
    const limit = Math.min(100, Math.max(1, parseInt(req.query.limit, 10) || 30));
    res.json({ rows: rows.slice((p - 1) * limit, p * limit), balance: balanceOf(account), total: rows.length });
  };
  app.get('/wallet/statement', (req, res) => {
    const a = accountOf(req, res, 'USER', null, req.query.kind);
    if (a) page(req, res, a);
  });
  app.get('/wallet/agency/:id/statement', (req, res) => {
    const a = accountOf(req, res, 'AGENCY', req.params.id);
    if (a) page(req, res, a);
  });
  app.get('/wallet/platform/statement', (req, res) => {
    const a = accountOf(req, res, 'PLATFORM');
    if (a) page(req, res, a);
  });

  app.get('/wallet/withdrawals', (req, res) => {
    const ownerType = OWNERS.includes(req.query.ownerType) ? req.query.ownerType : 'USER';
    const a = accountOf(req, res, ownerType, req.query.AgencyId);
    if (!a) return;
    res.json({ rows: withdrawals.filter((w) => w.account === a.key).map((w) => w.record).reverse() });
  });

  app.post('/wallet/withdrawal', (req, res) => {
    const b = req.json || {};
    if (!OWNERS.includes(b.ownerType)) return ctx.fail(res, 400, 'Conta inválida.');
    const a = accountOf(req, res, b.ownerType, b.AgencyId, null, true);
    if (!a) return;
    if (b.ownerType === 'USER' && a.user.isStreamer !== true) return ctx.fail(res, 403, 'Só streamers sacam ganhos.');
    const amount = b.amountCentavos;
    const minimum = ctx.param('minWithdrawalCentavos');
    if (!Number.isInteger(amount) || amount < minimum) {
      return ctx.fail(res, 400, `O saque mínimo é R$ ${(minimum / 100).toFixed(2).replace('.', ',')}.`);
    }
    if (amount > balanceOf(a)) return ctx.fail(res, 400, 'Saldo insuficiente.');
    if (b.ownerType === 'PLATFORM' && (typeof b.pixKey !== 'string' || !b.pixKey.trim())) return ctx.fail(res, 400, 'Informe a chave Pix.');
    const record = { id: nextId++, ownerType: b.ownerType, amountCentavos: amount, status: 'PENDING', createdAt: new Date().toISOString() };
    withdrawals.push({ account: a.key, record });
    rowsOf(a.key).unshift({ amount: -amount, label: 'Saque por Pix', description: 'Aguardando autorização', createdAt: record.createdAt });
    if (!accounts.has(a.key)) accounts.set(a.key, [{ amount: -amount, label: 'Saque por Pix', createdAt: record.createdAt }]);
    res.json(record);
  });

  // The books, for the staff's adjustments (79-wallet-admin.js): entries newest first, balances as their sum.
  ctx.wallet = {
    rows: rowsOf,
    balance: (key) => sum(rowsOf(key)),
    add: (key, entry) => {
      if (!accounts.has(key)) accounts.set(key, []);
      accounts.get(key).unshift({ ...entry, createdAt: new Date().toISOString() });
    },
  };

  const CONVERT = { coinPriceCentavos: 7, convertBonusPercent: 10 };
  ctx.walletExtra = (user) => ({
    earningCentavos: sum(rowsOf(`USER:${user.id}:EARNING`)),
    canWithdraw: user.isStreamer === true,
    ...CONVERT,
  });
  // Converts all the earnings it can into coins, with the bonus (percent as basis points, rounded down).
  app.post('/wallet/convert', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    if ((req.json || {}).all !== true) return ctx.fail(res, 400, 'Pedido inválido.');
    const key = `USER:${user.id}:EARNING`;
    const coins = Math.floor(sum(rowsOf(key)) / CONVERT.coinPriceCentavos);
    if (coins < 1) return ctx.fail(res, 400, 'Ganhos insuficientes para uma moeda.');
    const bonus = Math.floor((coins * Math.round(CONVERT.convertBonusPercent * 100)) / 10000);
    const now = new Date().toISOString();
    if (!accounts.has(key)) accounts.set(key, []);
    accounts.get(key).unshift({ amount: -coins * CONVERT.coinPriceCentavos, label: 'Troca por moedas', createdAt: now });
    user.coins = (Number(user.coins) || 0) + coins + bonus;
    const coinKey = `USER:${user.id}:COIN`;
    if (!accounts.has(coinKey)) accounts.set(coinKey, []);
    accounts.get(coinKey).unshift({ amount: coins + bonus, label: 'Troca de ganhos', description: `Bônus de ${bonus}`, createdAt: now });
    res.json({ converted: coins + bonus, coins: user.coins });
  });

  if (ctx.opts.control) {
    ctx.control.router.post('/wallet/withdrawal/:id', (req, res) => {
      const w = withdrawals.find((x) => String(x.record.id) === req.params.id);
      if (!w) return res.status(404).json({ error: 'unknown withdrawal' });
      const { status, note } = req.json || {};
      if (typeof status === 'string') w.record.status = status;
      if (typeof note === 'string') w.record.note = note;
      res.json(w.record);
    });
  }
};
