'use strict';
// Agencies: the company registry lookup, registration (create, contact, documents, submission), a member's
// view of their own agency with its invites, and the membership entries of the user record.
// The store is ctx.state.agencies (data/agencies.json); other modules reach it through ctx.agencies.
const crypto = require('crypto');

const MAX_DOC = 12 * 1024 * 1024;
const KINDS = ['contract', 'cnpjCard', 'selfie'];
const TYPES = ['application/pdf', 'image/jpeg', 'image/png', 'image/webp'];
const REGISTRY_KEYS = ['registrationStatus', 'openedAt', 'legalNature', 'mainActivity', 'companySize', 'street',
  'number', 'complement', 'district', 'city', 'state', 'zipCode', 'partners'];
const DEFAULT_SPLIT = { streamerPercent: 60, agencyPercent: 20, platformPercent: 20 };

// The company registry behind GET /agency/cnpj/<14>: one active company with Ana among its partners, one
// inactive; any other CNPJ is unknown.
const REGISTRY = {
  '12345678000195': {
    active: true, corporateName: 'Aurora Produções Artísticas Ltda', tradeName: 'Aurora Talentos',
    email: 'contato@auroratalentos.test', phone: '(11) 3030-4040', registrationStatus: 'ATIVA',
    openedAt: '2018-09-12', legalNature: 'Sociedade Empresária Limitada',
    mainActivity: 'Agenciamento de profissionais para atividades esportivas, culturais e artísticas',
    companySize: 'Microempresa', street: 'Rua dos Pinheiros', number: '870', complement: 'Conjunto 5',
    district: 'Pinheiros', city: 'São Paulo', state: 'SP', zipCode: '05422001',
    partners: [{ name: 'Ana Souza', role: 'Sócia-Administradora' }, { name: 'Caio Prado', role: 'Sócio' }],
  },
  '11222333000181': {
    active: false, corporateName: 'Vento Norte Comunicação Ltda', tradeName: 'Vento Norte', email: '', phone: '',
    registrationStatus: 'BAIXADA', openedAt: '2012-03-01', legalNature: 'Sociedade Empresária Limitada',
    mainActivity: 'Agências de publicidade', companySize: 'Microempresa', street: 'Rua da Praia', number: '12',
    district: 'Centro', city: 'Salvador', state: 'BA', zipCode: '40010000',
    partners: [{ name: 'Renato Dias', role: 'Sócio-Administrador' }],
  },
};

const makePdf = (title) => Buffer.from(`%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Count 0/Kids[]>>endobj\n% ${title}\ntrailer<</Root 1 0 R>>\n%%EOF\n`, 'utf8');

// What the first bytes say the file is; null for anything else.
const sniff = (b) => {
  if (b.length >= 5 && b.slice(0, 5).toString('latin1') === '%PDF-') return 'application/pdf';
  if (b.length >= 3 && b[0] === 0xff && b[1] === 0xd8 && b[2] === 0xff) return 'image/jpeg';
  if (b.length >= 8 && b.slice(0, 8).equals(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]))) return 'image/png';
  if (b.length >= 12 && b.slice(0, 4).toString('latin1') === 'RIFF' && b.slice(8, 12).toString('latin1') === 'WEBP') return 'image/webp';
  return null;
};

