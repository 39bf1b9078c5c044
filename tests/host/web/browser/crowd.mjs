// Clients without the token, on a thread of their own, each connecting
// again the moment the server closes it: idle ones say nothing, slow ones
// send a header a byte a second. Posts { connects } when asked 'count',
// and stops on 'stop'.
import net from 'node:net';
import { parentPort, workerData } from 'node:worker_threads';

const { port, idle, slow } = workerData;
const slowHeader = `GET /api/panel HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nX-Slow: ${'a'.repeat(200)}\r\n\r\n`;
let connects = 0;
let stopping = false;
const sockets = new Set();

function client(isSlow) {
  if (stopping) return;
  const socket = net.connect(port, '127.0.0.1');
  sockets.add(socket);
  let timer = null;
  socket.on('connect', () => {
    connects += 1;
    if (!isSlow) return;
    let sent = 0;
    const next = () => {
      if (sent < slowHeader.length) socket.write(slowHeader[sent++]);
      timer = setTimeout(next, 1000);
    };
    next();
  });
  socket.on('data', () => {});
  socket.on('error', () => {});
  socket.on('close', () => {
    clearTimeout(timer);
    sockets.delete(socket);
    client(isSlow);
  });
}

for (let i = 0; i < idle; ++i) client(false);
for (let i = 0; i < slow; ++i) client(true);
parentPort.on('message', (message) => {
  if (message === 'count') parentPort.postMessage({ connects });
  if (message === 'stop') {
    stopping = true;
    for (const socket of sockets) socket.destroy();
    parentPort.postMessage({ connects, stopped: true });
    parentPort.close();
  }
});
