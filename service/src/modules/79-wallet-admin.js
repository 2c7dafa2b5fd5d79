'use strict';
// Staff moving money by hand (administrators only, ctx.requireAdmin):
//   GET  /wallet/admin/balance?UserId&AgencyId     {earningCentavos} of that account
//   POST /wallet/admin/adjustment {UserId?, AgencyId?, amountCentavos, reason}
//        a statement entry on the account and its opposite on the platform's; {earningCentavos} after it
//   POST /wallet/admin/courtesy {UserId, coins}     coins into the member's wallet, their value out of the
//        platform's earnings; {coins} the member holds after it
// With an AgencyId the account is the agency's, else the member's earnings.
const MAX_ADJUST_CENTAVOS = 100000000;
const MAX_COURTESY = 1000000;
const REASON_MIN = 3;
const REASON_MAX = 180;

exports.register = (ctx) => {
  const { app } = ctx;
  const given = (v) => v !== undefined && v !== null && String(v).trim() !== '';

  // {key, who} of the account the ids name, or undefined with the reply sent.
  const accountOf = (res, userId, agencyId) => {
    if (given(agencyId)) {
      const a = ctx.agencies && ctx.agencies.byId(agencyId);
      if (!a) { ctx.fail(res, 404, 'Agência não encontrada.'); return undefined; }
      return { key: `AGENCY:${a.id}`, who: a.tradeName };
    }
    if (given(userId)) {
      const u = ctx.userById(userId);
      if (!u) { ctx.fail(res, 404, 'Usuário não encontrado.'); return undefined; }
      return { key: `USER:${u.id}:EARNING`, who: `@${u.username}` };
    }
    ctx.fail(res, 400, 'Diga de quem são os ganhos.');
    return undefined;
  };

  app.get('/wallet/admin/balance', (req, res) => {
    if (!ctx.requireAdmin(req, res)) return;
    const account = accountOf(res, req.query.UserId, req.query.AgencyId);
    if (account) res.json({ earningCentavos: ctx.wallet.balance(account.key) });
  });

  app.post('/wallet/admin/adjustment', (req, res) => {
    if (!ctx.requireAdmin(req, res)) return;
    const b = req.json || {};
    const account = accountOf(res, b.UserId, b.AgencyId);
    if (!account) return;
    const amount = b.amountCentavos;
    if (!Number.isSafeInteger(amount) || amount === 0 || Math.abs(amount) > MAX_ADJUST_CENTAVOS) return ctx.fail(res, 400, 'Informe o valor');
    const reason = typeof b.reason === 'string' ? b.reason.trim() : '';
    if ([...reason].length < REASON_MIN || [...reason].length > REASON_MAX) return ctx.fail(res, 400, 'Informe o motivo do ajuste');
    const balance = ctx.wallet.balance(account.key);
    if (balance + amount < 0) return ctx.fail(res, 409, 'Os ganhos não cobrem esse ajuste.');
    ctx.wallet.add(account.key, { amount, label: 'Ajuste', description: reason });
    ctx.wallet.add('PLATFORM', { amount: -amount, label: 'Ajuste de ganhos', description: `${account.who}: ${reason}` });
    res.json({ earningCentavos: balance + amount });
  });

  app.post('/wallet/admin/courtesy', (req, res) => {
    if (!ctx.requireAdmin(req, res)) return;
    const b = req.json || {};
    const u = given(b.UserId) ? ctx.userById(b.UserId) : undefined;
    if (!u) return ctx.fail(res, 404, 'Usuário não encontrado.');
    const coins = b.coins;
    if (!Number.isSafeInteger(coins) || coins < 1 || coins > MAX_COURTESY) return ctx.fail(res, 400, 'Informe a quantidade de moedas');
    u.coins = (Number(u.coins) || 0) + coins;
    const price = Number(ctx.params().coinPriceCentavos) || 5;
    ctx.wallet.add(`USER:${u.id}:COIN`, { amount: coins, label: 'Moedas de cortesia' });
    ctx.wallet.add('PLATFORM', { amount: -coins * price, label: 'Moedas de cortesia', description: `@${u.username}` });
    res.json({ coins: u.coins });
  });
};
