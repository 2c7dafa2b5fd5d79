'use strict';
// Staff's side of the agencies: the list with its search and status filter, switching an approved agency on
// and off, and the review of a registration. Administrators only; the store is the agencies module's.
const MAX_REASON = 500;

exports.register = (ctx) => {
  const { app } = ctx;
  const digits = (v) => String(v || '').replace(/\D/g, '');
  const fold = (v) => String(v || '').normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase();

  // One row of the list: the split in force and the number of streamers instead of their cards.
  const row = (a) => {
    const r = ctx.agencies.record(a);
    return {
      id: r.id, tradeName: r.tradeName, corporateName: r.corporateName, cnpj: r.cnpj, status: r.status,
      streamers: Array.isArray(a.streamers) ? a.streamers.length : 0, streamerPercent: r.streamerPercent,
      agencyPercent: r.agencyPercent, customSplit: r.customSplit, submittedAt: r.submittedAt, isActive: r.isActive,
    };
  };

  app.get('/agency', (req, res) => {
    if (!ctx.requireAdmin(req, res)) return;
    const search = typeof req.query.search === 'string' ? req.query.search.trim() : '';
    const status = typeof req.query.status === 'string' ? req.query.status : '';
    const words = fold(search);
    const numbers = digits(search);
    const rows = ctx.agencies.list().filter((a) => {
      if (status && a.status !== status) return false;
      if (!search) return true;
      const byName = fold(a.tradeName).includes(words) || fold(a.corporateName).includes(words);
      return byName || (numbers.length > 0 && digits(a.cnpj).includes(numbers));
    });
    // Newest submissions first, the rest by name.
    rows.sort((x, y) => String(y.submittedAt || '').localeCompare(String(x.submittedAt || '')) ||
      String(x.tradeName || '').localeCompare(String(y.tradeName || '')));
    res.json(rows.map(row));
  });

  const agencyOf = (req, res) => {
    const a = ctx.agencies.byId(req.params.id);
    if (!a) ctx.fail(res, 404, 'Agência não encontrada.');
    return a;
  };

  app.put('/agency/:id/active', (req, res) => {
    if (!ctx.requireAdmin(req, res)) return;
    const a = agencyOf(req, res);
    if (!a) return;
    const on = (req.json || {}).isActive;
    if (typeof on !== 'boolean') return ctx.fail(res, 400, 'Diga se a agência fica ativa.');
    if (a.status !== 'APPROVED') return ctx.fail(res, 409, 'Só uma agência aprovada é ativada ou desativada.');
    a.isActive = on;
    ctx.agencies.changed([a.ownerId], { agencyId: a.id, isActive: on });
    res.json(ctx.agencies.record(a));
  });

  app.put('/agency/:id/review', (req, res) => {
    const admin = ctx.requireAdmin(req, res);
    if (!admin) return;
    const a = agencyOf(req, res);
    if (!a) return;
    if (a.status !== 'PENDING' && a.status !== 'REJECTED') return ctx.fail(res, 409, 'Este cadastro não está em análise.');
    const b = req.json || {};
    if (typeof b.approve !== 'boolean') return ctx.fail(res, 400, 'Diga se o cadastro foi aprovado.');
    if (b.approve) {
      a.status = 'APPROVED';
      a.rejectReason = null;
      if (a.isActive === undefined) a.isActive = true;
    } else {
      const reason = typeof b.reason === 'string' ? b.reason.trim() : '';
      if (!reason) return ctx.fail(res, 400, 'Informe o motivo da recusa');
      if ([...reason].length > MAX_REASON) return ctx.fail(res, 400, 'O motivo passou de 500 caracteres.');
      a.status = 'REJECTED';
      a.rejectReason = reason;
    }
    a.reviewedAt = new Date().toISOString();
    a.reviewedBy = admin.id;
    // The owner's membership follows the store; their screens hear of it.
    ctx.agencies.changed([a.ownerId], { agencyId: a.id, status: a.status });
    res.json(ctx.agencies.record(a));
  });
};
