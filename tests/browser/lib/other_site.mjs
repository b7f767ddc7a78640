// Another web site in the same browser: a server of its own, on a free port
// of 127.0.0.1, that answers every page with an empty one. The cases give
// Chromium kResolveNames, so that its name (and the name of a site that was
// made to point at this computer, DNS rebinding) resolve to 127.0.0.1.

import http from 'node:http';

export const kOtherSite = 'other.example';
export const kReboundSite = 'evil.example';
export const kResolveNames = [`--host-resolver-rules=MAP ${kOtherSite} 127.0.0.1, MAP ${kReboundSite} 127.0.0.1`];

// Runs `work` with the other site's address ("http://other.example:PORT");
// the site closes after it. It listens on `address` (127.0.0.1 unless
// named) and answers each path of `pages` with that page (or what the
// function there gives, at each request), or, without `pages`, every path
// with an empty page.
export async function withOtherSite(work, { address = '127.0.0.1', pages } = {}) {
  const kEmptyPage = '<!DOCTYPE html><html><head><title>Another site</title></head><body><h1>Another site</h1></body></html>';
  const server = http.createServer((request, response) => {
    const entry = pages ? pages[new URL(request.url, 'http://x').pathname] : kEmptyPage;
    const page = typeof entry === 'function' ? entry() : entry;
    response.writeHead(page ? 200 : 404, { 'Content-Type': 'text/html; charset=utf-8' });
    response.end(page ?? '');
  });
  await new Promise((resolve) => server.listen(0, address, resolve));
  try {
    return await work(`http://${kOtherSite}:${server.address().port}`);
  } finally {
    // The browser keeps its connections: closed here, not waited for.
    const closed = new Promise((resolve) => server.close(resolve));
    server.closeAllConnections();
    await closed;
  }
}
