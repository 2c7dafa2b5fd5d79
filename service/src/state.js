'use strict';
// In-memory state seeded from the JSON files of the data folder: one top-level key per file name.
const fs = require('fs');
const path = require('path');

function loadState(dir) {
  const state = {};
  if (!fs.existsSync(dir)) return state;
  for (const f of fs.readdirSync(dir).filter((n) => n.endsWith('.json')).sort()) {
    state[path.basename(f, '.json')] = JSON.parse(fs.readFileSync(path.join(dir, f), 'utf8'));
  }
  return state;
}

module.exports = { loadState };
