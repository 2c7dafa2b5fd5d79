'use strict';
// The coin shop and direct purchases:
//   GET  /wallet/packages            {rows, sitePurchase, siteDiscountPercent, custom?}: the active packages of the
//                                    catalogue, with the platform parameters
//   POST /wallet/purchase/site       {CreditPackageId | coins, method, payer?}: a PENDING purchase record
//                                    (PIX: a code that expires in 30 min; BOLETO: typeable line, PDF and a Pix code)
//   GET  /wallet/purchase/<id>       the member's purchase; every other PENDING reply leaves the payment data out
//   GET  /wallet/purchases           {rows}, newest first
//   (cards, the card page and CARD purchases: 79-cards.js)
//   GET  /wallet/boleto/<id>.pdf     the boleto document
// Demo activity: a Pix is paid about 20 s after it was made.
// Control: POST /__control/wallet/purchase/<id> {status} settles a purchase (PAID credits its coins once);
//          GET  /__control/wallet/purchases every purchase.
const PIX_MINUTES = 30;
const BOLETO_DAYS = 3;
const DEMO_PAID_MS = 20000;
const METHODS = ['PIX', 'CARD', 'BOLETO'];

// The one package store: the staff's catalogue edits it (79-staff.js) and the shop sells its active packages.
// "creditCentavos" is the coins' value at the coin price; "siteMethods" the direct payments a package takes.
const PACKAGES = [
  { id: 1, name: 'Punhado', creditCentavos: 500, priceCentavos: 599, googleProductId: 'coins_100', appleProductId: 'coins.100', sort: 1, isActive: true, siteMethods: ['PIX', 'CARD'] },
  { id: 2, name: 'Saco', creditCentavos: 2500, priceCentavos: 2499, googleProductId: 'coins_500', appleProductId: 'coins.500', sort: 2, isActive: true, siteMethods: ['PIX', 'CARD', 'BOLETO'] },
  { id: 3, name: 'Baú', creditCentavos: 6000, priceCentavos: 5499, googleProductId: 'coins_1200', appleProductId: 'coins.1200', sort: 3, isActive: true, siteMethods: ['PIX', 'CARD', 'BOLETO'] },
  { id: 4, name: 'Tesouro', creditCentavos: 25000, priceCentavos: 21999, googleProductId: 'coins_5000', appleProductId: 'coins.5000', sort: 4, isActive: true, siteMethods: ['PIX', 'CARD', 'BOLETO'] },
  // Not on sale: a package without "isActive" waits for the staff to switch it on.
  { id: 5, name: 'Cofre', creditCentavos: 50000, priceCentavos: 42990, googleProductId: 'coins_10000', appleProductId: 'coins.10000', sort: 5 },
];
const ALL_METHODS = ['PIX', 'CARD', 'BOLETO'];

// n x unit x (1 - percent/100), in whole centavos with halves away from zero, at least 1; integers only.
function discounted(n, unit, percent) {
  const bp = BigInt(Math.min(10000, Math.max(0, Math.round(percent * 100))));
  const scaled = BigInt(n) * BigInt(unit) * (10000n - bp);
  const r = (scaled + 5000n) / 10000n;
  return Number(r < 1n ? 1n : r);
}

function validCpf(text) {
  const d = String(text || '').replace(/\D/g, '');
  if (d.length !== 11 || /^(\d)\1{10}$/.test(d)) return false;
  const check = (count) => {
    let sum = 0;
    for (let i = 0; i < count; i++) sum += Number(d[i]) * (count + 1 - i);
    return ((sum * 10) % 11) % 10;
  };
  return check(9) === Number(d[9]) && check(10) === Number(d[10]);
}

// A Pix copy-and-paste code of the purchase (its shape, not a payable code).
function pixCode(id, centavos) {
  const amount = (centavos / 100).toFixed(2);
  const key = `zomly-standin-${id}`;
  const field = (tag, value) => tag + String(value.length).padStart(2, '0') + value;
  return '000201' + field('26', field('00', 'br.gov.bcb.pix') + field('01', key)) + '52040000' + '5303986'
    + field('54', amount) + '5802BR' + field('59', 'ZOMLY') + field('60', 'SAO PAULO')
    + field('62', field('05', `ZOM${id}`)) + '6304' + (id * 7919 % 65536).toString(16).toUpperCase().padStart(4, '0');
}

function barcodeOf(id, centavos) {
  const value = String(centavos).padStart(10, '0');
  const ref = String(id).padStart(6, '0');
  return `23793.38128 60${ref.slice(0, 3)}.${ref.slice(3)}003 00000.000409 1 9123${value}`;
}

