// Installs the browser tests' locked packages (playwright-core) from the npm
// registry into this folder, the build tree's, once a lock file: the setup
// of make test's browser tests, never a step of make.
//
//   node packages.mjs NPM
//
// Where they cannot be fetched, one line says why and how to get them, and
// the status is 2.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const folder = path.dirname(fileURLToPath(import.meta.url));
const npm = process.argv[2];
const installed = path.join(folder, 'node_modules', '.package-lock.json');
const lock = path.join(folder, 'package-lock.json');
const fresh = () => {
  try {
    return fs.statSync(installed).mtimeMs >= fs.statSync(lock).mtimeMs;
  } catch {
    return false;
  }
};
if (fresh()) process.exit(0);
const how = `run 'npm ci' in ${folder} where the npm registry is reachable (or set npm's registry to a mirror), ` +
  'then make test again';
if (!npm) {
  console.error(`the browser tests need playwright-core from the npm registry, and there is no npm: install Debian's npm, then ${how}`);
  process.exit(2);
}
const run = spawnSync(npm, ['ci', '--ignore-scripts', '--no-audit', '--no-fund', '--loglevel=error'],
  { cwd: folder, encoding: 'utf8' });
if (run.status !== 0 || !fresh()) {
  const why = (run.error?.message ?? run.stderr.split('\n').find((line) => /ERR|error/i.test(line)) ?? `status ${run.status}`)
    .replace(/^npm (ERR!|error)\s*/, '').trim();
  console.error(`the browser tests need playwright-core from the npm registry, and npm ci could not fetch it (${why}): ${how}`);
  process.exit(2);
}
