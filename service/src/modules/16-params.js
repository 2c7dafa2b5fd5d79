'use strict';
// The platform's one parameter map: every key with its kind and default. Other areas read it through
// ctx.param(key) / ctx.params() (the short videos, the coin shop, the wallet, the studio's bit-rates, the big-gift
// announcement).
//   GET  /param                  the map (administrators): every value but the secrets, which show only as
//                                "<key>Set"; plus "ready", the store notification addresses, the payment provider's
//                                certificate keys and "inboxWebhook" {url, verifyToken}
//   PUT  /param                  a partial map: each key of its kind, null erases (back to the default); 400 for a
//                                value of the wrong kind and nothing is kept; each save is logged with who and which
//                                keys changed
//   GET  /param/public           the withdrawal limits (members)
//   POST /param/efi/certificate  {name, file (Base64)} the provider's client certificate (.p12 / .pfx)
//   POST /param/efi/test, /param/efi/webhook, /param/cloudflare/test, /param/google/test, /param/apple/test,
//        /inbox/email/test       {"$success"} or an error
//   GET  /param/log              the saves, newest first: {user, at, fields}
//   GET  /live/admin/log         administrators' invisible entries into lives and recordings, newest first:
//                                {action, streamer, user, at}; the realtime module reports each invisible join
// Every path but /param/public is for administrators only.
const crypto = require('crypto');

// kind: number (any finite number), integer (whole, 0 and up), centavos (whole, 0 and up), text, secret, flag,
// video (the short-video limits: whole, 0 and up).
const MAP = {
  // General
  streamerPercent: ['number', 70], agencyPercent: ['number', 20], guestSharePercent: ['number', 50],
  minAge: ['integer', 18], announceGiftCoins: ['integer', 999], gifterLevelTopCoins: ['integer', 28571430],
  entryNoticeLevel: ['integer', 10], memberTopPoints: ['integer', 5000000], memberTaskPoints: ['integer', 50],
  memberEntryLevel: ['integer', 5], memberIdleDays: ['integer', 7], memberDecayPercent: ['number', 2],
  battleSeconds: ['integer', 300], battleAfterSeconds: ['integer', 15], awayMinutes: ['integer', 3],
  // Payments
  coinPriceCentavos: ['centavos', 5], convertBonusPercent: ['number', 0],
  minWithdrawalCentavos: ['centavos', 2000], withdrawalDailyStreamerCentavos: ['centavos', 500000],
  withdrawalDailyAgencyCentavos: ['centavos', 2000000],
  sitePurchaseAndroid: ['flag', false], sitePurchaseIos: ['flag', false], sitePurchaseMacos: ['flag', false],
  sitePurchaseWindows: ['flag', true], sitePurchaseWeb: ['flag', false],
  googleFeePercent: ['number', 15], appleFeePercent: ['number', 15], siteDiscountPercent: ['number', 5],
  siteMinCoins: ['integer', 100], siteMaxCoins: ['integer', 50000],
  efiBoleto: ['flag', true], efiBoletoMinCentavos: ['centavos', 500], efiSandbox: ['flag', true],
  efiClientId: ['text', ''], efiClientSecret: ['secret'], efiPixKey: ['text', ''], efiAccountId: ['text', ''],
  // Communication
  mailSmtp: ['text', ''], mailPort: ['integer', 587], mailFrom: ['text', ''], mailPassword: ['secret'],
  mailImap: ['text', ''], mailImapPort: ['integer', 993],
  whatsappPhoneNumberId: ['text', ''], whatsappToken: ['secret'], whatsappCodeTemplate: ['text', ''],
  instagramUsername: ['text', ''], instagramUserId: ['text', ''], instagramToken: ['secret'],
  metaAppSecret: ['secret'], instagramAppSecret: ['secret'], supportEmail: ['text', ''],
  // Integrations
  cfRealtimeAppId: ['text', ''], cfRealtimeAppToken: ['secret'], cfTurnKeyId: ['text', ''], cfTurnKeyToken: ['secret'],
  liveVideoKbps: ['integer', 800], liveHalfKbps: ['integer', 500], liveQuadKbps: ['integer', 300],
  liveSmallKbps: ['integer', 180], liveAudioKbps: ['integer', 32], liveVideoGuests: ['integer', 8],
  liveTalkSeats: ['integer', 8], beautyGpupixel: ['flag', false],
  // Short videos
  videoMaxSeconds: ['video', 60], videoMaxMb: ['video', 300], videoPerDay: ['video', 10], videoLiveEvery: ['video', 5],
};
const KEYS = Object.keys(MAP);
const SECRETS = KEYS.filter((k) => MAP[k][0] === 'secret');
// Ranges the service holds to beyond the kind.
const RANGES = { awayMinutes: [1, 60], liveTalkSeats: [4, 12] };
const MAX_TEXT = 500;
const MAX_CERTIFICATE = 64 * 1024;

