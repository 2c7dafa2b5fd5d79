'use strict';
// Test control: scripted replies, request log, reset. Mounted under /__control only with --control.
const express = require('express');
const { loadState } = require('./state');

function createControl(ctx) {
  let scripts = [];
  let log = [];

  const router = express.Router();
  const body = (req) => req.json || {};

  // {method, path, status, json | body | bodyBase64, headers, delayMs, drop, times}
  router.post('/script', (req, res) => {
    const s = body(req);
    scripts.push({
      method: String(s.method || '*').toUpperCase(),
      path: String(s.path || '*'),
      status: Number.isInteger(s.status) ? s.status : 200,
      json: s.json,
      body: s.body,
      bytes: typeof s.bodyBase64 === 'string' ? Buffer.from(s.bodyBase64, 'base64') : undefined,
      headers: s.headers || {},
      delayMs: Number(s.delayMs) || 0,
      drop: s.drop === true,
      times: Number.isInteger(s.times) ? s.times : 1,
    });
    res.json({ ok: true });
  });
  router.post('/reset', (_req, res) => {
    scripts = [];
    log = [];
    ctx.state = loadState(ctx.opts.data);
    for (const f of ctx.onReset) f();
    res.json({ ok: true });
  });
  router.get('/log', (_req, res) => res.json(log));
  router.delete('/log', (_req, res) => { log = []; res.json({ ok: true }); });

  const matches = (s, req) => (s.method === '*' || s.method === req.method) && (s.path === '*' || s.path === req.path);

  const middleware = (req, res, next) => {
    if (req.path.startsWith('/__control') || req.path.startsWith('/socket.io')) return next();
    const headers = [];
    for (let i = 0; i < req.rawHeaders.length; i += 2) headers.push([req.rawHeaders[i], req.rawHeaders[i + 1]]);
    log.push({
      method: req.method,
      path: req.path,
      url: req.originalUrl,
      query: req.query,
      headers,
      body: req.rawBody.toString('utf8'),
      size: req.rawBody.length,
    });
    const i = scripts.findIndex((s) => matches(s, req));
    if (i < 0) return next();
    const s = scripts[i];
    if (--s.times <= 0) scripts.splice(i, 1);
    setTimeout(() => {
      if (s.drop) return req.socket.destroy();
      res.status(s.status);
      for (const [k, v] of Object.entries(s.headers)) res.set(k, String(v));
      if (s.bytes !== undefined) res.send(s.bytes);
      else if (s.body !== undefined) res.send(String(s.body));
      else if (s.json !== undefined) res.json(s.json);
      else res.end();
    }, s.delayMs);
  };

  return { router, middleware, get log() { return log; } };
}

module.exports = { createControl };
