// Debian's Chromium, headless, as the tests drive it: found on PATH (CHROMIUM
// to choose one), never downloaded; a fresh profile; no sandbox only as root.
import { spawnSync } from 'node:child_process';
import { join } from 'node:path';

import puppeteer from 'puppeteer-core';

export function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    const found = spawnSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).stdout.trim();
    if (found) return found;
  }
  throw new Error('no chromium on PATH (set CHROMIUM)');
}

export function launch(profileDir, { width = 1400, height = 900 } = {}) {
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--window-size=${width},${height}`];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return puppeteer.launch({
    executablePath: chromiumPath(), headless: true, args, userDataDir: join(profileDir, 'profile'),
    defaultViewport: { width, height },
  });
}