// The demo's starting values beyond the defaults: a payment provider in its test environment and a media service
// with its relay, so the pages show both states of a secret.
const SEED = {
  supportEmail: 'suporte@zomly.test', mailSmtp: 'smtp.zomly.test', mailFrom: 'nao-responda@zomly.test',
  efiClientId: 'Client_Id_homolog_zomly', efiPixKey: 'pix@zomly.test',
  cfRealtimeAppId: 'sfu-demo-app', cfTurnKeyId: 'turn-demo-key',
};
const SEED_SECRETS = ['efiClientSecret', 'cfTurnKeyToken', 'mailPassword'];

const isWhole = (v) => Number.isInteger(v) && v >= 0 && v <= Number.MAX_SAFE_INTEGER;

// Why a value does not fit its key, or '' when it does.
function refusal(key, v) {
  const [kind] = MAP[key];
  let ok;
  if (kind === 'number') ok = typeof v === 'number' && Number.isFinite(v);
  else if (kind === 'integer' || kind === 'centavos' || kind === 'video') ok = isWhole(v);
  else if (kind === 'text') ok = typeof v === 'string' && v.length <= MAX_TEXT;
  else if (kind === 'secret') ok = typeof v === 'string' && v.length <= MAX_TEXT;
  else ok = typeof v === 'boolean';
  if (!ok) return `Valor inválido em ${key}.`;
  const range = RANGES[key];
  if (range && (v < range[0] || v > range[1])) return `${key}: use de ${range[0]} a ${range[1]}.`;
  return '';
}

