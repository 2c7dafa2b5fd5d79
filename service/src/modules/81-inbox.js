'use strict';
// The support inbox: the conversations that reach the platform by WhatsApp, Instagram and its e-mail box, for
// administrators only. GET /inbox lists them newest first (30 a page, filtered by channel or unread, searched,
// paged by `before` = the last conversation's lastAt), GET /inbox/<id> holds one with its newest 40 messages
// (oldest first, paged by `before` = the oldest message's createdAt) and reads it, POST /inbox/<id>/messages
// answers within the reply window, and every change reaches the administrators' sockets as "inbox:changed"
// {conversationId, messageId, unread}. A reply is DELIVERED and then READ a moment later; one contact's replies
// always fail. With --demo a contact writes about every 20 seconds.
//
// The webhook that Meta calls is served here too: GET /inbox/webhook/meta answers Meta's verification with the
// token the parameters module keeps as a setting (ctx.inboxVerifyToken, reported in GET /param "inboxWebhook").

const PAGE = 30;
const MESSAGES = 40;
const WINDOW_MS = 24 * 3600 * 1000;
const MAX_TEXT = 4000;

exports.register = (ctx) => {
  const { app, io } = ctx;
  const key = (id) => String(id);
  const iso = (ms) => new Date(ms).toISOString();

  const defaults = () => ({ deliverMs: 1200, readMs: 2600, demo: true, demoMs: 20000 });
  let config = defaults();
  let convs = [];
  let nextMsg = 1;
  let timers = [];
  const later = (ms, fn) => {
    const t = setTimeout(() => {
      timers = timers.filter((x) => x !== t);
      fn();
    }, ms);
    t.unref();
    timers.push(t);
  };

  const convOf = (id) => convs.find((c) => key(c.id) === key(id));
  const lastIn = (c) => {
    for (let i = c.messages.length - 1; i >= 0; --i) if (c.messages[i].direction === 'IN') return c.messages[i];
    return undefined;
  };
  const windowOf = (c) => {
    if (c.channel === 'EMAIL') return { canReply: true, replyUntil: null };
    const m = lastIn(c);
    if (!m) return { canReply: false, replyUntil: null };
    const until = Date.parse(m.createdAt) + WINDOW_MS;
    return { canReply: Date.now() < until, replyUntil: iso(until) };
  };
  const record = (c) => {
    const last = c.messages[c.messages.length - 1];
    let subject = null;
    for (let i = c.messages.length - 1; i >= 0 && subject === null; --i) if (c.messages[i].subject) subject = c.messages[i].subject;
    const user = c.userId ? ctx.userById(c.userId) : undefined;
    return {
      id: c.id,
      channel: c.channel,
      name: c.name,
      username: c.username,
      externalId: c.externalId,
      user: user ? { id: user.id, nickname: user.nickname, username: user.username } : null,
      lastAt: last ? last.createdAt : null,
      lastText: last ? last.text : '',
      subject: c.channel === 'EMAIL' ? subject : null,
      unread: c.unread,
      ...windowOf(c),
    };
  };
  const unreadTotal = () => convs.filter((c) => c.unread > 0).length;
  const lastAtMs = (c) => (c.messages.length ? Date.parse(c.messages[c.messages.length - 1].createdAt) : 0);
  const byRecent = (a, b) => lastAtMs(b) - lastAtMs(a) || Number(b.id) - Number(a.id);

  // Every new message a moment of its own (`before` compares strictly); the seed's lie minutes apart.
  let lastStamp = 0;
  const stamp = (ms) => {
    const at = Math.max(Math.round(ms), lastStamp + 1);
    lastStamp = at;
    return at;
  };
  const add = (c, m) => {
    const msg = { id: nextMsg++, direction: 'IN', kind: 'text', text: '', subject: null, status: 'READ', error: null, sender: null, ...m };
    c.messages.push(msg);
    c.messages.sort((x, y) => Date.parse(x.createdAt) - Date.parse(y.createdAt) || x.id - y.id);
    return msg;
  };

  const admins = () => [...io.of('/').sockets.values()].filter((s) => {
    const u = s.data.user && ctx.userById(s.data.user.id);
    return u && u.isAdmin === true;
  });
  // What was sent to the administrators, for tests: the payload, the message's status then and how many heard it.
  let sent = [];
  const changed = (c, message) => {
    const payload = { conversationId: key(c.id), ...(message ? { messageId: key(message.id) } : {}), unread: unreadTotal() };
    const to = admins();
    for (const s of to) s.emit('inbox:changed', payload);
    sent.push({ ...payload, status: message ? message.status : null, sockets: to.length });
  };

  // A contact writes: the conversation moves up, counts one more unread and its reply window opens again.
  const incoming = (c, text, kind = 'text', subject = null) => {
    const m = add(c, { direction: 'IN', kind, text, subject, status: 'RECEIVED', createdAt: iso(stamp(Date.now())) });
    c.unread += 1;
    changed(c, m);
    return m;
  };

  // ---- The demo's people

  const seed = () => {
    for (const t of timers) clearTimeout(t);
    timers = [];
    config = defaults();
    convs = [];
    sent = [];
    nextMsg = 1;
    lastStamp = 0;
    const now = Date.now();
    const min = 60000;
    const hour = 60 * min;
    const day = 24 * hour;
    // A small fixed sequence, so every run seeds the same inbox.
    let s = 56;
    const rnd = () => {
      s = (s * 1103515245 + 12345) % 2147483648;
      return s / 2147483648;
    };
    const carla = { id: 3, nickname: 'Carla Mendes' };
    const make = (id, channel, fields) => {
      const c = { id, channel, name: null, username: null, externalId: '', userId: null, unread: 0, failing: false, messages: [], ...fields };
      convs.push(c);
      return c;
    };
    const talk = (c, lines, endsAgo) => {
      // Lines oldest first, a few minutes apart, the last one `endsAgo` ms before now.
      const start = now - endsAgo - (lines.length - 1) * 7 * min;
      lines.forEach((l, i) => {
        const [direction, text, extra] = l;
        add(c, {
          direction,
          text,
          kind: (extra && extra.kind) || 'text',
          subject: (extra && extra.subject) || null,
          status: direction === 'OUT' ? (extra && extra.status) || 'READ' : 'RECEIVED',
          error: (extra && extra.error) || null,
          sender: direction === 'OUT' ? carla : null,
          createdAt: iso(start + i * 7 * min),
        });
      });
    };

    // Mariana: a long WhatsApp history that pages back, with media.
    const mariana = make(101, 'WHATSAPP', { name: 'Mariana Costa', externalId: '5511987654321', unread: 2 });
    const older = [];
    const topics = ['minha recarga não caiu', 'o presente sumiu da live', 'não consigo entrar na live', 'mudei de número', 'a live travou'];
    for (let i = 0; i < 110; ++i) {
      if (i % 9 === 4) older.push(['IN', ['[Imagem]', '[Áudio]', '[Figurinha]'][i % 3], { kind: ['image', 'audio', 'sticker'][i % 3] }]);
      else if (i % 2) older.push(['OUT', `Oi Mariana! Sobre "${topics[i % topics.length]}": já estamos vendo (${i + 1}).`]);
      else older.push(['IN', `Oi, ${topics[i % topics.length]} (${i + 1})`]);
    }
    const startOld = now - 9 * day;
    older.forEach(([direction, text, extra], i) => add(mariana, {
      direction,
      text,
      kind: (extra && extra.kind) || 'text',
      status: direction === 'OUT' ? 'READ' : 'RECEIVED',
      sender: direction === 'OUT' ? carla : null,
      createdAt: iso(startOld + i * 100 * min),
    }));
    talk(mariana, [
      ['IN', 'Bom dia! Comprei moedas pelo Pix e ainda não apareceram'],
      ['OUT', 'Bom dia, Mariana! Me passa o horário da compra?'],
      ['IN', '[Imagem]', { kind: 'image' }],
      ['IN', 'Foi às 9h12, o comprovante está aí em cima'],
    ], 2 * min);

    // Bia: Instagram, linked to Ana's account.
    const bia = make(102, 'INSTAGRAM', { username: 'bia.makeup', externalId: '17841400000000102', userId: 1, unread: 1 });
    talk(bia, [
      ['IN', '[Reel]', { kind: 'reel' }],
      ['IN', 'Vocês podem divulgar meu reel na página?'],
      ['OUT', 'Oi Bia! Vamos ver com a equipe de conteúdo.'],
      ['IN', '[Story]', { kind: 'story' }],
    ], 40 * min);

    // Pedro: e-mail with subjects and an attachment.
    const pedro = make(103, 'EMAIL', { name: 'Pedro Henrique', externalId: 'pedro.henrique@exemplo.com.br', unread: 1 });
    talk(pedro, [
      ['IN', 'Olá, pedi um saque há três dias e ele continua pendente.\nPodem verificar?', { subject: 'Problema com saque' }],
      ['OUT', 'Olá Pedro, o saque foi autorizado hoje e deve cair em até 1 dia útil.', { status: 'SENT' }],
      ['IN', '[Anexo]', { kind: 'document', subject: 'Re: Problema com saque' }],
      ['IN', 'Segue o extrato do banco em anexo.', { subject: 'Re: Problema com saque' }],
    ], 3 * hour);

    // João: the window closes in a few hours.
    const joao = make(104, 'WHATSAPP', { name: 'João Pereira', externalId: '5521988887777' });
    talk(joao, [
      ['IN', 'Oi, como faço para virar streamer?'],
      ['OUT', 'Oi João! No seu perfil, toque em "Quero ser streamer".', {}],
      ['IN', 'Obrigado, vou tentar à noite'],
    ], 20 * hour);

    // Carlos: wrote more than a day ago, the window is closed.
    const carlos = make(105, 'WHATSAPP', { name: 'Carlos Souza', externalId: '5531977776666' });
    talk(carlos, [
      ['IN', 'Vocês têm vaga para moderador?'],
      ['OUT', 'Oi Carlos! Por enquanto não, mas guardamos seu contato.'],
      ['IN', 'Beleza, obrigado'],
    ], 30 * hour);

    // Lucas: a number the channel refuses; his replies fail.
    const lucas = make(106, 'WHATSAPP', { name: 'Lucas Almeida', externalId: '5511900000000', failing: true, unread: 1 });
    talk(lucas, [
      ['IN', 'Meu cadastro foi bloqueado, por quê?'],
      ['OUT', 'Oi Lucas, vou verificar e já te respondo.', { status: 'FAILED', error: 'Este número não recebe mensagens pelo WhatsApp.' }],
      ['IN', 'Alguém aí?'],
    ], 5 * hour);

    // A contact with no name: the number stands for it.
    const noName = make(107, 'WHATSAPP', { name: '   ', username: '', externalId: '5521999990000', unread: 3 });
    talk(noName, [['IN', 'oi'], ['IN', '[Localização]', { kind: 'location' }], ['IN', 'preciso de ajuda']], 70 * min);

    // Many unread on Instagram.
    const many = make(108, 'INSTAGRAM', { name: 'Fã Clube da Luna', username: 'fclubeluna', externalId: '17841400000000108', unread: 120 });
    talk(many, [['IN', 'Quando a Luna volta ao vivo?'], ['IN', '[Vídeo]', { kind: 'video' }], ['IN', 'Responde aí!!!']], 8 * hour);

    // The rest of the seventy, over the last weeks.
    const first = ['Ana', 'Beatriz', 'Camila', 'Daniel', 'Eduardo', 'Fernanda', 'Gabriel', 'Helena', 'Igor', 'Juliana', 'Kleber',
      'Larissa', 'Marcos', 'Natália', 'Otávio', 'Paula', 'Rafael', 'Sabrina', 'Tiago', 'Vanessa', 'Wagner', 'Yasmin'];
    const last = ['Silva', 'Santos', 'Oliveira', 'Souza', 'Rodrigues', 'Ferreira', 'Alves', 'Pereira', 'Lima', 'Gomes', 'Ribeiro'];
    const asks = ['Como compro moedas?', 'Meu presente não apareceu na live', 'Quero cancelar minha conta', 'Esqueci minha senha',
      'A live do Bruno caiu', 'Posso mudar meu @?', 'Como funciona a agência?', 'Recebi uma cobrança estranha', '[Imagem]',
      'Obrigado pelo atendimento!', '[Áudio]', 'Vocês têm parceria com marcas?'];
    const kinds = { '[Imagem]': 'image', '[Áudio]': 'audio' };
    const channels = ['WHATSAPP', 'INSTAGRAM', 'EMAIL'];
    for (let i = 0; i < 62; ++i) {
      const id = 109 + i;
      const channel = channels[i % 3];
      const f = first[i % first.length];
      const l = last[(i * 7) % last.length];
      const fields = channel === 'WHATSAPP' ? { name: `${f} ${l}`, externalId: `55${11 + (i % 80)}9${String(10000000 + i * 7919).slice(0, 8)}` }
        : channel === 'INSTAGRAM' ? { name: i % 4 ? `${f} ${l}` : null, username: `${f.toLowerCase()}.${l.toLowerCase()}${i}`, externalId: `178414000${id}` }
          : { name: `${f} ${l}`, externalId: `${f.toLowerCase()}.${l.toLowerCase()}@exemplo.com.br` };
      const c = make(id, channel, { ...fields, unread: rnd() < 0.3 ? 1 + Math.floor(rnd() * 4) : 0 });
      const n = 2 + Math.floor(rnd() * 5);
      const lines = [];
      for (let k = 0; k < n; ++k) {
        const out = k % 2 === 1;
        const text = out ? `Oi ${f}, obrigado por escrever! Já vamos ver isso.` : asks[Math.floor(rnd() * asks.length)];
        lines.push([out ? 'OUT' : 'IN', text, {
          kind: out ? 'text' : kinds[text] || 'text',
          subject: channel === 'EMAIL' && !out ? (k ? 'Re: ' : '') + 'Dúvida sobre a conta' : null,
          status: channel === 'EMAIL' ? 'SENT' : 'READ',
        }]);
      }
      talk(c, lines, Math.round((2 + i * 9 + rnd() * 6) * hour));
    }
  };
  seed();
  ctx.onReset.push(seed);

  // ---- Meta's webhook verification (no member token: Meta calls it)

  app.get('/inbox/webhook/meta', (req, res) => {
    const q = req.query || {};
    const verifyToken = typeof ctx.inboxVerifyToken === 'function' ? ctx.inboxVerifyToken() : '';
    if (verifyToken && q['hub.mode'] === 'subscribe' && q['hub.verify_token'] === verifyToken) {
      return res.type('text/plain').send(String(q['hub.challenge'] || ''));
    }
    res.status(403).json({ $error: { msg: 'Token de verificação inválido.' } });
  });

  // ---- Administrators

  const text = (v) => (typeof v === 'string' ? v : '');
  const fold = (v) => text(v).normalize('NFD').replace(/\p{M}/gu, '').toLowerCase();

  app.get('/inbox/unread', (req, res) => {
    if (!ctx.requireAdmin(req, res)) return;
    res.json({ unread: unreadTotal() });
  });

  app.get('/inbox', (req, res) => {
    if (!ctx.requireAdmin(req, res)) return;
    const q = req.query || {};
    let list = convs.slice();
    if (q.unread === '1') list = list.filter((c) => c.unread > 0);
    else if (typeof q.channel === 'string' && q.channel) list = list.filter((c) => c.channel === q.channel);
    const words = fold(q.search).trim();
    if (words) {
      list = list.filter((c) => [c.name, c.username, c.externalId, ...c.messages.flatMap((m) => [m.text, m.subject])]
        .some((v) => fold(v).includes(words)));
    }
    if (typeof q.before === 'string' && q.before) {
      const before = Date.parse(q.before);
      if (Number.isNaN(before)) return ctx.fail(res, 400, 'Data inválida.');
      list = list.filter((c) => lastAtMs(c) < before);
    }
    list.sort(byRecent);
    res.json({ items: list.slice(0, PAGE).map(record), unread: unreadTotal() });
  });

  app.get('/inbox/:id', (req, res) => {
    if (!ctx.requireAdmin(req, res)) return;
    const c = convOf(req.params.id);
    if (!c) return ctx.fail(res, 404, 'Conversa não encontrada.');
    let list = c.messages;
    const q = req.query || {};
    if (typeof q.before === 'string' && q.before) {
      const before = Date.parse(q.before);
      if (Number.isNaN(before)) return ctx.fail(res, 400, 'Data inválida.');
      list = list.filter((m) => Date.parse(m.createdAt) < before);
    } else if (c.unread > 0) {
      // Opening a conversation reads it; the others hear the new count (no message changed).
      c.unread = 0;
      changed(c, null);
    }
    const page = list.slice(-MESSAGES);
    res.json({ conversation: record(c), messages: page, more: list.length > page.length });
  });

  app.post('/inbox/:id/messages', (req, res) => {
    const admin = ctx.requireAdmin(req, res);
    if (!admin) return;
    const c = convOf(req.params.id);
    if (!c) return ctx.fail(res, 404, 'Conversa não encontrada.');
    const body = text((req.json || {}).text).trim();
    if (!body) return ctx.fail(res, 400, 'Escreva a resposta.');
    const length = [...new Intl.Segmenter('pt', { granularity: 'grapheme' }).segment(body)].length;
    if (length > MAX_TEXT) return ctx.fail(res, 400, `A resposta passa de ${MAX_TEXT} caracteres.`);
    if (!windowOf(c).canReply) return ctx.fail(res, 400, 'Já passaram 24 horas desde a última mensagem desta pessoa.');
    const failed = c.failing;
    const m = add(c, {
      direction: 'OUT',
      text: body,
      subject: c.channel === 'EMAIL' ? (record(c).subject ? `Re: ${record(c).subject.replace(/^Re: /, '')}` : null) : null,
      status: failed ? 'FAILED' : 'SENT',
      error: failed ? 'Este número não recebe mensagens pelo WhatsApp.' : null,
      sender: { id: admin.id, nickname: admin.nickname },
      createdAt: iso(stamp(Date.now())),
    });
    res.json({ conversation: record(c), message: m });
    changed(c, m);
    if (failed || c.channel === 'EMAIL') return;
    later(config.deliverMs, () => {
      if (!convOf(c.id)) return;
      m.status = 'DELIVERED';
      changed(c, m);
      later(Math.max(0, config.readMs - config.deliverMs), () => {
        m.status = 'READ';
        changed(c, m);
      });
    });
  });

  // ---- The demo: a contact writes now and then

  if (ctx.demo) {
    const lines = ['Oi, alguém pode me ajudar?', 'Ainda estou esperando...', '[Imagem]', 'Obrigado!', 'Consegui resolver, valeu',
      'Qual o horário de atendimento?', '[Áudio]'];
    let n = 0;
    let last = 0;
    const tick = setInterval(() => {
      if (!config.demo || Date.now() - last < config.demoMs) return;
      last = Date.now();
      const pool = convs.filter((c) => !c.failing);
      if (!pool.length) return;
      const c = pool[(n * 7) % Math.min(pool.length, 12)];
      const line = lines[n % lines.length];
      n++;
      incoming(c, line, line.startsWith('[') ? (line === '[Áudio]' ? 'audio' : 'image') : 'text');
    }, 1000);
    tick.unref();
    if (ctx.server) ctx.server.on('close', () => clearInterval(tick));
  }

  // ---- Test control

  if (ctx.opts.control) {
    // {conversationId, text, kind, subject}: that contact writes.
    app.post('/__control/inbox/incoming', (req, res) => {
      const b = req.json || {};
      const c = convOf(b.conversationId);
      if (!c) return res.status(404).json({});
      const m = incoming(c, String(b.text == null ? '' : b.text), typeof b.kind === 'string' ? b.kind : 'text', b.subject || null);
      res.json({ conversation: record(c), message: m });
    });
    // {deliverMs, readMs, demo, demoMs}: how fast replies are delivered and read, and whether the demo writes.
    app.post('/__control/inbox/config', (req, res) => {
      const b = req.json || {};
      for (const k of ['deliverMs', 'readMs', 'demoMs']) if (Number.isFinite(b[k]) && b[k] >= 0) config[k] = b[k];
      if (typeof b.demo === 'boolean') config.demo = b.demo;
      res.json(config);
    });
    // {conversationId, count}: that many older messages before the first one (long conversations).
    app.post('/__control/inbox/history', (req, res) => {
      const b = req.json || {};
      const c = convOf(b.conversationId);
      if (!c) return res.status(404).json({});
      const firstMs = c.messages.length ? Date.parse(c.messages[0].createdAt) : Date.now();
      const count = Math.min(Number(b.count) || 0, 20000);
      // Older than everything, a minute apart, oldest first so the stamps keep their order.
      for (let i = count; i >= 1; --i) {
        const at = firstMs - i * 60000;
        c.messages.push({ id: nextMsg++, direction: i % 3 ? 'IN' : 'OUT', kind: 'text', text: `Mensagem antiga ${count - i + 1}`,
          subject: null, status: i % 3 ? 'RECEIVED' : 'READ', error: null, sender: i % 3 ? null : { id: 3, nickname: 'Carla Mendes' },
          createdAt: iso(at) });
      }
      c.messages.sort((x, y) => Date.parse(x.createdAt) - Date.parse(y.createdAt) || x.id - y.id);
      res.json({ count: c.messages.length });
    });
    // {count}: that many more contacts, each with one message, older than every conversation (long lists).
    app.post('/__control/inbox/contacts', (req, res) => {
      const count = Math.min(Number((req.json || {}).count) || 0, 5000);
      const oldest = convs.reduce((ms, c) => Math.min(ms, lastAtMs(c) || ms), Date.now());
      let id = convs.reduce((n, c) => Math.max(n, Number(c.id) || 0), 0);
      const channels = ['WHATSAPP', 'INSTAGRAM', 'EMAIL'];
      for (let i = 1; i <= count; ++i) {
        const channel = channels[i % 3];
        const c = { id: ++id, channel, name: `Contato ${i}`, username: channel === 'INSTAGRAM' ? `contato${i}` : null,
          externalId: channel === 'EMAIL' ? `contato${i}@exemplo.com.br` : `55119${String(10000000 + i)}`, userId: null,
          unread: i % 5 ? 0 : 1, failing: false, messages: [] };
        c.messages.push({ id: nextMsg++, direction: 'IN', kind: 'text', text: `Pergunta do contato ${i}`, subject: null,
          status: 'RECEIVED', error: null, sender: null, createdAt: iso(oldest - i * 60000) });
        convs.push(c);
      }
      res.json({ count: convs.length });
    });
    app.get('/__control/inbox/events', (_req, res) => res.json(sent));
    app.get('/__control/inbox/conversations', (_req, res) => {
      res.json(convs.map((c) => ({ ...record(c), count: c.messages.length })));
    });
  }
};
