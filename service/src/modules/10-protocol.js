'use strict';
// The reply envelope every route uses: errors as {"$error": {msg, action}}, notices as {"$success": {msg}},
// and the member behind the "security-token" header.
exports.register = (ctx) => {
  ctx.fail = (res, status, msg, action) => {
    const error = { msg };
    if (action) error.action = action;
    return res.status(status).json({ $error: error });
  };
  ctx.ok = (res, msg, extra = {}) => res.json({ ...extra, $success: { msg } });

  ctx.users = () => ctx.state.users || [];
  ctx.userByToken = (token) => (token ? ctx.users().find((u) => u.securityToken === token) : undefined);
  ctx.userById = (id) => ctx.users().find((u) => String(u.id) === String(id));

  // The member of the request, or a 401 with "#LOGOUT" already sent.
  ctx.requireUser = (req, res) => {
    const user = ctx.userByToken(req.get('security-token'));
    if (!user) {
      ctx.fail(res, 401, 'Sua sessão expirou. Entre de novo.', '#LOGOUT');
      return undefined;
    }
    return user;
  };

  // The administrator of the request, or a 401 / 403 already sent. Every staff route asks this: hiding an entry
  // in the client protects nothing.
  ctx.requireAdmin = (req, res) => {
    const user = ctx.requireUser(req, res);
    if (!user) return undefined;
    if (user.isAdmin !== true) {
      ctx.fail(res, 403, 'Sem acesso.');
      return undefined;
    }
    return user;
  };

  // What the service shows of a member to themselves: everything but the secrets.
  ctx.ownRecord = (u) => {
    const { password, securityToken, ...rest } = u;
    return rest;
  };
  // What others see of a member.
  ctx.publicUser = (u) => ({ id: u.id, nickname: u.nickname, username: u.username, pictureUrl: u.pictureUrl, level: u.level });
};
