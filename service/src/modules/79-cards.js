'use strict';
// Cards:
//   GET    /public/pay/card.html       the card page: window.zomlyCardToken(jsonText) resolves to the JSON text
//                                      of {ok, token, mask, brand} or {ok: false, error} (Luhn, brand by prefix)
//   GET    /wallet/cards               {setup: {bank, account, sandbox}, cards: [{id, brand, mask, holderName}], lastPayer}
//   DELETE /wallet/cards/<id>          forgets a saved card
//   GET    /wallet/cep/<8 digits>      {street, district, city, state}; 404 for an unknown CEP
//   POST   /wallet/purchase/site {method: "CARD", card: {id} | {token, mask, brand, save, holderName, ...}}
//          (in 75-shop.js): a body carrying a card number or "cvv" anywhere is refused with 400.
// Test cards: 4111 1111 1111 1111 paid; 4000 0000 0000 0002 refused; 5555 5555 5555 4444 pending, paid 1.5 s later.
// Control: POST /__control/cards/page {variant}: "normal", "object" (resolves to an object), "throw",
//          "missing" (no function), "never" (never loads), "subframe" (a failing embedded frame),
//          "redirect" (to another origin); {setup: false} drops the setup from /wallet/cards.
const CEPS = {
  '01310100': { street: 'Avenida Paulista', district: 'Bela Vista', city: 'São Paulo', state: 'SP' },
  '20040002': { street: 'Avenida Rio Branco', district: 'Centro', city: 'Rio de Janeiro', state: 'RJ' },
  '70040010': { city: 'Brasília', state: 'DF' },
};
const OUTCOMES = { '1111': 'PAID', '0002': 'FAILED', '4444': 'PENDING' };

const pageScript = (variant) => {
  if (variant === 'missing') return '';
  const body = variant === 'object'
    ? 'return { ok: true, token: "tok", mask: "x", brand: "visa" };'
    : variant === 'throw'
      ? 'throw new Error("processor down");'
      : `const d = JSON.parse(data);
  const n = String(d.number || '').replace(/\\D/g, '');
  if (n.length < 13 || n.length > 19 || !luhn(n)) return JSON.stringify({ ok: false, error: 'invalid_card_number' });
  const brand = brandOf(n);
  if (!brand) return JSON.stringify({ ok: false, error: 'invalid_brand' });
  const last4 = n.slice(-4);
  const token = 'tok_' + last4 + '_' + Math.random().toString(36).slice(2, 10);
  return JSON.stringify({ ok: true, token, mask: '**** **** **** ' + last4, brand });`;
  return `
function luhn(n) {
  let sum = 0;
  for (let i = 0; i < n.length; i++) {
    let x = Number(n[n.length - 1 - i]);
    if (i % 2 === 1) { x *= 2; if (x > 9) x -= 9; }
    sum += x;
  }
  return sum % 10 === 0;
}
function brandOf(n) {
  if (/^(636368|438935|504175|451416|636297|5067|4576|4011)/.test(n)) return 'elo';
  if (/^(606282|3841)/.test(n)) return 'hipercard';
  if (/^3[47]/.test(n)) return 'amex';
  if (/^4/.test(n)) return 'visa';
  if (/^(5[1-5]|2[2-7])/.test(n)) return 'mastercard';
  return null;
}
window.zomlyCardToken = async function (data) {
  await new Promise((r) => setTimeout(r, 5));
  ${body}
};`;
};

// A card number or security code anywhere in a body ("number" of the billing address is a house number).
const hasCardData = (v) => {
  if (!v || typeof v !== 'object') return false;
  return Object.keys(v).some((k) => k === 'cvv'
    || (k === 'number' && String(v[k]).replace(/\D/g, '').length >= 12)
    || hasCardData(v[k]));
};

