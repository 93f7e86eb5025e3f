// How the browser checks start chromium: the one named by $GRADIX_CHROMIUM,
// else the first chromium on PATH; headless, reaching for nothing on the
// network; its sandbox off only for root, whom chromium will not run inside
// it.
import fs from 'node:fs';
import path from 'node:path';

function findChromium(program) {
  if (process.env.GRADIX_CHROMIUM) return process.env.GRADIX_CHROMIUM;
  for (const folder of (process.env.PATH ?? '').split(path.delimiter))
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(folder, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {
        // not here
      }
    }
  console.error(`${program}: no chromium on PATH: install Debian's chromium (make does) or set GRADIX_CHROMIUM`);
  process.exit(2);
}

// The options of playwright-core's launch for program (named in a refusal).
export function launchOptions(program) {
  return {
    executablePath: findChromium(program),
    headless: true,
    chromiumSandbox: process.getuid?.() !== 0,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  };
}

// playwright-core, which make test's setup installs beside this file; where
// it is missing, one line says how to get it, and the status is 2.
export async function playwright(program) {
  try {
    return await import('playwright-core');
  } catch (error) {
    console.error(`${program}: playwright-core is not installed beside it (${error.code ?? error.message}): make test ` +
      'installs it from the npm registry (the test explore_packages); run it where the registry is reachable, or ' +
      "'npm ci' in this folder");
    process.exit(2);
  }
}
