// The loopback service as the real ones answer: HTTPS with HTTP/2 only, the dictation's two
// calls answered at once, a connection idle for IDLE_MS closed. Prints its port, then serves
// until its standard input ends.
// Usage: node h2_service.js CERT_FILE KEY_FILE IDLE_MS
'use strict';
const fs = require('fs');
const http2 = require('http2');

const [certFile, keyFile, idleMs] = process.argv.slice(2);
const replies = {
  '/api/dunra/transcribe': '{"text":"ahoj jak se dnes máš"}',
  '/api/dunra/cleanup': '{"text":"Ahoj, jak se dnes máš?"}',
};
// Windows of a megabyte, as large services announce: the upload's 160 kB then waits for no
// window update (HTTP/2's default of 64 kB would cost two more round trips).
const windowSize = 1 << 20;
const server = http2.createSecureServer({
  cert: fs.readFileSync(certFile),
  key: fs.readFileSync(keyFile),
  settings: { initialWindowSize: windowSize },
});
server.on('secureConnection', (socket) => socket.setNoDelay(true));
server.on('session', (session) => {
  session.on('connect', () => session.setLocalWindowSize(windowSize));
  session.setTimeout(Number(idleMs), () => session.close());
});
server.on('stream', (stream, headers) => {
  const path = headers[':path'].split('?')[0];
  stream.on('data', () => {});
  stream.on('end', () => {
    const body = replies[path];
    stream.respond({ ':status': body ? 200 : 404, 'content-type': 'application/json' });
    stream.end(body || '{}');
  });
});
server.listen(0, '127.0.0.1', () => process.stdout.write(`${server.address().port}\n`));
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