exports.register = (ctx) => {
  const { app } = ctx;
  let variant = 'normal';
  let noSetup = false;
  let held = [];
  let cards = new Map(); // userId -> [card]
  let nextCard = 1;
  const seed = () => {
    variant = 'normal';
    noSetup = false;
    for (const r of held) { try { r.socket.destroy(); } catch { /* gone */ } }
    held = [];
    nextCard = 1;
    cards = new Map([['1', [{ id: 'card_ana_1', brand: 'visa', mask: '**** **** **** 1111', holderName: 'ANA SOUZA' }]]]);
  };
  seed();
  ctx.onReset.push(seed);

  app.get('/public/pay/card.html', (req, res) => {
    if (variant === 'never') { held.push(res); return; }
    if (variant === 'redirect') {
      const port = req.socket.localPort;
      return res.redirect(302, `http://localhost:${port}/public/pay/card.html`);
    }
    const frame = variant === 'subframe' ? '<iframe src="/public/pay/broken-frame"></iframe>' : '';
    res.set('Content-Type', 'text/html; charset=utf-8');
    res.end(`<!doctype html><html><head><meta charset="utf-8"><title>card</title></head><body>${frame}
<script>${pageScript(variant)}</script></body></html>`);
  });
  // A frame whose load fails: the connection closes without a reply.
  app.get('/public/pay/broken-frame', (req) => req.socket.destroy());

  app.get('/wallet/cards', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const reply = {
      cards: (cards.get(String(user.id)) || []).map((c) => ({ ...c })),
      lastPayer: ctx.lastPayerOf ? ctx.lastPayerOf(user.id) : null,
    };
    if (!noSetup) reply.setup = { bank: 'zomly-demo', account: 'acc_demo_01', sandbox: true };
    res.json(reply);
  });

  app.delete('/wallet/cards/:id', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const list = cards.get(String(user.id)) || [];
    const i = list.findIndex((c) => c.id === req.params.id);
    if (i < 0) return ctx.fail(res, 404, 'Cartão não encontrado.');
    list.splice(i, 1);
    res.json({ ok: true });
  });

  app.get('/wallet/cep/:cep', (req, res) => {
    if (!ctx.requireUser(req, res)) return;
    if (!/^\d{8}$/.test(req.params.cep)) return ctx.fail(res, 400, 'CEP inválido.');
    const found = CEPS[req.params.cep];
    if (!found) return ctx.fail(res, 404, 'CEP não encontrado.');
    res.json({ ...found });
  });

  // A CARD purchase: {status, brand, mask, settleMs}, or null with the refusal sent.
  ctx.cardCharge = (user, body, res) => {
    if (hasCardData(body)) { ctx.fail(res, 400, 'Dados do cartão não podem vir aqui.'); return null; }
    const card = body.card;
    if (!card || typeof card !== 'object') { ctx.fail(res, 400, 'Informe o cartão.'); return null; }
    let last4;
    let brand;
    const list = cards.get(String(user.id)) || [];
    if (card.id !== undefined) {
      const saved = list.find((c) => c.id === card.id);
      if (!saved) { ctx.fail(res, 404, 'Cartão não encontrado.'); return null; }
      last4 = saved.mask.slice(-4);
      brand = saved.brand;
    } else {
      const m = /^tok_(\d{4})_/.exec(typeof card.token === 'string' ? card.token : '');
      if (!m) { ctx.fail(res, 400, 'Cartão inválido.'); return null; }
      last4 = m[1];
      brand = typeof card.brand === 'string' ? card.brand : null;
      if (card.save === true) {
        list.push({ id: `card_${user.id}_${++nextCard}`, brand, mask: `**** **** **** ${last4}`,
          holderName: typeof card.holderName === 'string' ? card.holderName : null });
        cards.set(String(user.id), list);
      }
    }
    return { status: OUTCOMES[last4] || 'PAID', brand, mask: `**** **** **** ${last4}`, settleMs: 1500 };
  };

  if (ctx.opts.control) {
    ctx.control.router.post('/cards/page', (req, res) => {
      const b = req.json || {};
      if (typeof b.variant === 'string') variant = b.variant;
      if (typeof b.setup === 'boolean') noSetup = !b.setup;
      res.json({ variant, setup: !noSetup });
    });
  }
};