exports.register = (ctx) => {
  const { app } = ctx;
  // The token Meta sends back when it checks the inbox's webhook: a setting of the service, as the real one keeps it.
  const verifyToken = process.env.ZOMLY_INBOX_VERIFY_TOKEN || crypto.randomBytes(16).toString('hex');
  let values = {};
  let secrets = new Map();
  let certificate = null; // {name, bytes}
  let log = [];
  let access = [];

  const seed = () => {
    values = {};
    for (const k of KEYS) if (MAP[k][0] !== 'secret') values[k] = MAP[k][1];
    Object.assign(values, SEED);
    secrets = new Map(SEED_SECRETS.map((k) => [k, `demo-${crypto.randomBytes(6).toString('hex')}`]));
    certificate = null;
    const base = Date.parse('2026-12-15T09:00:00.000Z');
    log = [{ user: null, at: new Date(base).toISOString(), fields: ['coinPriceCentavos', 'siteDiscountPercent'] }];
    const carla = ctx.userById(3);
    const bruno = ctx.userById(2);
    const who = (u) => (u ? { id: u.id, nickname: u.nickname, username: u.username } : null);
    access = [
      { action: 'RECORD_STOP', streamer: who(bruno), user: who(carla), at: new Date(base + 50 * 60000).toISOString() },
      { action: 'RECORD_START', streamer: who(bruno), user: who(carla), at: new Date(base + 40 * 60000).toISOString() },
    ];
  };
  seed();
  ctx.onReset.push(seed);

  ctx.params = () => values;
  ctx.param = (key) => values[key];

  const efiReady = () => !!(values.efiClientId && secrets.has('efiClientSecret') && certificate);
  const logSave = (user, fields) => {
    log.unshift({ user: user ? { id: user.id, nickname: user.nickname, username: user.username } : null,
      at: new Date().toISOString(), fields });
  };

  // Reported by the realtime module for every invisible join; recordings would report here too.
  ctx.logLiveAccess = (action, user, live) => {
    const streamer = live && live.streamer ? ctx.userById(live.streamer.id) : null;
    access.unshift({
      action,
      liveId: live ? String(live.id) : null,
      streamer: streamer ? { id: streamer.id, nickname: streamer.nickname, username: streamer.username } : null,
      user: user ? { id: user.id, nickname: user.nickname, username: user.username } : null,
      at: new Date().toISOString(),
    });
  };

  const reply = () => {
    const out = { ...values };
    for (const k of SECRETS) out[`${k}Set`] = secrets.has(k);
    out.ready = {
      cloudflare: !!(values.cfRealtimeAppId && secrets.has('cfRealtimeAppToken')),
      turn: !!(values.cfTurnKeyId && secrets.has('cfTurnKeyToken')),
      google: false,
      apple: false,
    };
    out.googleRtdnUrl = `${ctx.baseUrl}/wallet/store/google/rtdn`;
    out.appleNotificationUrl = `${ctx.baseUrl}/wallet/store/apple/notification`;
    out.efiCertificateSet = !!certificate;
    if (certificate) out.efiCertificateName = certificate.name;
    out.efiReady = efiReady();
    out.inboxWebhook = { url: `${ctx.baseUrl}/inbox/webhook/meta`, verifyToken };
    return out;
  };
  ctx.inboxVerifyToken = () => verifyToken;

  app.get('/param/public', (_req, res) => res.json({
    minWithdrawalCentavos: values.minWithdrawalCentavos,
    withdrawalDailyStreamerCentavos: values.withdrawalDailyStreamerCentavos,
    withdrawalDailyAgencyCentavos: values.withdrawalDailyAgencyCentavos,
  }));

  app.get('/param', (req, res) => {
    if (!ctx.requireAdmin(req, res)) return;
    res.json(reply());
  });

  app.put('/param', (req, res) => {
    const user = ctx.requireAdmin(req, res);
    if (!user) return;
    const b = req.json;
    if (!b || typeof b !== 'object' || Array.isArray(b)) return ctx.fail(res, 400, 'Envie os parâmetros.');
    // Every value is checked before any is kept: a refused save changes nothing.
    const known = Object.keys(b).filter((k) => Object.prototype.hasOwnProperty.call(MAP, k));
    for (const k of known) {
      if (b[k] === null) continue;
      const why = refusal(k, b[k]);
      if (why) return ctx.fail(res, 400, why);
    }
    const changed = [];
    for (const k of known) {
      if (MAP[k][0] === 'secret') {
        const had = secrets.get(k);
        if (b[k] === null || b[k] === '') secrets.delete(k);
        else secrets.set(k, b[k]);
        if (had !== secrets.get(k)) changed.push(k);
        continue;
      }
      const next = b[k] === null ? MAP[k][1] : b[k];
      if (values[k] !== next) changed.push(k);
      values[k] = next;
    }
    logSave(user, changed);
    res.json(reply());
  });

  app.post('/param/efi/certificate', (req, res) => {
    const user = ctx.requireAdmin(req, res);
    if (!user) return;
    const b = req.json || {};
    const name = typeof b.name === 'string' ? b.name.trim() : '';
    if (!/\.(p12|pfx)$/i.test(name) || name.length > 200) return ctx.fail(res, 400, 'Envie o certificado .p12 do Efí.');
    if (typeof b.file !== 'string' || !/^[A-Za-z0-9+/]*={0,2}$/.test(b.file) || b.file.length % 4 !== 0) {
      return ctx.fail(res, 400, 'O arquivo do certificado chegou corrompido.');
    }
    if (b.file.length > Math.ceil(MAX_CERTIFICATE / 3) * 4) return ctx.fail(res, 413, 'O certificado é grande demais.');
    const bytes = Buffer.from(b.file, 'base64');
    // A PKCS #12 file is one DER sequence.
    if (bytes.length < 4 || bytes[0] !== 0x30) return ctx.fail(res, 400, 'Esse arquivo não é um certificado .p12.');
    certificate = { name, bytes };
    logSave(user, ['efiCertificate']);
    res.json({ efiCertificateSet: true, efiCertificateName: name, efiReady: efiReady(),
      $success: { msg: 'Certificado guardado.' } });
  });

  app.post('/param/efi/test', (req, res) => {
    if (!ctx.requireAdmin(req, res)) return;
    if (!values.efiClientId || !secrets.has('efiClientSecret')) return ctx.fail(res, 400, 'Preencha o Client ID e o Client Secret do Efí e salve.');
    if (!certificate) return ctx.fail(res, 400, 'Envie o certificado do Efí antes de testar.');
    ctx.ok(res, values.efiSandbox ? 'Conexão com o Efí (homologação) funcionando.' : 'Conexão com o Efí funcionando.');
  });

  app.post('/param/efi/webhook', (req, res) => {
    const user = ctx.requireAdmin(req, res);
    if (!user) return;
    if (!efiReady()) return ctx.fail(res, 400, 'Configure o Efí e envie o certificado antes de ativar o aviso do Pix.');
    logSave(user, ['efiWebhook']);
    ctx.ok(res, 'Aviso do Pix ativado.');
  });

  app.post('/param/cloudflare/test', (req, res) => {
    if (!ctx.requireAdmin(req, res)) return;
    if (!values.cfRealtimeAppId || !secrets.has('cfRealtimeAppToken')) return ctx.fail(res, 400, 'Falta o App ID e o token do SFU.');
    ctx.ok(res, 'Conexão com a Cloudflare funcionando.');
  });
  app.post('/param/google/test', (req, res) => {
    if (!ctx.requireAdmin(req, res)) return;
    ctx.fail(res, 400, 'Compras pela Google desligadas: falta a conta de serviço no servidor.');
  });
  app.post('/param/apple/test', (req, res) => {
    if (!ctx.requireAdmin(req, res)) return;
    ctx.fail(res, 400, 'Compras pela Apple desligadas: falta a chave no servidor.');
  });
  app.post('/inbox/email/test', (req, res) => {
    if (!ctx.requireAdmin(req, res)) return;
    if (!values.mailImap) return ctx.fail(res, 400, 'Preencha o servidor IMAP e salve antes de testar.');
    ctx.ok(res, `Caixa ${values.mailImap} lida: nenhum e-mail novo.`);
  });

  app.get('/param/log', (req, res) => {
    if (!ctx.requireAdmin(req, res)) return;
    res.json(log);
  });
  app.get('/live/admin/log', (req, res) => {
    if (!ctx.requireAdmin(req, res)) return;
    res.json(access);
  });
};
