'use strict';
// Desktop update downloads: the description of the latest Windows build and the installer files.
//   GET /downloads/latest-windows.json   the description ("build", "version", "notes", "file", "sha256")
//   GET /downloads/<file>                an installer file
// Control (with --control):
//   POST /__control/downloads/latest  {description}            replaces the description (any JSON)
//   POST /__control/downloads/file    {name, text | base64, stallAfter, sizeUnknown}
//        adds a file; with stallAfter the reply sends that many bytes, then nothing more; with sizeUnknown
//        it announces no length
const crypto = require('crypto');

const defaultInstaller = Buffer.from('#!/bin/sh\n# Stand-in installer: it installs nothing.\nexit 0\n');

function seed() {
  const files = new Map([['zomly-setup.exe', { bytes: defaultInstaller, stallAfter: null, sizeUnknown: false }]]);
  const latest = {
    build: 100,
    version: '1.0.0',
    notes: '',
    file: 'zomly-setup.exe',
    sha256: crypto.createHash('sha256').update(defaultInstaller).digest('hex'),
  };
  return { files, latest };
}

exports.register = (ctx) => {
  let downloads = seed();
  ctx.onReset.push(() => { downloads = seed(); });

  ctx.app.get('/downloads/latest-windows.json', (_req, res) => {
    res.set('Cache-Control', 'no-store');
    res.type('application/json').send(JSON.stringify(downloads.latest));
  });

  ctx.app.get('/downloads/:file', (req, res) => {
    const f = downloads.files.get(req.params.file);
    if (!f) return res.status(404).json({ $error: { msg: 'Arquivo não encontrado.' } });
    res.set('Content-Type', 'application/octet-stream');
    if (f.stallAfter === null) return res.send(f.bytes);
    // Announce the whole size (or none), send the beginning, then stall until the client gives up.
    if (!f.sizeUnknown) res.set('Content-Length', String(f.bytes.length));
    res.write(f.bytes.subarray(0, f.stallAfter));
    req.on('close', () => res.destroy());
  });

  if (!ctx.opts.control) return;
  ctx.control.router.post('/downloads/latest', (req, res) => {
    downloads.latest = req.json;
    res.json({ ok: true });
  });
  ctx.control.router.post('/downloads/file', (req, res) => {
    const b = req.json || {};
    const bytes = typeof b.base64 === 'string' ? Buffer.from(b.base64, 'base64') : Buffer.from(String(b.text || ''));
    const stallAfter = Number.isInteger(b.stallAfter) ? Math.min(b.stallAfter, bytes.length) : null;
    downloads.files.set(String(b.name), { bytes, stallAfter, sizeUnknown: b.sizeUnknown === true });
    res.json({ ok: true, sha256: crypto.createHash('sha256').update(bytes).digest('hex') });
  });
};