// A one-page PDF that says what it is.
function pdfOf(id) {
  const text = `Boleto Zomly ${id}`;
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 144] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>',
    null,
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
  ];
  const stream = `BT /F1 18 Tf 24 64 Td (${text}) Tj ET`;
  objects[3] = `<< /Length ${stream.length} >>\nstream\n${stream}\nendstream`;
  let out = '%PDF-1.4\n';
  const offsets = [];
  objects.forEach((o, i) => { offsets.push(out.length); out += `${i + 1} 0 obj\n${o}\nendobj\n`; });
  const xref = out.length;
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const o of offsets) out += `${String(o).padStart(10, '0')} 00000 n \n`;
  out += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(out, 'latin1');
}

exports.register = (ctx) => {
  const { app } = ctx;
  let purchases = []; // {id, userId, record, polls, credited, timer}
  let payers = new Map(); // userId -> {name, cpf}
  let nextId = 9001;
  const clearAll = () => {
    for (const p of purchases) if (p.timer) clearTimeout(p.timer);
    purchases = [];
    payers = new Map();
    nextId = 9001;
  };
  ctx.onReset.push(clearAll);
  const params = () => ctx.params();
  const packages = () => {
    if (!Array.isArray(ctx.state.coinPackages)) ctx.state.coinPackages = JSON.parse(JSON.stringify(PACKAGES));
    return ctx.state.coinPackages;
  };
  ctx.onReset.push(() => { ctx.state.coinPackages = JSON.parse(JSON.stringify(PACKAGES)); });
  ctx.coinPackages = packages;
  const onSale = () => packages().filter((p) => p && p.isActive === true).sort((a, b) => (a.sort || 0) - (b.sort || 0));
  const packageOf = (id) => onSale().find((p) => String(p.id) === String(id));
  const coinsOf = (pkg) => Math.floor((Number(pkg.creditCentavos) || 0) / (Number(params().coinPriceCentavos) || 5));
  const methodsOf = (pkg) => (Array.isArray(pkg.siteMethods) ? pkg.siteMethods.filter((m) => ALL_METHODS.includes(m)) : [...ALL_METHODS]);
  const sitePriceOf = (pkg) => discounted(1, pkg.priceCentavos, Number(params().siteDiscountPercent) || 0);
  // Others (the wallet) read and settle purchases too.
  ctx.purchasesOf = (userId) => purchases.filter((p) => String(p.userId) === String(userId)).map((p) => p.record);

  const settle = (p, status) => {
    p.record.status = status;
    if (p.timer) { clearTimeout(p.timer); p.timer = null; }
    if (status === 'PAID' && !p.credited) {
      const user = ctx.userById(p.userId);
      if (user && p.record.coins != null) user.coins = (Number(user.coins) || 0) + p.record.coins;
      p.credited = true;
    }
  };
  ctx.settlePurchase = (id, status) => {
    const p = purchases.find((x) => String(x.id) === String(id));
    if (p) settle(p, status);
    return p ? p.record : null;
  };

  app.get('/wallet/packages', (req, res) => {
    if (!ctx.requireUser(req, res)) return;
    const pr = params();
    const site = pr.sitePurchaseWindows === true;
    const discount = Number(pr.siteDiscountPercent) || 0;
    const rows = onSale().map((p) => ({ id: p.id, name: p.name, coins: coinsOf(p), priceCentavos: p.priceCentavos,
      sitePriceCentavos: sitePriceOf(p), siteMethods: methodsOf(p), googleProductId: p.googleProductId || null }));
    const reply = { rows, sitePurchase: site, storePurchase: false, siteDiscountPercent: discount };
    if (site && Number(pr.siteMaxCoins) > 0) {
      reply.custom = { minCoins: pr.siteMinCoins, maxCoins: pr.siteMaxCoins, coinPriceCentavos: pr.coinPriceCentavos };
      if (pr.efiBoleto === true) reply.custom.boletoMinCentavos = pr.efiBoletoMinCentavos;
    }
    res.json(reply);
  });

  app.post('/wallet/purchase/site', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const b = req.json || {};
    const pr = params();
    if (pr.sitePurchaseWindows !== true) return ctx.fail(res, 403, 'Compra direta indisponível agora.');
    if (!METHODS.includes(b.method)) return ctx.fail(res, 400, 'Escolha como pagar.');
    const byPackage = b.CreditPackageId !== undefined && b.CreditPackageId !== null;
    const byCoins = b.coins !== undefined && b.coins !== null;
    if (byPackage === byCoins) return ctx.fail(res, 400, 'Escolha um pacote ou uma quantidade de moedas.');
    let coins;
    let price;
    if (byPackage) {
      const pkg = packageOf(b.CreditPackageId);
      if (!pkg) return ctx.fail(res, 404, 'Pacote não encontrado.');
      if (!methodsOf(pkg).includes(b.method)) return ctx.fail(res, 400, 'Este pacote não aceita essa forma de pagamento.');
      coins = coinsOf(pkg);
      price = sitePriceOf(pkg);
    } else {
      if (!Number.isInteger(b.coins) || b.coins < pr.siteMinCoins || b.coins > pr.siteMaxCoins) {
        return ctx.fail(res, 400, `Escolha de ${pr.siteMinCoins} a ${pr.siteMaxCoins} moedas`);
      }
      coins = b.coins;
      price = discounted(coins, Number(pr.coinPriceCentavos) || 0, Number(pr.siteDiscountPercent) || 0);
      if (b.method === 'BOLETO' && (pr.efiBoleto !== true || price < pr.efiBoletoMinCentavos)) {
        return ctx.fail(res, 400, 'Boleto indisponível para este valor.');
      }
    }
    let charge = null;
    if (b.method === 'CARD') {
      if (!ctx.cardCharge) return ctx.fail(res, 400, 'Pagamento com cartão indisponível agora.');
      charge = ctx.cardCharge(user, b, res);
      if (!charge) return;
    }
    let payer = null;
    if (b.method === 'BOLETO') {
      const p = b.payer || {};
      const name = typeof p.name === 'string' ? p.name.trim() : '';
      if (name.split(/\s+/).filter(Boolean).length < 2) return ctx.fail(res, 400, 'Informe o nome completo de quem vai pagar');
      if (typeof p.cpf !== 'string' || !/^\d{11}$/.test(p.cpf) || !validCpf(p.cpf)) return ctx.fail(res, 400, 'CPF inválido');
      payer = { name, cpf: p.cpf };
      payers.set(String(user.id), payer);
    }
    const id = nextId++;
    const now = Date.now();
    const record = {
      id, status: 'PENDING', method: b.method, coins, priceCentavos: price, createdAt: new Date(now).toISOString(),
      pixCopiaECola: pixCode(id, price),
    };
    if (charge) {
      delete record.pixCopiaECola;
      record.card = { brand: charge.brand, mask: charge.mask };
    } else if (b.method === 'PIX') {
      record.expiresAt = new Date(now + PIX_MINUTES * 60000).toISOString();
    } else {
      record.barcode = barcodeOf(id, price);
      record.boletoUrl = `${ctx.baseUrl}/wallet/boleto/${id}.pdf`;
      record.expiresAt = new Date(now + BOLETO_DAYS * 86400000).toISOString();
    }
    const entry = { id, userId: user.id, record, polls: 0, credited: false, timer: null };
    purchases.push(entry);
    if (charge && charge.status !== 'PENDING') settle(entry, charge.status);
    if (charge && charge.status === 'PENDING') {
      entry.timer = setTimeout(() => { if (entry.record.status === 'PENDING') settle(entry, 'PAID'); }, charge.settleMs);
    }
    if (ctx.demo && b.method === 'PIX') {
      entry.timer = setTimeout(() => { if (entry.record.status === 'PENDING') settle(entry, 'PAID'); }, DEMO_PAID_MS);
    }
    res.json(record);
  });

  app.get('/wallet/purchase/:id', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const p = purchases.find((x) => String(x.id) === req.params.id && String(x.userId) === String(user.id));
    if (!p) return ctx.fail(res, 404, 'Compra não encontrada.');
    p.polls += 1;
    const r = { ...p.record };
    // A pending record may come without its payment data: the client keeps what it had.
    if (r.status === 'PENDING' && p.polls % 2 === 1) {
      delete r.pixCopiaECola;
      delete r.barcode;
      delete r.boletoUrl;
    }
    res.json(r);
  });

  app.get('/wallet/purchases', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    res.json({ rows: ctx.purchasesOf(user.id).slice().reverse() });
  });

  // The saved cards live in 79-cards.js, which reads the last payer here.
  ctx.lastPayerOf = (userId) => payers.get(String(userId)) || null;

  app.get('/wallet/boleto/:name', (req, res) => {
    const m = /^(\d+)\.pdf$/.exec(req.params.name);
    const p = m && purchases.find((x) => String(x.id) === m[1] && x.record.method === 'BOLETO');
    if (!p) return ctx.fail(res, 404, 'Boleto não encontrado.');
    res.set('Content-Type', 'application/pdf');
    res.end(pdfOf(p.id));
  });

  if (ctx.opts.control) {
    ctx.control.router.post('/wallet/purchase/:id', (req, res) => {
      const status = (req.json || {}).status;
      if (typeof status !== 'string') return res.status(400).json({ error: 'status' });
      const record = ctx.settlePurchase(req.params.id, status);
      if (!record) return res.status(404).json({ error: 'unknown purchase' });
      res.json(record);
    });
    ctx.control.router.get('/wallet/purchases', (_req, res) => res.json(purchases.map((p) => ({ userId: p.userId, ...p.record }))));
  }
};
