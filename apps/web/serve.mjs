// Serves a built page on 127.0.0.1 and prints its address.
//   node apps/web/serve.mjs [--dir build/web] [--port 8080]   (port 0: any free one)
import { createServer } from 'node:http';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

import sirv from 'sirv';

export function serve(dir, port = 0) {
  const handler = sirv(dir, { dev: true, etag: false });
  const server = createServer(handler);
  return new Promise((resolveServer, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolveServer(server));
  });
}

export const addressOf = (server) => `http://127.0.0.1:${server.address().port}/`;

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
  const { values } = parseArgs({
    options: { dir: { type: 'string', default: join(root, 'build/web') }, port: { type: 'string', default: '8080' } },
  });
  const server = await serve(resolve(values.dir), Number(values.port));
  console.log(`web: serving ${resolve(values.dir)} at ${addressOf(server)} (Ctrl-C stops)`);
}
