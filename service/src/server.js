'use strict';
// Stand-in of the Zomly service on loopback: REST, realtime socket and media, with seeded demo data.
// Start: node src/server.js [--port N] [--control] [--demo] [--data DIR] [--quiet]
// Prints "LISTENING <port>" on stdout once it accepts connections.
const fs = require('fs');
const path = require('path');
const http = require('http');
const express = require('express');
const { Server: SocketServer } = require('socket.io');
const { createControl } = require('./control');
const { loadState } = require('./state');

function parseArgs(argv) {
  const opts = { port: 0, control: false, demo: false, data: path.join(__dirname, '..', 'data'), quiet: false };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a === '--port') opts.port = Number(argv[++i]);
    else if (a === '--control') opts.control = true;
    else if (a === '--demo') opts.demo = true;
    else if (a === '--data') opts.data = argv[++i];
    else if (a === '--quiet') opts.quiet = true;
  }
  return opts;
}

async function start(opts) {
  const app = express();
  app.disable('x-powered-by');
  app.set('etag', false);
  const server = http.createServer(app);
  const io = new SocketServer(server, { path: '/socket.io', transports: ['websocket'], cors: { origin: '*' } });

  const ctx = {
    opts,
    // Demo activity (moving pictures, chat, gifts) for a person trying the client: always without the test
    // control, and with it when asked (the real-window walks).
    demo: !opts.control || opts.demo,
    app,
    io,
    server,
    state: loadState(opts.data),
    log: (...a) => { if (!opts.quiet) console.error('[service]', ...a); },
    // Set by the bound port once listening; modules that build absolute URLs read it.
    baseUrl: '',
    onReset: [],
    // Run once the port is bound (ctx.baseUrl is set), for seed data that holds absolute URLs.
    onListen: [],
  };

  // Raw body for every request: the log keeps it byte for byte, routes read req.json.
  app.use(express.raw({ type: () => true, limit: '256mb' }));
  app.use((req, _res, next) => {
    req.rawBody = Buffer.isBuffer(req.body) ? req.body : Buffer.alloc(0);
    req.json = undefined;
    const type = String(req.headers['content-type'] || '');
    if (req.rawBody.length && type.includes('json')) {
      try { req.json = JSON.parse(req.rawBody.toString('utf8')); } catch { req.json = undefined; }
    }
    next();
  });

  const control = createControl(ctx);
  ctx.control = control;
  if (opts.control) app.use('/__control', control.router);
  app.use(control.middleware);

  const moduleDir = path.join(__dirname, 'modules');
  for (const f of fs.readdirSync(moduleDir).filter((n) => n.endsWith('.js')).sort()) {
    require(path.join(moduleDir, f)).register(ctx);
  }

  app.use((req, res) => res.status(404).json({ $error: { msg: 'Não encontrado.' } }));
  // Express 5 passes async route errors here.
  app.use((err, req, res, _next) => {
    ctx.log('route error', req.method, req.path, err && err.message);
    if (!res.headersSent) res.status(500).json({ $error: { msg: 'Erro interno.' } });
  });

  await new Promise((resolve) => server.listen(opts.port, '127.0.0.1', resolve));
  const port = server.address().port;
  ctx.baseUrl = `http://127.0.0.1:${port}`;
  for (const f of ctx.onListen) f();
  process.stdout.write(`LISTENING ${port}\n`);
  return ctx;
}

if (require.main === module) {
  start(parseArgs(process.argv.slice(2))).catch((e) => {
    console.error(e);
    process.exit(1);
  });
  // The test fixture closes our stdin (a pipe) when it is done with us. A script's background job has
  // /dev/null there instead and runs until it is stopped.
  let piped = false;
  try { piped = fs.fstatSync(0).isFIFO(); } catch { piped = false; }
  if (piped) {
    process.stdin.on('end', () => process.exit(0));
    process.stdin.resume();
  }
}

module.exports = { start, parseArgs };