exports.register = (ctx) => {
  const { app, io } = ctx;
  const key = (v) => String(v);
  const text = (v) => (typeof v === 'string' ? v : '');
  const now = () => new Date().toISOString();
  let registryDown = false;
  let files = new Map(); // "<id>:<kind>" -> {bytes, type, token}
  let byToken = new Map(); // token -> "<id>:<kind>"

  const list = () => {
    if (!Array.isArray(ctx.state.agencies)) ctx.state.agencies = [];
    return ctx.state.agencies;
  };
  const byId = (id) => list().find((a) => key(a.id) === key(id));
  const put = (a, kind, bytes, type) => {
    const old = files.get(`${a.id}:${kind}`);
    if (old) byToken.delete(old.token);
    const token = crypto.randomBytes(12).toString('hex');
    files.set(`${a.id}:${kind}`, { bytes, type, token });
    byToken.set(token, `${a.id}:${kind}`);
  };
  // The seeded documents: a PDF contract, a PNG card and a PNG selfie wherever the seed says attached.
  const seed = () => {
    files = new Map();
    byToken = new Map();
    registryDown = false;
    for (const a of list()) {
      const d = a.documents && typeof a.documents === 'object' ? a.documents : {};
      if (d.contract === true) put(a, 'contract', makePdf(`Contrato social ${a.tradeName}`), 'application/pdf');
      if (d.cnpjCard === true) put(a, 'cnpjCard', ctx.pngOf(320, 220, (x, y) => [240 - (y % 40), 240, 230 - (x % 60)]), 'image/png');
      if (d.selfie === true) put(a, 'selfie', ctx.pngOf(240, 320, (x, y) => [200 + (x % 50), 160 + (y % 80), 140]), 'image/png');
    }
  };
  seed();
  ctx.onReset.push(seed);

  const isOwner = (a, user) => user && key(a.ownerId) === key(user.id);
  const memberOf = (a, user) => (Array.isArray(a.members) ? a.members : []).find((m) => user && key(m.userId) === key(user.id));
  // Who may see an agency's record: its owner, its team, the staff. The client's gate is only presentation.
  const canSee = (a, user) => !!user && (user.isAdmin === true || isOwner(a, user) || !!memberOf(a, user));
  const canEdit = (a, user) => !!user && (user.isAdmin === true || isOwner(a, user));

  const docFlags = (a) => {
    const out = {};
    for (const k of KINDS) out[k] = files.has(`${a.id}:${k}`);
    return out;
  };
  const ownerOf = (a) => {
    const u = ctx.userById(a.ownerId);
    if (!u) return {};
    return { id: u.id, nickname: u.nickname, username: u.username, pictureUrl: u.pictureUrl, name: u.name,
      email: u.email, phone: u.phone, emailVerified: u.emailVerified === true };
  };
  const split = (a) => ({
    streamerPercent: typeof a.streamerPercent === 'number' ? a.streamerPercent : DEFAULT_SPLIT.streamerPercent,
    agencyPercent: typeof a.agencyPercent === 'number' ? a.agencyPercent : DEFAULT_SPLIT.agencyPercent,
    platformPercent: typeof a.platformPercent === 'number' ? a.platformPercent : DEFAULT_SPLIT.platformPercent,
  });
  // Members' cards; the demo roster (data/agencyRoster.json) stands for streamers with no account here.
  const rosterCard = (id) => (Array.isArray(ctx.state.agencyRoster) ? ctx.state.agencyRoster : []).find((r) => key(r.id) === key(id));
  const userCard = (id) => {
    const u = ctx.userById(id);
    if (u) return ctx.publicUser(u);
    const r = rosterCard(id);
    return r ? { id: r.id, nickname: text(r.nickname), username: text(r.username), pictureUrl: null } : { id };
  };
  // The owner leads the team list with every right; the entry cannot be changed or removed.
  const ownerEntry = (a) => ({ id: `owner-${a.id}`, role: 'OWNER', canFinance: true, canWithdraw: true, canStreamers: true,
    user: userCard(a.ownerId) });
  // The whole record, as every agency call answers it.
  const record = (a) => {
    const out = {
      id: a.id, cnpj: text(a.cnpj), corporateName: text(a.corporateName), tradeName: text(a.tradeName),
      email: text(a.email), phone: text(a.phone), status: text(a.status) || 'DRAFT',
      rejectReason: a.rejectReason || null, submittedAt: a.submittedAt || null, isActive: a.isActive !== false,
      documents: docFlags(a), selfieLive: a.selfieLive === true, selfieAt: a.selfieAt || null,
      owner: ownerOf(a), ownerInCompany: typeof a.ownerInCompany === 'boolean' ? a.ownerInCompany : null,
      logoUrl: a.logoUrl || null, ...split(a), customSplit: a.customSplit === true,
      ownAgencyPercent: typeof a.ownAgencyPercent === 'number' ? a.ownAgencyPercent : null,
      ownStreamerPercent: typeof a.ownStreamerPercent === 'number' ? a.ownStreamerPercent : null,
      members: [ownerEntry(a), ...(Array.isArray(a.members) ? a.members : []).map((m) => ({ ...m, user: userCard(m.userId) }))],
      streamers: (Array.isArray(a.streamers) ? a.streamers : []).map((id) => userCard(id)),
      invites: (Array.isArray(a.invites) ? a.invites : []).map((i) => ({ ...i, user: userCard(i.userId) })),
      createdAt: a.createdAt || null,
    };
    for (const k of REGISTRY_KEYS) out[k] = a[k] === undefined ? (k === 'partners' ? [] : '') : a[k];
    return out;
  };
  const shortOf = (a) => ({ id: a.id, tradeName: text(a.tradeName), logoUrl: a.logoUrl || null,
    city: a.city || null, state: a.state || null });

  // The user record's "agencies": the agencies a member owns or works for.
  const memberships = (user) => {
    const out = [];
    for (const a of list()) {
      const m = memberOf(a, user);
      if (!isOwner(a, user) && !m) continue;
      const owner = isOwner(a, user);
      out.push({ id: a.id, role: owner ? 'OWNER' : text(m.role) || 'MEMBER', status: text(a.status) || 'DRAFT',
        tradeName: text(a.tradeName), canFinance: owner || m.canFinance === true,
        canWithdraw: owner || m.canWithdraw === true, canStreamers: owner || m.canStreamers === true });
    }
    return out;
  };
  const streamerAgency = (user) => list().find((a) => (Array.isArray(a.streamers) ? a.streamers : []).some((id) => key(id) === key(user.id)));
  const invitesOf = (user) => {
    const out = [];
    for (const a of list()) {
      for (const i of Array.isArray(a.invites) ? a.invites : []) {
        if (key(i.userId) === key(user.id)) out.push({ id: i.id, agency: shortOf(a), streamerPercent: i.streamerPercent, agencyId: a.id });
      }
    }
    return out;
  };
  const mine = (user) => {
    const a = streamerAgency(user);
    return {
      agency: a ? { ...shortOf(a), streamerPercent: split(a).streamerPercent } : null,
      invites: invitesOf(user),
    };
  };

  // The record the member sees of themselves carries their agencies as the store has them now.
  const ownRecord = ctx.ownRecord;
  ctx.ownRecord = (u) => {
    const r = ownRecord(u);
    const a = streamerAgency(u);
    return { ...r, agencies: memberships(u), agencyInvites: invitesOf(u).length,
      streamerAgency: a ? { id: a.id, tradeName: text(a.tradeName), status: text(a.status) } : null };
  };

  const changed = (userIds, payload) => {
    const ids = new Set(userIds.map(key));
    for (const s of io.of('/').sockets.values())
      if (s.data && s.data.user && ids.has(key(s.data.user.id))) s.emit('agency:changed', payload);
  };

  // The one rights check of agency calls: administrators and the owner have every right, the team the flags
  // of their entry ("canFinance", "canWithdraw", "canStreamers"); "see" is any of them, "owner" none of them.
  const can = (a, user, right) => {
    if (!user) return false;
    if (user.isAdmin === true || isOwner(a, user)) return true;
    if (right === 'owner' || right === 'admin') return false;
    const m = memberOf(a, user);
    if (!m) return false;
    return right === 'see' || m[right] === true;
  };
  // The agency of the path and its caller when the caller holds one of the rights; else the reply is sent.
  const need = (req, res, ...rights) => {
    const user = ctx.requireUser(req, res);
    if (!user) return undefined;
    const a = byId(req.params.id);
    if (!a) { ctx.fail(res, 404, 'Agência não encontrada.'); return undefined; }
    if (!rights.some((r) => (r === 'admin' ? user.isAdmin === true : can(a, user, r)))) {
      ctx.fail(res, 403, 'Sem acesso a esta agência.');
      return undefined;
    }
    return { a, user };
  };

  ctx.agencies = { list, byId, record, canSee, canEdit, can, need, memberships, changed, userCard, rosterCard, split,
    general: DEFAULT_SPLIT, files: () => files };

  const needAgency = (req, res, user, edit) => {
    const a = byId(req.params.id);
    if (!a) { ctx.fail(res, 404, 'Agência não encontrada.'); return undefined; }
    if (!(edit ? canEdit(a, user) : canSee(a, user))) { ctx.fail(res, 403, 'Sem acesso a esta agência.'); return undefined; }
    return a;
  };

  app.get('/agency/cnpj/:cnpj', (req, res) => {
    if (!ctx.requireUser(req, res)) return;
    const cnpj = String(req.params.cnpj);
    if (!/^\d{14}$/.test(cnpj)) return ctx.fail(res, 400, 'Digite os 14 números do CNPJ');
    if (registryDown) return ctx.fail(res, 503, 'A consulta à Receita Federal está fora do ar. Preencha os dados da agência.');
    const found = REGISTRY[cnpj];
    if (!found) return ctx.fail(res, 404, 'Não encontramos este CNPJ na Receita Federal.');
    res.json({ cnpj, ...JSON.parse(JSON.stringify(found)) });
  });

  const contactError = (b) => {
    if (!text(b.tradeName).trim()) return 'Informe o nome fantasia.';
    if (!/^[^@\s]+@[^@\s]+\.[^@\s]+$/.test(text(b.email).trim())) return 'Informe um e-mail válido.';
    if (text(b.phone).replace(/\D/g, '').length < 10) return 'Informe o telefone com DDD.';
    return null;
  };

  app.post('/agency', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const b = req.json || {};
    const cnpj = text(b.cnpj).replace(/\D/g, '');
    if (cnpj.length !== 14) return ctx.fail(res, 400, 'Digite os 14 números do CNPJ');
    const bad = contactError(b);
    if (bad) return ctx.fail(res, 400, bad);
    if (list().some((a) => a.cnpj === cnpj && a.status !== 'REJECTED')) return ctx.fail(res, 409, 'Este CNPJ já tem um cadastro de agência.');
    const reg = REGISTRY[cnpj] || {};
    const a = {
      id: list().reduce((m, x) => Math.max(m, Number(x.id) || 0), 500) + 1,
      cnpj, corporateName: text(b.corporateName).trim() || text(b.tradeName).trim(), tradeName: text(b.tradeName).trim(),
      email: text(b.email).trim(), phone: text(b.phone).trim(), status: 'DRAFT', ownerId: user.id,
      ownerInCompany: Array.isArray(reg.partners)
        ? reg.partners.some((p) => String(p.name).toLowerCase() === String(user.name || '').toLowerCase()) : null,
      documents: {}, members: [], streamers: [], invites: [], createdAt: now(),
    };
    for (const k of REGISTRY_KEYS) if (reg[k] !== undefined) a[k] = JSON.parse(JSON.stringify(reg[k]));
    list().push(a);
    res.json(record(a));
  });

  app.get('/agency/:id', (req, res, next) => {
    if (!/^\d+$/.test(req.params.id)) return next();
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const a = needAgency(req, res, user, false);
    if (a) res.json(record(a));
  });

  app.put('/agency/:id', (req, res, next) => {
    if (!/^\d+$/.test(req.params.id)) return next();
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const a = needAgency(req, res, user, true);
    if (!a) return;
    const b = req.json || {};
    const bad = contactError(b);
    if (bad) return ctx.fail(res, 400, bad);
    a.tradeName = text(b.tradeName).trim();
    a.email = text(b.email).trim();
    a.phone = text(b.phone).trim();
    res.json(record(a));
  });

  // Documents: the owner uploads while the registration is open; the bytes must be the type they claim.
  app.put('/agency/:id/document/:kind', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const a = byId(req.params.id);
    if (!a) return ctx.fail(res, 404, 'Agência não encontrada.');
    if (!isOwner(a, user)) return ctx.fail(res, 403, 'Só quem cadastrou a agência envia os documentos.');
    const kind = String(req.params.kind);
    if (!KINDS.includes(kind)) return ctx.fail(res, 404, 'Documento desconhecido.');
    if (a.status !== 'DRAFT' && a.status !== 'REJECTED') return ctx.fail(res, 409, 'O cadastro já foi enviado.');
    const bytes = req.rawBody;
    if (bytes.length > MAX_DOC) return ctx.fail(res, 413, 'O arquivo passa de 12 MB. Envie um menor.');
    if (!bytes.length) return ctx.fail(res, 400, 'O arquivo está vazio.');
    const type = String(req.headers['content-type'] || '').split(';')[0].trim().toLowerCase();
    if (!TYPES.includes(type)) return ctx.fail(res, 415, 'Envie um PDF ou uma foto (JPEG, PNG ou WEBP).');
    if (sniff(bytes) !== type) return ctx.fail(res, 415, 'O arquivo não é do tipo que diz ser.');
    if (kind === 'selfie' && type === 'application/pdf') return ctx.fail(res, 415, 'A selfie precisa ser uma foto.');
    put(a, kind, Buffer.from(bytes), type);
    if (kind === 'selfie') {
      a.selfieLive = req.query.live === '1';
      a.selfieAt = now();
    }
    res.json(record(a));
  });

  app.get('/agency/:id/documents', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const a = needAgency(req, res, user, false);
    if (!a) return;
    const out = {};
    for (const k of KINDS) {
      const f = files.get(`${a.id}:${k}`);
      out[k] = f ? { url: `${ctx.baseUrl}/agency-files/${f.token}`, image: f.type !== 'application/pdf' } : null;
    }
    res.json(out);
  });

  // The attached files, by an unguessable token each (a new one on every upload).
  app.get('/agency-files/:token', (req, res) => {
    const at = byToken.get(String(req.params.token));
    const f = at && files.get(at);
    if (!f) return ctx.fail(res, 404, 'Não encontrado.');
    res.set('content-type', f.type);
    res.send(f.bytes);
  });

  app.post('/agency/:id/submit', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const a = byId(req.params.id);
    if (!a) return ctx.fail(res, 404, 'Agência não encontrada.');
    if (!isOwner(a, user)) return ctx.fail(res, 403, 'Só quem cadastrou a agência envia o cadastro.');
    if (a.status !== 'DRAFT' && a.status !== 'REJECTED') return ctx.fail(res, 409, 'O cadastro já foi enviado.');
    const d = docFlags(a);
    if (!KINDS.every((k) => d[k])) return ctx.fail(res, 400, 'Anexe os dois documentos e faça a selfie para enviar.');
    if (user.emailVerified !== true) return ctx.fail(res, 403, 'Confirme o e-mail da sua conta para enviar o cadastro.', '#VERIFY');
    a.status = 'PENDING';
    a.submittedAt = now();
    a.rejectReason = null;
    res.json(record(a));
  });

  // A member's own agency and invites.
  app.get('/user/me/agency', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (user) res.json(mine(user));
  });

  const leaveAll = (user) => {
    for (const a of list()) if (Array.isArray(a.streamers)) a.streamers = a.streamers.filter((id) => key(id) !== key(user.id));
  };
  const inviteOf = (user, id) => {
    for (const a of list())
      for (const i of Array.isArray(a.invites) ? a.invites : [])
        if (key(i.id) === key(id) && key(i.userId) === key(user.id)) return { a, i };
    return null;
  };
  const answer = (accept) => (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const found = inviteOf(user, req.params.id);
    if (!found) return ctx.fail(res, 404, 'Convite não encontrado.');
    const { a, i } = found;
    a.invites = a.invites.filter((x) => x !== i);
    if (accept) {
      leaveAll(user);
      if (!Array.isArray(a.streamers)) a.streamers = [];
      a.streamers.push(user.id);
    }
    changed([user.id], { agencyId: a.id });
    res.json(mine(user));
  };
  app.post('/user/me/agency/invites/:id/accept', answer(true));
  app.post('/user/me/agency/invites/:id/decline', answer(false));
  app.delete('/user/me/agency', (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return;
    const a = streamerAgency(user);
    if (!a) return ctx.fail(res, 404, 'Você não faz parte de uma agência.');
    leaveAll(user);
    changed([user.id], { agencyId: a.id });
    res.json(mine(user));
  });

  if (ctx.opts.control) {
    const router = ctx.control.router;
    // {down}: the registry lookup answers 503 while down.
    router.post('/agencies/registry', (req, res) => {
      registryDown = (req.json || {}).down === true;
      res.json({ down: registryDown });
    });
    // {id, status, rejectReason}: a review decision without the staff screens.
    router.post('/agencies/status', (req, res) => {
      const b = req.json || {};
      const a = byId(b.id);
      if (!a) return res.status(404).json({ ok: false });
      if (typeof b.status === 'string') a.status = b.status;
      if (b.rejectReason !== undefined) a.rejectReason = b.rejectReason;
      res.json(record(a));
    });
  }
};
